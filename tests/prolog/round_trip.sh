#!/usr/bin/env bash
# Round trip through a Prolog system: converts an input that holds every value
# in every argument position, decodes the facts base with
# examples/print_facts.pl, and checks that the rows it prints are the rows of
# the input, in order, and that nothing at all appeared on standard error.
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

if [ "$system" = swipl ]; then
    cp "$dir/out.txt" "$dir/rows.txt"
else
    # GNU Prolog's banner and the compile messages of the decoder come first:
    # the same lines as a run that halts at once, but for the times taken.
    bounded gprolog --consult-file "$print_facts" --entry-goal halt </dev/null >"$dir/preamble.txt" 2>&1 ||
        fail "gprolog could not compile the decoder and halt: $(cat "$dir/preamble.txt")"
    if grep -qi 'warning\|error' "$dir/preamble.txt"; then
        fail "compiling the decoder in gprolog:
$(cat "$dir/preamble.txt")"
    fi
    lines=$(wc -l <"$dir/preamble.txt")
    untimed() { sed 's/[0-9]* ms$/ms/' "$@"; }
    if ! cmp -s <(head -n "$lines" "$dir/out.txt" | untimed) <(untimed "$dir/preamble.txt"); then
        diff <(untimed "$dir/preamble.txt") <(head -n "$lines" "$dir/out.txt" | untimed) | head -20 >&2
        fail "gprolog's first lines are not its banner and compile messages (< expected, > printed)"
    fi
    tail -n +"$((lines + 1))" "$dir/out.txt" >"$dir/rows.txt"
fi

expected_rows=$(wc -l <"$dir/expected.txt")
decoded_rows=$(wc -l <"$dir/rows.txt")
[ "$decoded_rows" -eq "$expected_rows" ] ||
    fail "$decoded_rows facts decoded, $expected_rows data lines in the input"
if ! cmp -s "$dir/rows.txt" "$dir/expected.txt"; then
    diff "$dir/expected.txt" "$dir/rows.txt" | head -20 >&2
    fail "decoded rows differ from the input rows (< input, > decoded)"
fi
echo "ok: $decoded_rows rows decoded by $system match the input ${flag[*]}"
