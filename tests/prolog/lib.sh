# shellcheck shell=bash
# What the Prolog tests share, on top of tests/lib.sh (its folder, time
# limits, emulator prefix, fail and skip); sourced with the Prolog system and
# what the test is, for the message when it is skipped:
#
#   . lib.sh swipl|gprolog "the Prolog round trip"
#
# Skips the test where that system is not installed. The Prolog system is the
# host's, also where the tool runs under an emulator.
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

system=$1
case $system in
swipl) package=swi-prolog-nox ;;
gprolog) package=gprolog ;;
*)
    echo "$(basename "$0"): unknown Prolog system $system" >&2
    exit 2
    ;;
esac
need_program "$system" "$package" "$2"
test_name="$test_name in $system"

# make_facts_base [--discard-junk]: converts an input that holds every value
# in every argument position ($dir/input.csv) into $dir/facts.pl with the
# tool set by use_tool; its rows, as the decoder prints them, are in
# $dir/expected.txt.
# shellcheck disable=SC2120 # the flag is optional
make_facts_base() {
    local status=0
    awk -v n=256 -v values=every -v spell=1 -v junk=1 -v expected="$dir/expected.txt" \
        -f "$tests_dir/data/lines.awk" >"$dir/input.csv"
    run_tool "$dir/input.csv" "$dir/facts.pl" "$@" >"$dir/factsgen.out" 2>"$dir/factsgen.err" ||
        status=$?
    [ "$status" -eq 0 ] || fail "factsgen exited with $status: $(cat "$dir/factsgen.err")"
    [ ! -s "$dir/factsgen.err" ] || fail "factsgen complained: $(cat "$dir/factsgen.err")"
}

# decode <print_facts.pl> <argument>...: runs the decoder as a program: in
# GNU Prolog compiled by gplc, as its header shows, which prints the rows
# alone. Standard input from /dev/null: a decoder that does not halt would
# leave GNU Prolog in its top level, which then ends at once.
decode() {
    local print_facts=$1
    shift
    if [ "$system" = swipl ]; then
        # -f none: no personal initialisation file, so that only the decoder speaks.
        bounded swipl -f none "$print_facts" -- "$@" </dev/null
    else
        decoder_program "$print_facts"
        bounded "$dir/bin/print_facts" "$@" </dev/null
    fi
}

# decoder_program <print_facts.pl>: $dir/bin/print_facts, the decoder
# compiled by gplc, made once.
decoder_program() {
    [ ! -x "$dir/bin/print_facts" ] || return 0
    mkdir -p "$dir/bin"
    bounded gplc --no-top-level -o "$dir/bin/print_facts" "$1" >"$dir/gplc.out" 2>&1 ||
        fail "gplc could not compile $1: $(head -c 2000 "$dir/gplc.out")"
    [ ! -s "$dir/gplc.out" ] || fail "gplc compiling $1 said: $(head -c 2000 "$dir/gplc.out")"
}

# query <print_facts.pl> <goal>: runs the goal with the decoder loaded as a
# library, then halts; a goal that fails or raises an error ends it with a
# status other than 0 in either system. SWI-Prolog's garbage collector runs
# in a thread of its own unless told not to: busy with the clauses that loads
# retracted as the goal halts, on a loaded machine, it can make swipl say
# "The following threads wouldn't die: [gc]" on standard error.
query() {
    if [ "$system" = swipl ]; then
        bounded swipl -f none -l "$1" -g 'set_prolog_flag(gc_thread, false)' -g "$2" -g halt </dev/null
    else
        bounded gprolog --consult-file "$1" --entry-goal "$2, halt" --entry-goal "halt(1)" </dev/null
    fi
}

# answer_lines <output> <file>...: the lines of a run's standard output that
# its goals printed. GNU Prolog prints its banner and the compile messages of
# the files it consults first: the same lines, but for the times taken, as a
# run that compiles those files in the same folder and halts, which must
# compile them without a warning. A run whose output does not begin with
# those lines fails.
answer_lines() {
    local output=$1 preamble lines file
    shift
    if [ "$system" = swipl ]; then
        cat "$output"
        return
    fi
    preamble=$dir/preamble.txt
    local consults=()
    for file in "$@"; do consults+=(--consult-file "$file"); done
    bounded gprolog "${consults[@]}" --entry-goal halt </dev/null >"$preamble" 2>&1 ||
        fail "gprolog could not compile $* and halt: $(cat "$preamble")"
    if grep -qi 'warning\|error' "$preamble"; then
        fail "compiling $* in gprolog:
$(cat "$preamble")"
    fi
    lines=$(wc -l <"$preamble")
    if ! cmp -s <(head -n "$lines" "$output" | untimed) <(untimed "$preamble"); then
        diff <(untimed "$preamble") <(head -n "$lines" "$output" | untimed) | head -20 >&2 || true
        fail "gprolog's first lines are not its banner and compile messages (< expected, > printed)"
    fi
    tail -n +"$((lines + 1))" "$output"
}

# consulted <command>: the files a GNU Prolog command line compiles, in the
# order it compiles them: those of --consult-file, then those of its goals.
consulted() {
    { grep -o -- '--consult-file [^ ]*' <<<"$1" || true; } | cut -d ' ' -f 2
    { grep -o "consult('[^']*')" <<<"$1" || true; } | sed "s/^consult('//; s/')\$//"
}

# untimed <file>...: the files with the times of GNU Prolog's compile messages
# taken out.
untimed() {
    sed 's/[0-9]* ms$/ms/' "$@"
}
