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

# decode <print_facts.pl> <argument>...: runs the decoder as a program.
# Standard input from /dev/null: a decoder that does not halt would leave
# GNU Prolog in its top level, which then ends at once and shows its prompt.
decode() {
    local print_facts=$1
    shift
    if [ "$system" = swipl ]; then
        # -f none: no personal initialisation file, so that only the decoder speaks.
        bounded swipl -f none "$print_facts" -- "$@" </dev/null
    else
        bounded gprolog --consult-file "$print_facts" --entry-goal main -- "$@" </dev/null
    fi
}
