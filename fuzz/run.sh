#!/usr/bin/env bash
# Builds the parse_line fuzzer with clang++ and runs it for a bounded time
# from a copy of the seed corpus. Fails on any finding; the input that caused
# it is left in fuzz/regressions/, where the ordinary tests replay it.
#
#   fuzz/run.sh [seconds]      (default: 60; builds in build-fuzz, the preset fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build "$build" -j "$jobs" --target parse_line_fuzzer

# The fuzzer adds what it learns to its first corpus folder; the committed
# seeds stay as they are.
work="$build/fuzz-corpus"
rm -rf "$work"
mkdir -p "$work"
cp fuzz/corpus/* "$work"/

set +e
"$build/fuzz/parse_line_fuzzer" -max_total_time="$seconds" -max_len=512 -timeout=10 \
    -dict=fuzz/parse_line.dict -artifact_prefix=fuzz/regressions/ -print_final_stats=1 \
    "$work" 2>"$build/fuzz.log"
status=$?
set -e
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|Done [0-9]+ runs)' \
    "$build/fuzz.log" || true
echo "corpus: $(find "$work" -type f | wc -l) inputs"
if [ "$status" -ne 0 ]; then
    tail -n 40 "$build/fuzz.log"
    echo "parse_line fuzzer: FINDING (status $status); the input is in fuzz/regressions/" >&2
    exit 1
fi
echo "parse_line fuzzer: no finding in $seconds s"
