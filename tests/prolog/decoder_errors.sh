#!/usr/bin/env bash
# The decoder's complaints: examples/print_facts.pl run as a program on files
# it cannot use must print one plain line on standard error, naming the file
# (and the line) and what is wrong, and exit with 1, terms that no facts base
# holds included (numerals above 255, variables, terms nested or wide beyond
# what the system's writer or reader takes); a wrong command line exits with
# 2, its usage line saying, in SWI-Prolog, to put -- before the file. In
# SWI-Prolog a failed write names its reason; GNU Prolog does not report one.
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
# shell pattern that standard error, one line, its line feed taken off, must
# match. Standard output goes to $output.
output=$dir/out.txt
expect() {
    local want_status=$1 pattern=$2 status=0 err
    shift 2
    decode "$print_facts" "$@" >"$output" 2>"$dir/err.txt" || status=$?
    err=$(cat "$dir/err.txt")
    # shellcheck disable=SC2053 # the pattern is a pattern
    if [ "$status" -ne "$want_status" ] || [[ $err != $pattern ]] || [ "$(wc -l <"$dir/err.txt")" -ne 1 ]; then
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
printf 'lit(0,0,0,0).\nlit(0,0,0,X).\n' >"$dir/variable.pl"
# repeated <count> <text>: the text that many times.
repeated() {
    yes "$2" | head -n "$1" | tr -d '\n'
}
# A numeral of 256; terms nested 50,000 levels deep, to the right and to the
# left, and of 50,000 arguments: each read by both systems, but beyond their
# writers' stacks, written whole.
printf 'lit(0,0,0,%s0%s).\n' "$(repeated 256 's(')" "$(repeated 256 ')')" >"$dir/above_255.pl"
printf 'lit(0,0,0,(%s0)).\n' "$(repeated 50000 '0,')" >"$dir/right_nested.pl"
printf 'lit(0,0,0,%s0).\n' "$(repeated 50000 '0+')" >"$dir/left_nested.pl"
printf 'lit(%s0).\n' "$(repeated 50000 '0,')" >"$dir/wide.pl"

expect 1 "print_facts: $dir/nosuch.pl: no such file" "$dir/nosuch.pl"
expect 1 "print_facts: $dir/folder.pl: is a directory" "$dir/folder.pl"
expect 1 "print_facts: $dir/three.pl:3: not a lit/4 fact of four Peano numerals: lit(s(0),0,0)" \
    "$dir/three.pl"
expect 1 "print_facts: $dir/not_numeral.pl:2: not a lit/4 fact of four Peano numerals: lit(0,0,0,s(1))" \
    "$dir/not_numeral.pl"
expect 1 "print_facts: $dir/layout.pl:6: not a lit/4 fact of four Peano numerals: lit(0,0,0)" \
    "$dir/layout.pl"
expect 1 "print_facts: $dir/variable.pl:2: not a lit/4 fact of four Peano numerals: lit(0,0,0,_*)" \
    "$dir/variable.pl"
expect 1 "print_facts: $dir/above_255.pl:1: not a lit/4 fact of four Peano numerals: lit(0,0,0,s(s(s(s(s(s(s(s(s(s(s(...))))))))))))" \
    "$dir/above_255.pl"
expect 1 "print_facts: $dir/right_nested.pl:1: not a lit/4 fact of four Peano numerals: lit(0,0,0,(0,0,0,0,0,0,0,0,0,0,...,...))" \
    "$dir/right_nested.pl"
expect 1 "print_facts: $dir/left_nested.pl:1: not a lit/4 fact of four Peano numerals: lit(0,0,0,... + ... +*)" \
    "$dir/left_nested.pl"
# GNU Prolog's reader refuses so many arguments: a syntax error.
expect 1 "print_facts: $dir/wide.pl:1: *" "$dir/wide.pl"
# The text after "syntax error: " is the Prolog system's own.
expect 1 "print_facts: $dir/syntax.pl:2: syntax error: ?*" "$dir/syntax.pl"
if [ "$system" = swipl ]; then
    usage="Usage: swipl print_facts.pl -- <facts_file> (put -- before the file, *)"
else
    usage="Usage: * <facts_file>"
fi
expect 2 "$usage"
expect 2 "$usage" "$dir/three.pl" "$dir/syntax.pl"
if [ "$system" = swipl ]; then
    # Too deep for the reader's stack, which GNU Prolog does not survive
    # (prolog.md states that limit).
    printf 'lit(0,0,0,%s0%s).\n' "$(repeated 1000000 'f(')" "$(repeated 1000000 ')')" >"$dir/too_deep.pl"
    expect 1 "print_facts: $dir/too_deep.pl:1: resource_error(*)" "$dir/too_deep.pl"

    output=/dev/full
    printf 'lit(0,0,0,0).\n' >"$dir/good.pl"
    expect 1 "print_facts: write: standard output: No space left on device" "$dir/good.pl"
fi

[ "$failures" -eq 0 ] || fail "$failures of the decoder's complaints are not as they should be"
echo "ok: $system's decoder names every file it cannot use"
