#!/usr/bin/env bash
# Installs from a built tree and makes the Debian package, then checks both:
# the files in place, the package's fields, and the packaged binary converting
# the shipped example exactly as the repository holds it.
#
#   bash .ci/package.sh [build folder, default build]   (from the repository root)
set -euo pipefail

build=${1:-build}
[ -f "$build/CPackConfig.cmake" ] || {
    echo "package.sh: $build is not a configured build folder" >&2
    exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

echo "== cmake --install $build --prefix <temp>"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/factsgen share/man/man1/factsgen.1; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$work/prefix/bin/factsgen" ] || fail "installed bin/factsgen is not executable"

echo "== cpack -G DEB"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B package)
debs=("$build"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build/package"
deb=${debs[0]}

echo "== dpkg-deb -c $deb"
dpkg-deb -c "$deb" | tee "$work/contents"
for f in ./usr/bin/factsgen ./usr/share/man/man1/factsgen.1; do
    awk -v f="$f" '$6 == f { found = 1 } END { exit !found }' "$work/contents" ||
        fail "$f is missing from the package"
done
awk '$6 == "./usr/bin/factsgen" && $1 ~ /^-rwxr-xr-x/ { ok = 1 } END { exit !ok }' \
    "$work/contents" || fail "./usr/bin/factsgen is not installed with mode 755"

for field in Package Version Maintainer Description; do
    echo "$field: $(dpkg-deb -f "$deb" "$field" | head -1)"
done
[ "$(dpkg-deb -f "$deb" Package)" = factsgen ] || fail "package name is not factsgen"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"

echo "== the packaged binary on the shipped example"
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/factsgen" examples/readings.csv "$work/readings.pl" >/dev/null
cmp "$work/readings.pl" examples/readings.pl || fail "packaged factsgen differs on examples/readings.csv"
echo "package ok: $deb"
