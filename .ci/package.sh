#!/usr/bin/env bash
# Makes the Debian package as Debian builds packages and checks it. The
# committed tree (HEAD) is cloned into a temporary folder, where
# `dpkg-buildpackage -b -us -uc` builds it with the test suite; a second clone
# in another folder is built again, this time with its source package and
# without the tests, which the first build ran, and both .deb files must be
# the same bytes. Then: the package's fields, its man pages naming this
# release, its files the ones cmake --install puts in place with the same
# modes, lintian -I --pedantic on the binary and source packages (any tag
# fails) and, as root, the package's own tests (debian/tests) by autopkgtest
# on this machine, which installs the package and what the tests depend on,
# and dpkg -r leaving none of its files behind. First, the newest entry of
# debian/changelog must be CMakeLists.txt's version, released (not
# UNRELEASED), and CHANGELOG.md's newest version the same version of the
# same date, below an `## Unreleased` section if it has one. Nothing is
# written into the repository.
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

echo "== dpkg-deb -c $deb"
dpkg-deb -c "$deb" | tee "$work/contents"
# Everything the package holds besides its folders, its mode before its path.
awk '$1 !~ /^d/ { print $1, $6 }' "$work/contents" | LC_ALL=C sort -k 2 >"$work/files"
for field in Package Version Maintainer Depends Suggests Description; do
    echo "$field: $(dpkg-deb -f "$deb" "$field" | head -1)"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
# The pages the package installs are the configured copies, as the suite
# checks them: formatted cleanly, naming this version and its release date.
pages=$(awk '$2 ~ /^\.\/usr\/share\/man\/man1\/[^/]*\.1\.gz$/ { print $2 }' "$work/files")
[ -n "$pages" ] || fail "the package holds no man page"
for page in $pages; do
    name=$(basename "$page" .gz)
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "$page" | gzip -dc >"$work/$name"
    bash tests/docs/check_man_page.sh "$work/$name" "$version" "$released" ||
        fail "the package's $page is not the page of factsgen $version of $released"
done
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
if grep -q '^[EWIPX]: ' "$work/lintian"; then
    fail "lintian reports tags (above)"
fi
echo "(no tags)"

# What an install from source puts in place, by the same install rules: the
# same files with the same modes, uncompressed, with LICENSE for Debian's
# copyright file and without Debian's changelog.
echo "== cmake --install of the first build"
DESTDIR=$work/source cmake --install "$work/first/factsgen/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)" >/dev/null
(cd "$work/source" && find . ! -type d -printf '%M %p\n' | LC_ALL=C sort -k 2) >"$work/source-files"
doc=./usr/share/doc/factsgen
awk -v doc="$doc" '$2 != doc "/changelog.gz" {
        sub(/\.gz$/, "", $2)
        if ($2 == doc "/copyright") $2 = doc "/LICENSE"
        print
    }' "$work/files" | LC_ALL=C sort -k 2 | diff -u - "$work/source-files" ||
    fail "cmake --install and the package install different files or modes (- package, + cmake --install)"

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
# The package's files, as dpkg-query listed them; its folders are dpkg's to
# keep where another package shares them.
while read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "dpkg -r left $path behind"
done <"$work/installed"
echo "package ok: factsgen_${version}_$arch.deb"
