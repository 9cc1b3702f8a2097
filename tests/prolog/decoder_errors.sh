#!/usr/bin/env bash
# The decoder's complaints: examples/print_facts.pl run as a program on files
# it cannot use must print one plain line on standard error, naming the file
# (and the line) and what is wrong, and exit with 1; a wrong command line
# exits with 2. In SWI-Prolog a failed write names its reason; GNU Prolog
# does not report one.
#
#   decoder_errors.sh swipl|gprolog <print_facts.pl>
#
# Exits with 77 (reported by CTest as skipped) where that system is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" "$1" "the decoder's error test"

print_facts=$2

# expect <status> <pattern of standard error> <argument>...: the pattern is a
# shell pattern that the whole of standard error, its last line feed taken
# off, must match. Standard output goes to $output.
output=$dir/out.txt
expect() {
    local want_status=$1 pattern=$2 status=0 err
    shift 2
    decode "$print_facts" "$@" >"$output" 2>"$dir/err.txt" || status=$?
    err=$(cat "$dir/err.txt")
    # shellcheck disable=SC2053 # the pattern is a pattern
    if [ "$status" -ne "$want_status" ] || [[ $err != $pattern ]]; then
        complain "decoding $*: exit status $status, standard error:"
        printf '%s\n' "$err" >&2
        echo "  expected exit status $want_status and standard error matching: $pattern" >&2
    fi
}

printf '%% one comment\n\nlit(s(0),0,0).\n' >"$dir/three.pl"
printf 'lit(0,0,0,0).\nlit(0,0,0,s(1)).\n' >"$dir/not_numeral.pl"
printf 'lit(0,0,0,0).\nlit(0,0,0,0\n' >"$dir/syntax.pl"
# The bad term on line 6, after a blank line, an indented comment, a line of
# blanks and a comment.
printf 'lit(0,0,0,0).\n\n   %% indented\n \t \n%% comment\nlit(0,0,0).\n' >"$dir/layout.pl"
mkdir "$dir/folder.pl"

expect 1 "print_facts: $dir/nosuch.pl: no such file" "$dir/nosuch.pl"
expect 1 "print_facts: $dir/folder.pl: is a directory" "$dir/folder.pl"
expect 1 "print_facts: $dir/three.pl:3: not a lit/4 fact of four Peano numerals: lit(s(0),0,0)" \
    "$dir/three.pl"
expect 1 "print_facts: $dir/not_numeral.pl:2: not a lit/4 fact of four Peano numerals: lit(0,0,0,s(1))" \
    "$dir/not_numeral.pl"
expect 1 "print_facts: $dir/layout.pl:6: not a lit/4 fact of four Peano numerals: lit(0,0,0)" \
    "$dir/layout.pl"
# The text after "syntax error: " is the Prolog system's own.
expect 1 "print_facts: $dir/syntax.pl:2: syntax error: ?*" "$dir/syntax.pl"
expect 2 "Usage: * <facts_file>"
expect 2 "Usage: * <facts_file>" "$dir/three.pl" "$dir/syntax.pl"
if [ "$system" = swipl ]; then
    output=/dev/full
    printf 'lit(0,0,0,0).\n' >"$dir/good.pl"
    expect 1 "print_facts: write: standard output: No space left on device" "$dir/good.pl"
fi

[ "$failures" -eq 0 ] || fail "$failures of the decoder's complaints are not as they should be"
echo "ok: $system's decoder names every file it cannot use"
