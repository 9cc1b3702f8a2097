#!/usr/bin/env bash
# Makes the Debian package as Debian builds packages and checks it. The
# committed tree (HEAD) is cloned into a temporary folder, where
# `dpkg-buildpackage -b -us -uc` builds it with the test suite; a second clone
# in another folder is built again, this time with its source package and
# without the tests, which the first build ran, and both .deb files must be
# the same bytes. Then: the package's files and fields, the same documents as
# cmake --install puts in place, lintian -I --pedantic on the binary and
# source packages (any E, W or I tag fails) and, as root, the package's own
# test (debian/tests) by autopkgtest on this machine, which installs the
# package and what the test depends on, and dpkg -r leaving nothing behind.
# First, the newest entry of debian/changelog must be CMakeLists.txt's
# version, released (not UNRELEASED), and CHANGELOG.md's newest version the
# same version of the same date, below an `## Unreleased` section if it has
# one; the package's man page must name that version. Nothing is written
# into the repository.
# Needs debhelper, dpkg-dev, lintian, groff-base and the build dependencies in
# debian/control (and autopkgtest for the checks as root).
#
#   bash .ci/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "package.sh: $*" >&2
    exit 1
}
for tool in dpkg-buildpackage dh lintian groff; do
    command -v "$tool" >/dev/null ||
        fail "$tool is not installed (apt-get install dpkg-dev debhelper lintian groff-base)"
done
version=$(dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] ||
    fail "debian/changelog is at $version, CMakeLists.txt at $project_version: change both"
# Changes not yet released wait in CHANGELOG.md's Unreleased section, while
# debian/changelog stays at the last release: a release renames the section
# and adds the entry.
[ "$(dpkg-parsechangelog -S Distribution)" != UNRELEASED ] ||
    fail "debian/changelog's newest entry is UNRELEASED: its entry is added at the release, the changes wait under CHANGELOG.md's ## Unreleased"
released=$(date -u -d "$(dpkg-parsechangelog -S Date)" +%F)
newest=$(awk '/^## / && !(headings++ == 0 && $0 == "## Unreleased") { print; exit }' CHANGELOG.md)
[ "$newest" = "## $version ($released)" ] ||
    fail "CHANGELOG.md's newest version is '$newest', debian/changelog's $version of $released: keep them in step"
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=factsgen_${version}_$arch.deb

work=$(mktemp -d)
installed=no
cleanup() {
    if [ "$installed" = yes ]; then
        dpkg -r factsgen >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# build <folder> <dpkg-buildpackage options...>: a clean clone in <folder>/factsgen,
# its outputs in <folder>.
build() {
    local dir=$work/$1 started=$SECONDS
    shift
    mkdir "$dir"
    git clone --quiet "$PWD" "$dir/factsgen"
    echo "== dpkg-buildpackage $* in $dir/factsgen${DEB_BUILD_OPTIONS:+ (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS)}"
    (cd "$dir/factsgen" && dpkg-buildpackage -J"$(nproc)" "$@") >"$dir/log" 2>&1 || {
        tail -n 60 "$dir/log"
        fail "dpkg-buildpackage $* failed (the whole log: $dir/log)"
    }
    grep -h 'tests passed' "$dir/log" || true
    [ -f "$dir/$deb" ] || fail "dpkg-buildpackage did not make $deb"
    [ -z "$(git -C "$dir/factsgen" status --porcelain)" ] ||
        fail "the build left files in the tree that git does not ignore: $(git -C "$dir/factsgen" status --porcelain)"
    echo "built $deb in $((SECONDS - started)) s"
}
build first -b -us -uc
DEB_BUILD_OPTIONS=nocheck build second -us -uc
cmp "$work/first/$deb" "$work/second/$deb" ||
    fail "two builds of the same commit in two folders differ: not reproducible"
echo "the second build, in another folder, gives the same bytes"
deb=$work/first/$deb

# Everything the package holds besides its folders.
expected_files="./usr/bin/factsgen
./usr/bin/factsgen-lines
./usr/share/doc/factsgen/README.md.gz
./usr/share/doc/factsgen/changelog.gz
./usr/share/doc/factsgen/copyright
./usr/share/doc/factsgen/examples/print_facts.pl
./usr/share/doc/factsgen/examples/readings.csv
./usr/share/doc/factsgen/prolog.md.gz
./usr/share/man/man1/factsgen-lines.1.gz
./usr/share/man/man1/factsgen.1.gz"

echo "== dpkg-deb -c $deb"
dpkg-deb -c "$deb" | tee "$work/contents"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | LC_ALL=C sort >"$work/files"
diff -u <(echo "$expected_files") "$work/files" || fail "the package's files are not the expected ones"
awk '$6 == "./usr/bin/factsgen" && $1 ~ /^-rwxr-xr-x/ { ok = 1 } END { exit !ok }' \
    "$work/contents" || fail "./usr/bin/factsgen is not installed with mode 755"
for field in Package Version Maintainer Depends Suggests Description; do
    echo "$field: $(dpkg-deb -f "$deb" "$field" | head -1)"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
# The page the package installs is the configured copy, as the suite checks
# it: formatted cleanly, naming this version.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/factsgen.1.gz | gzip -dc >"$work/factsgen.1"
bash tests/docs/check_man_page.sh "$work/factsgen.1" "$version" ||
    fail "the package's man page is not the one the suite checks"
[ "$(dpkg-deb -f "$deb" Suggests)" = "gprolog, swi-prolog-nox" ] || fail "the package does not suggest both Prolog systems"

echo "== lintian -I --pedantic, binary and source packages"
# The tags decide, not lintian's exit status, which is left for lintian's own
# failures.
status=0
lintian -I --pedantic --fail-on none "$work/first/factsgen_${version}_$arch.changes" \
    "$work/second/factsgen_$version.dsc" >"$work/lintian" 2>"$work/lintian-errors" || status=$?
cat "$work/lintian"
grep -v '^running with root privileges' "$work/lintian-errors" >&2 || true
[ "$status" -eq 0 ] || fail "lintian failed to run (exit status $status)"
if grep -q '^[EWI]: ' "$work/lintian"; then
    fail "lintian reports errors, warnings or information tags (above)"
fi
grep -q '^[EWIPX]: ' "$work/lintian" || echo "(no tags)"

# What an install from source puts in place: the same files, uncompressed,
# with CHANGELOG.md and LICENSE for Debian's changelog and copyright file.
echo "== cmake --install of the first build"
DESTDIR=$work/source cmake --install "$work/first/factsgen/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)" >/dev/null
(cd "$work/source" && find . -type f | LC_ALL=C sort) >"$work/source-files"
sed 's/\.gz$//; s|/changelog$|/CHANGELOG.md|; s|/copyright$|/LICENSE|' "$work/files" | LC_ALL=C sort |
    diff -u - "$work/source-files" ||
    fail "cmake --install and the package install different files (- package, + cmake --install)"

if [ "$(id -u)" -ne 0 ]; then
    echo "== not root: autopkgtest and dpkg -r not checked"
    echo "package ok: factsgen_${version}_$arch.deb"
    exit 0
fi

echo "== autopkgtest on this machine (null), the package as installed"
command -v autopkgtest >/dev/null || fail "autopkgtest is not installed (apt-get install autopkgtest)"
if dpkg-query -W -f='${Status}' factsgen 2>/dev/null | grep -q 'install ok installed'; then
    fail "factsgen is installed already; remove it first (dpkg -r factsgen)"
fi
installed=yes
started=$SECONDS
status=0
autopkgtest --summary-file "$work/summary" "$deb" "$work/second/factsgen_$version.dsc" -- null \
    >"$work/autopkgtest" 2>&1 || status=$?
cat "$work/summary" 2>/dev/null || true
[ "$status" -eq 0 ] || {
    tail -n 60 "$work/autopkgtest"
    fail "autopkgtest failed with exit status $status"
}
echo "autopkgtest passed in $((SECONDS - started)) s"
dpkg-query -L factsgen >"$work/installed"
dpkg -r factsgen
installed=no
if dpkg-query -W -f='${Status}' factsgen 2>/dev/null | grep -qv 'not-installed'; then
    fail "dpkg -r left factsgen as: $(dpkg-query -W -f='${Status}' factsgen)"
fi
while read -r path; do
    case $path in
    /usr/share/doc/factsgen* | /usr/bin/factsgen* | /usr/share/man/man1/factsgen*.1.gz)
        [ ! -e "$path" ] || fail "dpkg -r left $path behind"
        ;;
    esac
done <"$work/installed"
echo "package ok: factsgen_${version}_$arch.deb"
