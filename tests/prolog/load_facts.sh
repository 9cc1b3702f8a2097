#!/usr/bin/env bash
# load_facts/1 of examples/print_facts.pl in a Prolog system: loading replaces
# the facts that it loaded before, as consulting a file again does. After each
# sequence of loads below, lit/4 must hold the facts of the last file alone,
# once each and in file order.
#
#   load_facts.sh swipl|gprolog <factsgen binary> <print_facts.pl>
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the load_facts/1 test"

factsgen=$2
print_facts=$3

# every.pl: every value in every position; two.pl: two facts.
make_facts_base "$factsgen"
mv "$dir/facts.pl" "$dir/every.pl"
mv "$dir/expected.txt" "$dir/every.txt"
printf '%% two\n9,8,7,6\n\n0,1,0,1\n' >"$dir/two.csv"
"${emulator[@]}" "$factsgen" "$dir/two.csv" "$dir/two.pl" >/dev/null ||
    fail "factsgen could not convert two.csv"
printf '9,8,7,6\n0,1,0,1\n' >"$dir/two.txt"

# Prints the facts of lit/4 as rows, each as row(A,B,C,D), so that they stand
# out from GNU Prolog's banner; ISO only.
rows='( lit(A, B, C, D), numeral_value(A, W), numeral_value(B, X), numeral_value(C, Y),
    numeral_value(D, Z), write(row(W, X, Y, Z)), nl, fail ; true )'

# The loads, in order, and the file whose rows must be left.
cases=(
    "every every|every"
    "every two|two"
    "two two two|two"
    "two every|every"
)
failures=0
for case in "${cases[@]}"; do
    loads=${case%|*}
    left=${case#*|}
    goal=
    for file in $loads; do
        goal+="load_facts('$dir/$file.pl'), "
    done
    goal+=$rows
    status=0
    if [ "$system" = swipl ]; then
        timeout 60 swipl -f none -l "$print_facts" -g "$goal" -g halt </dev/null \
            >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    else
        timeout 60 gprolog --consult-file "$print_facts" --entry-goal "$goal" --entry-goal halt \
            </dev/null >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    fi
    if [ "$status" -ne 0 ] || [ -s "$dir/err.txt" ]; then
        echo "FAIL: loading $loads: $system exited with $status: $(head -c 2000 "$dir/err.txt")" >&2
        failures=$((failures + 1))
        continue
    fi
    sed -n 's/^row(\(.*\))$/\1/p' "$dir/out.txt" >"$dir/rows.txt"
    if ! cmp -s "$dir/rows.txt" "$dir/$left.txt"; then
        echo "FAIL: loading $loads leaves $(wc -l <"$dir/rows.txt") facts, not the $(wc -l <"$dir/$left.txt") of $left.pl alone:" >&2
        diff "$dir/$left.txt" "$dir/rows.txt" | head -5 >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || fail "$failures of ${#cases[@]} sequences of loads leave other facts than the last file's"
echo "ok: in $system, load_facts/1 leaves the facts of the file it loaded last"
