#!/usr/bin/env bash
# Installs from a built tree and makes the Debian package, then checks both:
# the files in place, the package's fields and files, that a second package
# made from the same tree is byte for byte the same, lintian -I --pedantic
# (any E, W or I tag fails), the packaged binary converting the shipped
# example exactly as the repository holds it, and, as root, dpkg -i, the man
# page found by man, the installed binary on the example and dpkg -r leaving
# nothing behind. Needs lintian (and man-db for the man check). A build
# folder that does not exist yet is configured as the README's Quick start
# does; the build is brought up to date first.
#
#   bash .ci/package.sh [build folder, default build]   (from the repository root)
set -euo pipefail

build=${1:-build}
fail() {
    echo "package.sh: $*" >&2
    exit 1
}
lintian --version >/dev/null 2>&1 || fail "lintian is not installed (apt-get install lintian); it checks the package"
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "== cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build folder of factsgen"
echo "== cmake --build $build"
cmake --build "$build" -j "$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
installed=no
cleanup() {
    if [ "$installed" = yes ]; then
        dpkg -r factsgen >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Everything the package holds besides its folders.
expected_files="./usr/bin/factsgen
./usr/share/doc/factsgen/changelog.gz
./usr/share/doc/factsgen/copyright
./usr/share/doc/factsgen/examples/print_facts.pl
./usr/share/doc/factsgen/examples/readings.csv
./usr/share/man/man1/factsgen.1.gz"

echo "== cmake --install $build --prefix <temp>"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/factsgen share/man/man1/factsgen.1.gz share/doc/factsgen/changelog.gz \
    share/doc/factsgen/copyright; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$work/prefix/bin/factsgen" ] || fail "installed bin/factsgen is not executable"

echo "== cpack -G DEB"
make_package() { # output folder under the build folder
    rm -rf "${build:?}/$1"
    (cd "$build" && cpack -G DEB -B "$1")
    debs=("$build/$1"/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build/$1"
}
make_package package
deb=${debs[0]}

echo "== dpkg-deb -c $deb"
dpkg-deb -c "$deb" | tee "$work/contents"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sort >"$work/files"
diff -u <(echo "$expected_files") "$work/files" || fail "the package's files are not the expected ones"
awk '$6 == "./usr/bin/factsgen" && $1 ~ /^-rwxr-xr-x/ { ok = 1 } END { exit !ok }' \
    "$work/contents" || fail "./usr/bin/factsgen is not installed with mode 755"

for field in Package Version Maintainer Suggests Depends Description; do
    echo "$field: $(dpkg-deb -f "$deb" "$field" | head -1)"
done
[ "$(dpkg-deb -f "$deb" Package)" = factsgen ] || fail "package name is not factsgen"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"

echo "== the same package again, a second later"
sleep 1
make_package package-again
cmp "$deb" "${debs[0]}" || fail "a second package from the same build differs: not reproducible"
rm -rf "$build/package-again"

echo "== lintian -I --pedantic"
# The tags decide, not lintian's exit status, which is left for lintian's own
# failures.
status=0
lintian -I --pedantic --fail-on none "$deb" >"$work/lintian" 2>"$work/lintian-errors" || status=$?
cat "$work/lintian"
grep -v '^running with root privileges' "$work/lintian-errors" >&2 || true
[ "$status" -eq 0 ] || fail "lintian failed to run (exit status $status)"
if grep -q '^[EWI]: ' "$work/lintian"; then
    fail "lintian reports errors, warnings or information tags (above)"
fi
grep -q '^[EWIPX]: ' "$work/lintian" || echo "(no tags)"

echo "== the packaged binary on the shipped example"
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/factsgen" examples/readings.csv "$work/readings.pl" >/dev/null
cmp "$work/readings.pl" examples/readings.pl || fail "packaged factsgen differs on examples/readings.csv"

if [ "$(id -u)" -ne 0 ]; then
    echo "== not root: dpkg -i, man and dpkg -r not checked"
    echo "package ok: $deb"
    exit 0
fi

echo "== dpkg -i, man -w, the installed binary, dpkg -r"
command -v man >/dev/null || fail "man is not installed (apt-get install man-db)"
if dpkg-query -W -f='${Status}' factsgen 2>/dev/null | grep -q 'install ok installed'; then
    fail "factsgen is installed already; remove it first (dpkg -r factsgen)"
fi
dpkg -i "$deb"
installed=yes
dpkg-query -L factsgen >"$work/installed"
page=$(man -w factsgen) || fail "man -w factsgen finds no page"
[ "$page" = /usr/share/man/man1/factsgen.1.gz ] || fail "man -w factsgen finds $page"
man -P cat factsgen 2>/dev/null | grep -q 'turn a file of data lines into a Prolog facts base' ||
    fail "man factsgen does not show the page"
[ "$(command -v factsgen)" = /usr/bin/factsgen ] || fail "factsgen on PATH is $(command -v factsgen)"
(cd "$work" && factsgen "$OLDPWD/examples/readings.csv" installed.pl >/dev/null)
cmp "$work/installed.pl" examples/readings.pl || fail "installed factsgen differs on examples/readings.csv"
dpkg -r factsgen
installed=no
if dpkg-query -W -f='${Status}' factsgen 2>/dev/null | grep -qv 'not-installed'; then
    fail "dpkg -r left factsgen as: $(dpkg-query -W -f='${Status}' factsgen)"
fi
while read -r path; do
    case $path in
    /usr/share/doc/factsgen* | /usr/bin/factsgen | /usr/share/man/man1/factsgen.1.gz)
        [ ! -e "$path" ] || fail "dpkg -r left $path behind"
        ;;
    esac
done <"$work/installed"
echo "package ok: $deb"
