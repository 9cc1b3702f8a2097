#!/usr/bin/env bash
# Other architectures, run from the repository root: for each architecture
# asked for, a cross build with Debian's cross compiler and the whole test
# suite under qemu-user, then the same 5,000-line files converted by the
# native binary and by the cross-built one, whose output, messages and exit
# status must be byte for byte the same. Needs g++-<triple> of each (such as
# g++-s390x-linux-gnu) and qemu-user.
#
#   bash .ci/cross.sh [architecture...]   (default: s390x; arm64 also builds)
#
# FACTSGEN_NATIVE names a native factsgen already built to compare with (CI:
# the suite's); without it, the preset release builds one.
# s390x is the one that finds what a build for this machine cannot: it is
# big-endian, and its char is unsigned. arm64 differs from this machine in
# neither byte order nor word size, and its unsigned char is s390x's too.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
started=$SECONDS
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(s390x)

fail() {
    echo "cross: $*" >&2
    exit 1
}

# The tool for this machine, to compare with.
native=${FACTSGEN_NATIVE:-}
if [ -z "$native" ]; then
    echo "== cmake --preset release: the native tool alone, to compare with"
    cmake --preset release >/dev/null
    cmake --build build-release -j "$jobs" --target factsgen >/dev/null
    native="build-release/factsgen"
fi
[ -x "$native" ] || fail "no native factsgen at $native"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 5,000 data lines of every kind: every value in every position, signs,
# leading zeros, blanks and tabs around the numbers, CR LF endings, among
# comments and blank lines; the second file ends with a line out of range,
# so that the run fails after its facts.
awk -v n=5000 -v values=every -v spell=1 -v junk=1 -f tests/data/lines.awk >"$work/lines.csv"
awk -v n=5000 -v values=every -v spell=1 -v junk=1 -v bad=1 -f tests/data/lines.awk >"$work/bad.csv"

# The flag sets the tests run on whole files: a name and the flags on each
# line of tests/model/flag_sets.txt.
set_names=() set_flags=()
while read -r name flags; do
    set_names+=("$name")
    set_flags+=("$flags")
done < <(sed '/^#/d; /^$/d' tests/model/flag_sets.txt)
[ ${#set_names[@]} -gt 0 ] || fail "tests/model/flag_sets.txt lists no flag set"

# convert <name> <command...>: runs both files under every flag set, into
# $work/<name>.<file>.<flag set>.{pl,out,err,status}.
convert() {
    local prefix=$work/$1 input i words run status
    shift
    for input in lines bad; do
        for i in "${!set_names[@]}"; do
            read -r -a words <<<"${set_flags[i]}"
            run=$prefix.$input.${set_names[i]}
            status=0
            "$@" "$work/$input.csv" "$run.pl" "${words[@]}" >"$run.out" 2>"$run.err" || status=$?
            echo "$status" >"$run.status"
        done
    done
}
convert native "$native"
for name in "${set_names[@]}"; do
    [ "$(cat "$work/native.lines.$name.status")" -eq 0 ] ||
        fail "the native run with $name failed: $(cat "$work/native.lines.$name.err")"
    [ "$(cat "$work/native.bad.$name.status")" -eq 255 ] ||
        fail "the native run of the bad file with $name did not fail"
done

# The emulator a toolchain file names, its words separated by blanks.
emulator_of() {
    echo "include($PWD/$1)" >"$work/emulator.cmake"
    cat >>"$work/emulator.cmake" <<'EOF'
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " words)
message("${words}")
EOF
    cmake -P "$work/emulator.cmake" 2>&1
}

for arch in "${architectures[@]}"; do
    toolchain=cmake/toolchain-$arch.cmake
    [ -f "$toolchain" ] || fail "no toolchain file $toolchain"
    build=build-$arch
    echo "== cmake --preset $arch: cross build with $toolchain, warnings as errors"
    cmake --preset "$arch" >/dev/null
    cmake --build "$build" -j "$jobs"
    emulator=$(emulator_of "$toolchain")
    echo "== $arch: the whole test suite under $emulator"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure
    # What CTest lists as skipped, with the reasons the cases gave.
    grep -h 'skipped under the emulator' "$build/Testing/Temporary/LastTest.log" | sort -u || true
    echo "== $arch: 5,000-line files, the same bytes as the native binary's"
    # shellcheck disable=SC2086 # the emulator's words
    convert "$arch" $emulator "$build/factsgen"
    for file in "$work"/native.*; do
        cmp "$file" "$work/$arch.${file#"$work"/native.}" ||
            fail "$arch: ${file#"$work"/native.} differs from the native run's"
    done
    echo "identical to the native binary: output, standard output and error, exit status"
done
echo "cross: all checks passed in $((SECONDS - started)) s"
