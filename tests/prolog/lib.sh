# shellcheck shell=bash
# Shared by the Prolog tests, sourced with the Prolog system and what the test
# is, for the message when it is skipped:
#
#   . lib.sh swipl|gprolog "the Prolog round trip"
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed; otherwise leaves a temporary folder in $dir, removed on exit.
# FACTSGEN_EMULATOR (words split at blanks), set in a cross build, runs
# factsgen under an emulator such as qemu-user; the Prolog system is the
# host's.

system=$1
case $system in
swipl) package=swi-prolog-nox ;;
gprolog) package=gprolog ;;
*)
    echo "$(basename "$0"): unknown Prolog system $system" >&2
    exit 2
    ;;
esac
if ! command -v "$system" >/dev/null 2>&1; then
    echo "$system not found: install $package to run $2"
    exit 77
fi

read -ra emulator <<<"${FACTSGEN_EMULATOR:-}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# make_facts_base <factsgen binary> [--discard-junk]: converts an input that
# holds every value in every argument position ($dir/input.csv) into
# $dir/facts.pl; its rows, as the decoder prints them, are in
# $dir/expected.txt.
make_facts_base() {
    local factsgen=$1 status=0
    shift
    awk -v n=256 -v values=every -v spell=1 -v junk=1 -v expected="$dir/expected.txt" \
        -f "$here/../data/lines.awk" >"$dir/input.csv"
    "${emulator[@]}" "$factsgen" "$dir/input.csv" "$dir/facts.pl" "$@" >"$dir/factsgen.out" 2>"$dir/factsgen.err" ||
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
        swipl -f none "$print_facts" -- "$@" </dev/null
    else
        gprolog --consult-file "$print_facts" --entry-goal main -- "$@" </dev/null
    fi
}
