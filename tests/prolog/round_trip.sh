#!/usr/bin/env bash
# Round trip through a Prolog system: converts an input that holds every value
# in every argument position, decodes the facts base with
# examples/print_facts.pl, and checks that the rows it prints are the rows of
# the input, in order, and that nothing else appeared: standard output holds
# the rows alone (in GNU Prolog, the decoder compiled by gplc), standard
# error nothing.
#
#   round_trip.sh swipl|gprolog <factsgen binary> <print_facts.pl> [--discard-junk]
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the Prolog round trip"

use_tool "$2"
print_facts=$3
flag=("${@:4}")

make_facts_base "${flag[@]}"

# The comment lines must reach the facts base (or be dropped with the flag),
# so that decoding it shows that they are harmless to Prolog.
input_comments=$(grep -ac '^%' "$dir/input.csv" || true)
facts_comments=$(grep -ac '^%' "$dir/facts.pl" || true)
if [ ${#flag[@]} -eq 0 ]; then
    [ "$facts_comments" -eq "$input_comments" ] ||
        fail "$facts_comments comment lines in the facts base, $input_comments in the input"
else
    [ "$facts_comments" -eq 0 ] || fail "$facts_comments comment lines kept with ${flag[*]}"
fi

status=0
decode "$print_facts" "$dir/facts.pl" >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
if [ -s "$dir/err.txt" ]; then
    fail "$system printed on standard error:
$(head -c 2000 "$dir/err.txt")"
fi
[ "$status" -eq 0 ] || fail "$system exited with $status"

mv "$dir/out.txt" "$dir/rows.txt"
expected_rows=$(wc -l <"$dir/expected.txt")
decoded_rows=$(wc -l <"$dir/rows.txt")
[ "$decoded_rows" -eq "$expected_rows" ] ||
    fail "$decoded_rows facts decoded, $expected_rows data lines in the input"
if ! cmp -s "$dir/rows.txt" "$dir/expected.txt"; then
    diff "$dir/expected.txt" "$dir/rows.txt" | head -20 >&2 || true
    fail "decoded rows differ from the input rows (< input, > decoded); the expected rows of tests/data/lines.awk follow the decoder's row format (print_facts/1)"
fi
echo "ok: $decoded_rows rows decoded by $system match the input ${flag[*]}"
