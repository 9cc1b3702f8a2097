#!/usr/bin/env bash
# Hardening checks, run from the repository root:
#   1. everything, the benchmarks too, built with AddressSanitizer and
#      UndefinedBehaviorSanitizer by clang++, warnings as errors; the whole
#      suite, the generated lines and files from a fresh seed;
#   2. the parse_line fuzzer from the seed corpus (fuzz/run.sh);
#   3. valgrind memcheck on the runs of the binary of the tests labelled
#      memcheck, for what the sanitizers do not see: reads of memory never
#      written. They run in the build given (CI passes the build of its
#      suite), else in the preset valgrind's.
# Any sanitizer report, fuzzer finding or memcheck error fails the run.
#
#   bash .ci/hardening.sh [build folder for memcheck]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
started=$SECONDS
for tool in clang++ valgrind; do
    command -v "$tool" >/dev/null || { echo "hardening: $tool is not installed" >&2; exit 1; }
done

seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
echo "== cmake --preset sanitize: the whole suite, the generated lines and files from seed $seed"
echo "   (replay: FACTSGEN_SEED=$seed)"
cmake --preset sanitize >/dev/null
cmake --build build-sanitize -j "$jobs"
FACTSGEN_SEED=$seed ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

echo "== parse_line fuzzer"
bash fuzz/run.sh

memcheck_build=${1:-}
if [ -z "$memcheck_build" ]; then
    memcheck_build=build-valgrind
    cmake --preset valgrind >/dev/null
    cmake --build "$memcheck_build" -j "$jobs"
fi
# The tests labelled memcheck where they are declared (tests/CMakeLists.txt).
count=$(ctest --test-dir "$memcheck_build" -N -L memcheck | sed -n 's/^Total Tests: //p')
[ "${count:-0}" -gt 0 ] || { echo "hardening: ctest lists no test labelled memcheck" >&2; exit 1; }
echo "== valgrind memcheck on the binary in $memcheck_build: the $count tests labelled memcheck"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Every error, and every block definitely lost, makes the run exit with 99,
# which the tests see as a wrong exit status.
FACTSGEN_WRAPPER="$(command -v valgrind) --quiet --error-exitcode=99 --leak-check=full \
--errors-for-leak-kinds=definite --log-file=$logs/memcheck.%p.log"
export FACTSGEN_WRAPPER
# The reports come before the tests' verdict, which only sees status 99.
status=0
ctest --test-dir "$memcheck_build" -L memcheck -j "$jobs" --output-on-failure || status=$?
unset FACTSGEN_WRAPPER
runs=$(find "$logs" -type f | wc -l)
if [ -n "$(find "$logs" -type f -size +0c)" ]; then
    find "$logs" -type f -size +0c -exec cat {} + >&2
    echo "hardening: memcheck reported errors" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "hardening: the tests failed under memcheck" >&2
    exit 1
fi
if [ "$runs" -eq 0 ]; then
    echo "hardening: valgrind never ran the binary in the $count tests" >&2
    exit 1
fi
echo "memcheck: $runs runs of the binary, no errors, no definite leaks"
echo "hardening: all checks passed in $((SECONDS - started)) s"
