#!/usr/bin/env bash
# Round trip through SWI-Prolog: converts an input that holds every value in
# every argument position, loads the facts base with examples/print_facts.pl,
# and checks that the rows it decodes are the rows of the input, in order, and
# that loading printed nothing at all on standard error.
#
#   round_trip.sh <factsgen binary> <print_facts.pl> [--discard-junk]
#
# Exits with 77 (reported by CTest as skipped) where swipl is not installed.
set -euo pipefail

factsgen=$1
print_facts=$2
flag=("${@:3}")

if ! command -v swipl >/dev/null 2>&1; then
    echo "swipl not found: install swi-prolog-nox to run the Prolog round trip"
    exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

awk -v expected="$dir/expected.txt" -f "$here/make_input.awk" >"$dir/input.csv"

status=0
"$factsgen" "$dir/input.csv" "$dir/facts.pl" "${flag[@]}" >"$dir/factsgen.out" 2>"$dir/factsgen.err" ||
    status=$?
[ "$status" -eq 0 ] || fail "factsgen exited with $status: $(cat "$dir/factsgen.err")"
[ ! -s "$dir/factsgen.err" ] || fail "factsgen complained: $(cat "$dir/factsgen.err")"

# The comment lines must reach the facts base (or be dropped with the flag),
# so that loading it shows that they are harmless to Prolog.
input_comments=$(grep -c '^%' "$dir/input.csv" || true)
facts_comments=$(grep -c '^%' "$dir/facts.pl" || true)
if [ ${#flag[@]} -eq 0 ]; then
    [ "$facts_comments" -eq "$input_comments" ] ||
        fail "$facts_comments comment lines in the facts base, $input_comments in the input"
else
    [ "$facts_comments" -eq 0 ] || fail "$facts_comments comment lines kept with ${flag[*]}"
fi

# -f none: no personal initialisation file, so that only the facts base speaks.
status=0
swipl -f none "$print_facts" -- "$dir/facts.pl" >"$dir/rows.txt" 2>"$dir/swipl.err" || status=$?
if [ -s "$dir/swipl.err" ]; then
    fail "loading the facts base printed on standard error:
$(head -c 2000 "$dir/swipl.err")"
fi
[ "$status" -eq 0 ] || fail "swipl exited with $status"

expected_rows=$(wc -l <"$dir/expected.txt")
decoded_rows=$(wc -l <"$dir/rows.txt")
[ "$decoded_rows" -eq "$expected_rows" ] ||
    fail "$decoded_rows facts decoded, $expected_rows data lines in the input"
if ! cmp -s "$dir/rows.txt" "$dir/expected.txt"; then
    diff "$dir/expected.txt" "$dir/rows.txt" | head -20 >&2
    fail "decoded rows differ from the input rows (< input, > decoded)"
fi
echo "ok: $decoded_rows rows decoded by swipl match the input ${flag[*]}"
