#!/usr/bin/env bash
# examples/print_facts.pl in scripts: loaded as a library in each way a
# Prolog system offers, it defines its predicates and runs nothing (status 0,
# only the goal's own output, nothing on standard error); run as a program
# with its output cut short by a reader that goes away, it ends quietly; and
# README's queries without a top level print the answer that README shows.
#
#   scripted.sh swipl|gprolog <factsgen binary> <print_facts.pl> <README.md>
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the scripted decoder test"

use_tool "$2"
print_facts=$3
readme=$4

# README's commands run in a folder that holds readings.pl and
# examples/print_facts.pl, as after its Quick start.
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
    "a closed pipe|swipl -f none $pf -- facts.pl | head -3|0 141|@first3.txt"
)
gprolog_cases=(
    "--consult-file loads it|gprolog --consult-file $pf --entry-goal 'write(loaded), nl, halt' --entry-goal 'halt(1)'|0|loaded"
    "a goal consults it|gprolog --entry-goal \"consult('$pf'), write(loaded), nl, halt\" --entry-goal 'halt(1)'|0|loaded"
    "a program of one's own beside it|gprolog --consult-file $pf --consult-file mine_gnu.pl --entry-goal 'mine, halt' --entry-goal 'halt(1)'|0|2"
    "a closed pipe|gprolog --consult-file $pf --entry-goal main -- facts.pl | awk '/^[0-9]/ && ++n > 3 { exit } { print }'|0|@first3.txt"
)

# README's query without a top level in this system, as written there, and
# the answer it shows: the blocks marked prolog-query-<system> and
# prolog-answer-<system>.
if [ "$system" = swipl ]; then
    refused_status=2
else
    refused_status=1
fi
query=$(readme_block "$readme" "prolog-query-$system") ||
    fail "README has no block marked prolog-query-$system"
answer=$(readme_block "$readme" "prolog-answer-$system") ||
    fail "README has no block marked prolog-answer-$system"
readme_cases=("README's query|$query|0|$answer")
# The same query on a facts base that is not there must fail, with the status
# README gives.
readme_cases+=("README's query, with no facts base|${query//readings.pl/nosuch.pl}|$refused_status|*")

# consulted <command>: the files a GNU Prolog command line compiles, in the
# order it compiles them: those of --consult-file, then those of its goals.
consulted() {
    { grep -o -- '--consult-file [^ ]*' <<<"$1" || true; } | cut -d ' ' -f 2
    { grep -o "consult('[^']*')" <<<"$1" || true; } | sed "s/^consult('//; s/')\$//"
}

if [ "$system" = swipl ]; then
    cases=("${swipl_cases[@]}" "${readme_cases[@]}")
else
    cases=("${gprolog_cases[@]}" "${readme_cases[@]}")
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
    if ! got=$(cd "$dir" && answer_lines out.txt "${files[@]}"); then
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
