#!/usr/bin/env bash
# examples/print_facts.pl in scripts: loaded as a library in each way a
# Prolog system offers, it defines its predicates and runs nothing (status 0,
# only the goal's own output, nothing on standard error); run as a program
# with its output cut short by a reader that goes away, it ends quietly (in
# GNU Prolog compiled by gplc, its standard output the rows alone, past
# millions of characters of comment and blank lines); a program
# of one's own that takes the names the decoder uses inside keeps its own,
# loaded before or after it, with no warning; numeral_value/2 gives one
# answer or fails, and ends.
#
#   scripted.sh swipl|gprolog <factsgen binary> <print_facts.pl>
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the scripted decoder test"

use_tool "$2"
print_facts=$3

# The commands run in a folder that holds readings.pl and
# examples/print_facts.pl, as a clone does after README's Quick start.
mkdir "$dir/examples"
cp "$print_facts" "$dir/examples/print_facts.pl"
run_tool "$(dirname "$print_facts")/readings.csv" "$dir/readings.pl" >/dev/null ||
    fail "factsgen could not convert examples/readings.csv"
make_facts_base
head -3 "$dir/expected.txt" >"$dir/first3.txt"
pf=examples/print_facts.pl
printf ":- consult('%s').\n:- initialization((numeral_value(s(s(0)), V), write(V), nl), main).\n" \
    "$pf" >"$dir/mine.pl"
printf 'mine :- numeral_value(s(s(0)), V), write(V), nl.\n' >"$dir/mine_gnu.pl"
printf ":- initialization(consult('%s')).\n" "$pf" | cat - "$dir/mine_gnu.pl" >"$dir/mine_init.pl"
# The names the decoder once defined in the program that loaded it.
cat >"$dir/clash.pl" <<'EOF'
main :- write(main0), write(' ').
main(_) :- write(main1), write(' ').
run(mine, mine).
report(mine).
directory(mine).
skip_line(mine).
check :-
    main, main(x), run(R, _), report(P), directory(D), skip_line(S),
    load_facts('readings.pl'), findall(x, lit(_, _, _, _), L), length(L, N),
    write([R, P, D, S, N]), nl.
EOF
clash_answer='main0 main1 [mine,mine,mine,mine,12]'
# A script of SWI-Prolog's usual layout, and one without an initialization.
cat >"$dir/script.pl" <<EOF
:- use_module(library(main)).
:- consult('$pf').
:- initialization(main, main).
main(Arguments) :- load_facts('readings.pl'), aggregate_all(count, lit(_, _, _, _), N), write(Arguments-N), nl.
EOF
printf ":- consult('%s').\n:- consult(mine_gnu).\n" "$pf" >"$dir/plain.pl"
below_zero='(numeral_value(_, -1) -> write(yes) ; write(no)), nl'
# A comment line and then blanks of a few million characters each: more than
# GNU Prolog's default global stack holds, were each character to take a
# cell of it.
if [ "$system" = gprolog ]; then
    {
        printf '%%'
        head -c 5000000 /dev/zero | tr '\0' x
        printf '\n'
        head -c 5000000 /dev/zero | tr '\0' '\n'
        printf 'lit(0,0,0,s(0)).\n'
    } >"$dir/layout.pl"
fi
answers_of_2='findall(N, numeral_value(N, 2), L), write(L), nl'
# The modes of numeral_value/2 that have one answer, each of which must leave
# no choice point at its first (SWI-Prolog tells: call_cleanup/2 runs the
# cleanup at once on a goal that has none left), and the terms that must
# raise a type error, each answered by the type it names.
with_choice_point='findall(G, ( member(G, [numeral_value(s(s(0)), _), numeral_value(_, 2),
        numeral_value(s(s(0)), 2), numeral_value(s(_), 2)]),
    once(( call_cleanup(G, Det = true), ( var(Det) -> Left = yes ; Left = no ) )),
    Left == yes ), L), write(L), nl'
type_errors='findall(T, ( member(G, [numeral_value(foo, _), numeral_value(s(a), _),
        (X = s(X), numeral_value(X, _)), numeral_value(s(0), a)]),
    catch(( G, T = none ), error(type_error(T, _), _), true) ), L), write(L), nl'
# The names that loading the decoder adds to a program, those of its own
# helpers left out in GNU Prolog.
swipl_names='findall(N/A, current_predicate(user:N/A), Before), use_module('"'$pf'"'),
    findall(N/A, ( current_predicate(user:N/A), \+ memberchk(N/A, Before),
        functor(H, N, A), \+ predicate_property(user:H, built_in) ), Added),
    msort(Added, L), write(L), nl'
gprolog_names='findall(N/A, current_predicate(N/A), Before), consult('"'$pf'"'),
    findall(N/A, ( current_predicate(N/A), \+ memberchk(N/A, Before),
        \+ atom_concat(print_facts_, _, N) ), Added),
    msort(Added, L), write(L), nl'
names_answer='[lit/4,load_facts/1,numeral_value/2,print_facts/1]'
# A comment line of every byte but the line feed, NUL included, which
# factsgen copies: the facts around it decode.
{
    echo 1,2,3,4
    printf '%% every byte: '
    for code in $(seq 0 9) $(seq 11 255); do
        # shellcheck disable=SC2059 # the format is the byte
        printf "\\$(printf '%03o' "$code")"
    done
    printf '\n5,6,7,8\n'
} >"$dir/bytes.csv"
run_tool "$dir/bytes.csv" "$dir/bytes.pl" >/dev/null || fail "factsgen could not convert bytes.csv"
printf '1,2,3,4\n5,6,7,8\n' >"$dir/bytes.txt"

# Each case: its name, then the command (run by bash in $dir), then the exit
# statuses it may end with, then what its standard output must be: the text
# itself, or @file for a file's contents; standard error must stay empty.
# * in place of the output: the command must end with its status, whatever
# it prints. A closed pipe may end swipl by SIGPIPE (status 141), the reader
# gone, as for any other filter, unless it wrote all before the reader went.
# GNU Prolog prints its banner and the compile messages of the files the
# command consults on standard output first: only the lines after them are
# compared there, and the reader of its closed pipe lets them through.
swipl_cases=(
    "a goal consults it|swipl -f none -g \"consult('$pf'), write(loaded), nl\" -t halt|0|loaded"
    "a goal ensure_loads it|swipl -f none -g \"ensure_loaded('$pf'), write(loaded), nl\" -t halt|0|loaded"
    "-l loads it|swipl -q -f none -l $pf -g 'write(loaded), nl' -t halt|0|loaded"
    "a program of one's own consults it|swipl -f none mine.pl|0|2"
    "a program of one's own without an initialization|swipl -f none -g mine -t halt plain.pl|0|2"
    "a program of one's own consults it at initialization|swipl -f none -g mine -t halt mine_init.pl|0|2"
    "library(main)'s layout|swipl -f none script.pl a b|0|[a,b]-12"
    "the decoder's old names before it|swipl -f none -g \"consult(clash), consult('$pf'), check\" -t halt|0|$clash_answer"
    "the decoder's old names after it|swipl -f none -g \"consult('$pf'), consult(clash), check\" -t halt|0|$clash_answer"
    "numeral_value/2 below 0|swipl -q -f none -l $pf -g '$below_zero' -t halt|0|no"
    "numeral_value/2 backtracked into|swipl -q -f none -l $pf -g '$answers_of_2' -t halt|0|[s(s(0))]"
    "numeral_value/2 with one answer|swipl -q -f none -l $pf -g '$with_choice_point' -t halt|0|[]"
    "numeral_value/2 on what is no numeral|swipl -q -f none -l $pf -g '$type_errors' -t halt|0|[numeral,numeral,numeral,integer]"
    "the names it adds|swipl -q -f none -g \"$swipl_names\" -t halt|0|$names_answer"
    "comment lines of every byte|swipl -f none $pf -- bytes.pl|0|@bytes.txt"
    "a closed pipe|swipl -f none $pf -- facts.pl | head -3|0 141|@first3.txt"
)
gprolog_cases=(
    "--consult-file loads it|gprolog --consult-file $pf --entry-goal 'write(loaded), nl, halt' --entry-goal 'halt(1)'|0|loaded"
    "a goal consults it|gprolog --entry-goal \"consult('$pf'), write(loaded), nl, halt\" --entry-goal 'halt(1)'|0|loaded"
    "a program of one's own beside it|gprolog --consult-file $pf --consult-file mine_gnu.pl --entry-goal 'mine, halt' --entry-goal 'halt(1)'|0|2"
    "a program of one's own consults it at initialization|gprolog --consult-file mine_init.pl --entry-goal 'mine, halt' --entry-goal 'halt(1)'|0|2"
    "a closed pipe|gprolog --consult-file $pf --entry-goal print_facts_main -- facts.pl | awk '/^[0-9]/ && ++n > 3 { exit } { print }'|0|@first3.txt"
    "compiled, a closed pipe|gplc --no-top-level -o print_facts $pf && ./print_facts facts.pl | head -3|0|@first3.txt"
    "compiled, millions of characters of layout|./print_facts layout.pl|0|0,0,0,1"
    "the decoder's old names before it|gprolog --consult-file clash.pl --consult-file $pf --entry-goal 'check, halt' --entry-goal 'halt(1)'|0|$clash_answer"
    "the decoder's old names after it|gprolog --consult-file $pf --consult-file clash.pl --entry-goal 'check, halt' --entry-goal 'halt(1)'|0|$clash_answer"
    "numeral_value/2 below 0|gprolog --consult-file $pf --entry-goal '$below_zero, halt' --entry-goal 'halt(1)'|0|no"
    "numeral_value/2 backtracked into|gprolog --consult-file $pf --entry-goal '$answers_of_2, halt' --entry-goal 'halt(1)'|0|[s(s(0))]"
    "numeral_value/2 on what is no numeral|gprolog --consult-file $pf --entry-goal '$type_errors, halt' --entry-goal 'halt(1)'|0|[numeral,numeral,numeral,integer]"
    "the names it adds|gprolog --entry-goal \"$gprolog_names, halt\" --entry-goal 'halt(1)'|0|$names_answer"
    "compiled, comment lines of every byte|./print_facts bytes.pl|0|@bytes.txt"
)

if [ "$system" = swipl ]; then
    cases=("${swipl_cases[@]}")
else
    cases=("${gprolog_cases[@]}")
fi
for case in "${cases[@]}"; do
    name=${case%%|*}
    rest=${case#*|}
    want=${rest##*|}
    rest=${rest%|*}
    statuses=${rest##*|}
    command=${rest%|*}
    if [[ $want == @* ]]; then
        want=$(cat "$dir/${want#@}")
    fi
    status=0
    (cd "$dir" && bounded bash -o pipefail -c "$command") </dev/null \
        >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    status_ok=yes
    case " $statuses " in *" $status "*) ;; *) status_ok=no ;; esac
    if [ "$want" = "*" ]; then
        [ $status_ok = yes ] || complain "$name: status $status, not $statuses"
        continue
    fi
    mapfile -t files < <(consulted "$command")
    # A program compiled by gplc prints no banner.
    banner_of="answer_lines"
    [[ $command == "$system "* ]] || banner_of="cat"
    if ! got=$(cd "$dir" && "$banner_of" out.txt "${files[@]}"); then
        complain "$name: not only its answer after what $system prints first"
    elif [ $status_ok = no ] || [ -s "$dir/err.txt" ] || [ "$got" != "$want" ]; then
        complain "$name: status $status, standard output:"
        head -c 2000 "$dir/out.txt" >&2
        echo "standard error:" >&2
        head -c 2000 "$dir/err.txt" >&2
        echo "expected status $statuses, nothing on standard error and this output: $want" >&2
    fi
done
[ "$failures" -eq 0 ] || fail "$failures of ${#cases[@]} ways of using the decoder in $system went wrong"
echo "ok: in $system the decoder loads as a library, runs as a program and ends quietly on a closed pipe"
