#!/usr/bin/env bash
# Hardening checks, run from the repository root:
#   1. the whole test suite built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, with clang++ and with g++;
#   2. the generated-line and whole-file tests once more from a fresh seed;
#   3. the parse_line fuzzer for a bounded time from the seed corpus;
#   4. the end-to-end tests with the binary under valgrind memcheck.
# Any sanitizer report, fuzzer finding or memcheck error fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${FACTSGEN_FUZZ_SECONDS:-60}
started=$SECONDS

for tool in clang++ g++ valgrind; do
    command -v "$tool" >/dev/null || { echo "hardening: $tool is not installed" >&2; exit 1; }
done

sanitized_suite() { # preset
    echo "== cmake --preset $1: sanitizer build, and the whole test suite"
    cmake --preset "$1" >/dev/null
    cmake --build "build-$1" -j "$jobs"
    ctest --test-dir "build-$1" -j "$jobs" --output-on-failure
}
sanitized_suite sanitize
sanitized_suite sanitize-gcc

seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
echo "== generated lines and whole files from a fresh seed (replay: FACTSGEN_SEED=$seed)"
FACTSGEN_SEED=$seed build-sanitize/tests/fast_path_test
FACTSGEN_SEED=$seed build-sanitize/tests/whole_file_test

echo "== parse_line fuzzer, $fuzz_seconds s"
bash fuzz/run.sh "$fuzz_seconds"

echo "== cmake --preset valgrind: the end-to-end tests with the binary under valgrind memcheck"
cmake --preset valgrind >/dev/null
cmake --build build-valgrind -j "$jobs"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Every error, and every block definitely lost, makes the run exit with 99,
# which the tests see as a wrong exit status.
export FACTSGEN_WRAPPER="$(command -v valgrind) --quiet --error-exitcode=99 --leak-check=full \
--errors-for-leak-kinds=definite --log-file=$logs/memcheck.%p.log"
FACTSGEN_RUNS=40 ctest --test-dir build-valgrind -R '^(end_to_end|whole_file|fault)\.' \
    -j "$jobs" --output-on-failure
unset FACTSGEN_WRAPPER
runs=$(find "$logs" -type f | wc -l)
reports=$(find "$logs" -type f -size +0c)
if [ "$runs" -eq 0 ]; then
    echo "hardening: valgrind never ran the binary" >&2
    exit 1
fi
if [ -n "$reports" ]; then
    cat $reports >&2
    echo "hardening: memcheck reported errors" >&2
    exit 1
fi
echo "memcheck: $runs runs of the binary, no errors, no definite leaks"
echo "hardening: all checks passed in $((SECONDS - started)) s"
