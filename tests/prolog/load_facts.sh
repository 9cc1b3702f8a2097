#!/usr/bin/env bash
# load_facts/1 of examples/print_facts.pl in a Prolog system: loading replaces
# the facts that it loaded before, as consulting a file again does, and only
# when the whole file loads: a file that cannot be opened or holds a term that
# is not a fact raises an error and leaves the facts as they were. After each
# sequence of loads below, lit/4 must hold the facts of the last file that
# loaded alone, once each and in file order, and the decoder must hold no
# facts of its own (nothing left staged); with none loaded a query of lit/4
# fails quietly. Consulting the decoder again keeps the facts. In
# SWI-Prolog, a load cut short by a time limit at any moment leaves the
# facts from before it or all of the new ones; in GNU Prolog, a load over
# a consulted lit/4 is refused and keeps nothing staged.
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
# out from the lines of the loads; ISO only. They are compared with the
# expected rows by their values alone, whatever stands between them: the
# decoder's rows, which the expected files follow, are no concern of
# load_facts/1.
rows='( lit(A, B, C, D), numeral_value(A, W), numeral_value(B, X), numeral_value(C, Y),
    numeral_value(D, Z), write(row(W, X, Y, Z)), nl, fail ; true )'

# Fails when a dynamic predicate of the decoder's own holds a clause.
if [ "$system" = swipl ]; then
    own='print_facts:H'
    own_names='current_predicate(print_facts:Name/Arity)'
else
    own='H'
    own_names='current_predicate(Name/Arity), atom_concat(print_facts_, _, Name)'
fi
# values: each line of standard input as its numbers, one blank between them.
values() {
    sed 's/[^0-9][^0-9]*/ /g; s/^ //; s/ $//'
}

nothing_kept="\\+ ( $own_names, functor(H, Name, Arity), predicate_property($own, dynamic),
    clause($own, _) )"

# The loads, in order, and the file whose rows must be left; "reconsult"
# consults the decoder again.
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
    "two reconsult|two"
    "two bad_term reconsult|two"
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
        if [ "$file" = reconsult ]; then
            goal+="consult('$print_facts'), "
            continue
        fi
        goal+="( catch(load_facts('$dir/$file.pl'), error(_, _), fail) -> write(loaded) ; write(refused) ), nl, "
        case $file in
        bad_*) outcomes+="refused " ;;
        *) outcomes+="loaded " ;;
        esac
    done
    goal+="$nothing_kept, $rows"
    status=0
    query "$print_facts" "$goal" >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    if [ "$status" -ne 0 ] || [ -s "$dir/err.txt" ] || grep -q '^warning' "$dir/out.txt"; then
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
    sed -n 's/^row(\(.*\))$/\1/p' "$dir/answer.txt" | values >"$dir/rows.txt"
    if ! values <"$dir/$left.txt" | cmp -s "$dir/rows.txt" -; then
        complain "loading $loads leaves $(wc -l <"$dir/rows.txt") facts, not the $(wc -l <"$dir/$left.txt") of $left.pl alone:"
        values <"$dir/$left.txt" | diff - "$dir/rows.txt" | head -5 >&2 || true
    fi
done
# Time limits from a twentieth of the time a whole load takes to all of it,
# each on a load that replaces two.pl's facts with those of a larger file.
if [ "$system" = swipl ]; then
    awk -v n=2000 -v range=256 -v seed=35 -f "$tests_dir/data/lines.awk" >"$dir/large.csv"
    run_tool "$dir/large.csv" "$dir/large.pl" >/dev/null || fail "factsgen could not convert large.csv"
    two="load_facts('$dir/two.pl')"
    large="load_facts('$dir/large.pl')"
    query "$print_facts" "$two, get_time(T0), $large, get_time(T1), $two,
        forall(between(1, 20, K),
               ( Limit is (T1 - T0) * K / 20,
                 catch(call_with_time_limit(Limit, $large), time_limit_exceeded, true),
                 aggregate_all(count, lit(_, _, _, _), Count),
                 write(count(Count)), nl,
                 $two )),
        $nothing_kept" >"$dir/out.txt" 2>"$dir/err.txt" ||
        fail "loads cut short by time limits: swipl exited with $?: $(head -c 2000 "$dir/err.txt")"
    counts=$(sed -n 's/^count(\(.*\))$/\1/p' "$dir/out.txt" | sort -n | uniq -c | awk '{ printf "%s%s facts %s times", sep, $2, $1; sep = ", " }')
    mixed=$(sed -n 's/^count(\(.*\))$/\1/p' "$dir/out.txt" | grep -vx '2\|2000' || true)
    [ -z "$mixed" ] || complain "loads cut short by time limits left other counts than 2 or 2000: $counts"
    grep -qx 'count(2)' "$dir/out.txt" || complain "no load was cut short by a time limit: $counts"
fi
# In GNU Prolog a consulted facts base makes lit/4 static: the load is
# refused, and what it staged is dropped.
if [ "$system" = gprolog ]; then
    query "$print_facts" "consult('$dir/two.pl'),
        catch(load_facts('$dir/every.pl'), error(permission_error(modify, static_procedure, lit/4), _), true),
        $nothing_kept, $rows" >"$dir/out.txt" 2>"$dir/err.txt" ||
        complain "a load over a consulted lit/4 left facts staged, or was not refused: gprolog exited with $?"
    answer_lines "$dir/out.txt" "$print_facts" "$dir/two.pl" | sed -n 's/^row(\(.*\))$/\1/p' |
        values >"$dir/rows.txt"
    values <"$dir/two.txt" | cmp -s "$dir/rows.txt" - ||
        complain "a load refused over a consulted lit/4 changed its facts: $(wc -l <"$dir/rows.txt") left"
fi

[ "$failures" -eq 0 ] || fail "$failures of the loads leave other facts than they should"
echo "ok: in $system, load_facts/1 leaves the facts of the file it loaded last, and a failed load changes nothing"
