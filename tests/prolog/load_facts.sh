#!/usr/bin/env bash
# load_facts/1 of examples/print_facts.pl in a Prolog system: loading replaces
# the facts that it loaded before, as consulting a file again does, and only
# when the whole file loads: a file that cannot be opened or holds a term that
# is not a fact raises an error and leaves the facts as they were. After each
# sequence of loads below, lit/4 must hold the facts of the last file that
# loaded alone, once each and in file order, and with none loaded a query of
# lit/4 fails quietly.
#
#   load_facts.sh swipl|gprolog <factsgen binary> <print_facts.pl>
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the load_facts/1 test"

use_tool "$2"
print_facts=$3

# every.pl: every value in every position; two.pl: two facts.
make_facts_base
mv "$dir/facts.pl" "$dir/every.pl"
mv "$dir/expected.txt" "$dir/every.txt"
printf '%% two\n9,8,7,6\n\n0,1,0,1\n' >"$dir/two.csv"
run_tool "$dir/two.csv" "$dir/two.pl" >/dev/null ||
    fail "factsgen could not convert two.csv"
printf '9,8,7,6\n0,1,0,1\n' >"$dir/two.txt"
# empty.pl: comments alone; the files named bad_ must be refused: bad_missing
# is not there, the others hold a good fact before the bad term.
printf '%% nothing here\n' >"$dir/empty.pl"
: >"$dir/empty.txt"
printf 'lit(0,0,0,0).\nlit(0,0,0).\n' >"$dir/bad_term.pl"
printf 'lit(0,0,0,0).\nlit(0,0,0,0\n' >"$dir/bad_syntax.pl"
printf 'lit(0,0,0,0).\n:- lit(0,0,0,0).\n' >"$dir/bad_directive.pl"

# Prints the facts of lit/4 as rows, each as row(A,B,C,D), so that they stand
# out from the lines of the loads; ISO only.
rows='( lit(A, B, C, D), numeral_value(A, W), numeral_value(B, X), numeral_value(C, Y),
    numeral_value(D, Z), write(row(W, X, Y, Z)), nl, fail ; true )'

# The loads, in order, and the file whose rows must be left.
cases=(
    "every every|every"
    "every two|two"
    "two two two|two"
    "two every|every"
    "two bad_missing|two"
    "every bad_term|every"
    "two bad_syntax|two"
    "two bad_directive|two"
    "two bad_term every|every"
    "two empty|empty"
    "empty|empty"
    "bad_missing|empty"
    "|empty"
)
for case in "${cases[@]}"; do
    loads=${case%|*}
    left=${case#*|}
    # Each load says whether it raised an error: those of bad_ files must.
    goal=
    outcomes=
    for file in $loads; do
        goal+="( catch(load_facts('$dir/$file.pl'), error(_, _), fail) -> write(loaded) ; write(refused) ), nl, "
        case $file in
        bad_*) outcomes+="refused " ;;
        *) outcomes+="loaded " ;;
        esac
    done
    goal+=$rows
    status=0
    query "$print_facts" "$goal" >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    if [ "$status" -ne 0 ] || [ -s "$dir/err.txt" ]; then
        # GNU Prolog's warnings go to standard output.
        complain "loading $loads: $system exited with $status: $(head -c 2000 "$dir/err.txt")$(grep -m 3 '^warning' "$dir/out.txt")"
        continue
    fi
    answer_lines "$dir/out.txt" "$print_facts" >"$dir/answer.txt"
    got=$(sed -n 's/^\(loaded\|refused\)$/\1 /p' "$dir/answer.txt" | tr -d '\n')
    if [ "$got" != "$outcomes" ]; then
        complain "loading $loads: the loads went \"$got\", not \"$outcomes\""
        continue
    fi
    sed -n 's/^row(\(.*\))$/\1/p' "$dir/answer.txt" >"$dir/rows.txt"
    if ! cmp -s "$dir/rows.txt" "$dir/$left.txt"; then
        complain "loading $loads leaves $(wc -l <"$dir/rows.txt") facts, not the $(wc -l <"$dir/$left.txt") of $left.pl alone:"
        diff "$dir/$left.txt" "$dir/rows.txt" | head -5 >&2 || true
    fi
done
[ "$failures" -eq 0 ] || fail "$failures of ${#cases[@]} sequences of loads leave other facts than the last file's"
echo "ok: in $system, load_facts/1 leaves the facts of the file it loaded last, and a failed load changes nothing"
