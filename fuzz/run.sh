#!/usr/bin/env bash
# Builds the parse_line fuzzer with clang++ and runs it on a number of inputs
# from a copy of the seed corpus. Fails on any finding, and leaves the input
# that caused it in build-fuzz/findings/; once the fault is mended, that input
# goes into fuzz/corpus/, where the ordinary tests replay it.
#
#   fuzz/run.sh [inputs]      (builds in build-fuzz, the preset fuzz)
#
# From the seed corpus, the edge coverage stops growing within the first
# 3,000 inputs (four runs of 60 s from other seeds all ended at the coverage
# they had by then), so the default of 100,000 inputs, a few seconds, goes
# well past it; a longer hunt passes more.
set -euo pipefail
cd "$(dirname "$0")/.."

inputs=${1:-100000}
if ! [[ $inputs =~ ^[0-9]+$ ]] || [ "$inputs" -eq 0 ]; then
    echo "usage: fuzz/run.sh [inputs], a number of inputs of at least 1" >&2
    exit 2
fi
build="build-fuzz"
findings="$build/findings"
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build "$build" -j "$jobs" --target parse_line_fuzzer

# The fuzzer adds what it learns to its first corpus folder; the committed
# seeds stay as they are.
work="$build/fuzz-corpus"
rm -rf "$work"
mkdir -p "$work" "$findings"
cp fuzz/corpus/* "$work"/

set +e
"$build/fuzz/parse_line_fuzzer" -runs="$inputs" -max_len=512 -timeout=10 \
    -dict=fuzz/parse_line.dict -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work" 2>"$build/fuzz.log"
status=$?
set -e
grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::average_exec_per_sec|Done [0-9]+ runs)' \
    "$build/fuzz.log" || true
echo "corpus: $(find "$work" -type f | wc -l) inputs"
if [ "$status" -ne 0 ]; then
    tail -n 40 "$build/fuzz.log"
    echo "parse_line fuzzer: FINDING (status $status); the input is in $findings/" >&2
    exit 1
fi
echo "parse_line fuzzer: no finding in $inputs inputs"
