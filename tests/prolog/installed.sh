#!/usr/bin/env bash
# The Prolog commands of README and docs/prolog.md, as written there, on an
# installed tree: the build installed with `cmake --install` under a prefix
# of the test's own, which stands in for the /usr of the pages. Each block
# marked <name>-query-<system> runs in a folder of the user's own, beside
# readings.pl (made by the installed factsgen from the installed example) and
# the pages' program, and must print what the block marked
# <name>-answer-<system> shows, with nothing on standard error. Each runs in
# the three ways the pages give: installed, where SWI-Prolog finds the
# library by itself; installed under another prefix, with -p
# library=<prefix>/share/factsgen; in a clone, from its root, with
# examples/print_facts.pl and -p library=examples. README's query must fail
# on a facts base that is not there.
#
#   installed.sh swipl|gprolog <cmake> <build folder> <README.md> <prolog.md>
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the test of the pages' Prolog commands"

cmake=$2
build=$3
readme=$4
prolog_md=$5
source_root=$(cd "$tests_dir/.." && pwd)

prefix=$dir/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$dir/install.out" 2>&1 ||
    fail "cmake --install $build failed: $(head -c 2000 "$dir/install.out")"
use_tool "$prefix/bin/factsgen"
# No data folder of the user's own, and none of the machine's: SWI-Prolog
# finds only the pack installed under the prefix, where the pages' /usr has
# it, or none.
mkdir "$dir/home" "$dir/nowhere"
export HOME=$dir/home
unset XDG_DATA_HOME
installed_data=$prefix/share

# The folders the commands run in, each with the user's files: readings.pl
# and the program of docs/prolog.md's recipe. The clone holds the decoder's
# source where a clone has it.
for folder in user clone; do
    mkdir "$dir/$folder"
    run_tool "$prefix/share/doc/factsgen/examples/readings.csv" "$dir/$folder/readings.pl" >/dev/null ||
        fail "the installed factsgen could not convert the installed readings.csv"
    marked_block "$prolog_md" recipe-program >"$dir/$folder/count_nines.pl" ||
        fail "$prolog_md has no block marked recipe-program"
done
mkdir "$dir/clone/examples"
cp "$source_root/examples/print_facts.pl" "$dir/clone/examples/"

# queries <page>: the names of the page's blocks marked <name>-query-<system>.
queries() {
    sed -n 's/^```[a-z]*\( .*\)*$/&/p' "$1" | tr ' ' '\n' |
        sed -n "s/^\\(.*\\)-query-$system\$/\\1/p"
}

# run_shown <what> <folder> <XDG_DATA_DIRS> <command> <statuses> <answer>: runs
# the command by bash in the folder, as a user's shell would, and checks its
# status, that standard error stays empty and, unless the answer is *, that
# it prints the answer (after GNU Prolog's banner and compile messages).
run_shown() {
    local what=$1 folder=$2 data=$3 command=$4 statuses=$5 want=$6 status=0 got
    (cd "$folder" && XDG_DATA_DIRS=$data bounded bash -c "$command") </dev/null \
        >"$folder/out.txt" 2>"$folder/err.txt" || status=$?
    case " $statuses " in
    *" $status "*) ;;
    *)
        complain "$what: status $status, not $statuses: $command: $(head -c 2000 "$folder/err.txt")"
        return
        ;;
    esac
    [ "$want" != "*" ] || return 0
    if [[ $command == "$system "* ]]; then
        mapfile -t files < <(consulted "$command")
        if ! got=$(cd "$folder" && XDG_DATA_DIRS=$data answer_lines out.txt "${files[@]}"); then
            complain "$what: not only its answer after what $system prints first: $command"
            return
        fi
    else
        got=$(cat "$folder/out.txt")
    fi
    if [ -s "$folder/err.txt" ] || [ "$got" != "$want" ]; then
        complain "$what: $command
standard output:
$(head -c 2000 "$folder/out.txt")
standard error:
$(head -c 2000 "$folder/err.txt")
expected nothing on standard error and this output: $want"
    fi
}

# The status README's query ends with when it raises an error.
if [ "$system" = swipl ]; then
    refused_status=2
else
    refused_status=1
fi
shown=0
for page in "$readme" "$prolog_md"; do
    names=$(queries "$page")
    [ -n "$names" ] || fail "$page has no block marked <name>-query-$system"
    for name in $names; do
        query=$(marked_block "$page" "$name-query-$system")
        answer=$(marked_block "$page" "$name-answer-$system") ||
            fail "$page has no block marked $name-answer-$system"
        what="$(basename "$page")'s $name-query-$system"
        shown=$((shown + 1))
        run_shown "$what, installed" "$dir/user" "$installed_data" \
            "${query//\/usr\//$prefix/}" 0 "$answer"
        elsewhere=${query//\/usr\//$prefix/}
        run_shown "$what, installed elsewhere" "$dir/user" "$dir/nowhere" \
            "${elsewhere/#swipl /swipl -p library=$prefix/share/factsgen }" 0 "$answer"
        clone=${query//\/usr\/share\/factsgen\/print_facts.pl/examples/print_facts.pl}
        run_shown "$what, in a clone" "$dir/clone" "$dir/nowhere" \
            "${clone/#swipl /swipl -p library=examples }" 0 "$answer"
        if [ "$name" = prolog ]; then
            run_shown "$what, with no facts base" "$dir/user" "$installed_data" \
                "${query//readings.pl/nosuch.pl}" "$refused_status" "*"
        fi
    done
done
[ "$failures" -eq 0 ] || fail "$failures of the pages' commands in $system went wrong"
echo "ok: in $system the $shown commands of README and prolog.md run as shown, installed and in a clone"
