#!/usr/bin/env bash
# SWI-Prolog's quick load file of a facts base: compiles the round-trip facts
# base with qcompile/1 and checks that loading the .qlf, with the text moved
# out of its way, gives exactly the facts that consulting the text gives, in
# the same order.
#
#   qlf.sh <factsgen binary>
#
# Exits with 77 (reported by CTest as skipped) where SWI-Prolog is not
# installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh" swipl "the quick load file test"

use_tool "$1"
make_facts_base
cd "$dir"

# swipl -g <goal> -t halt, failing the test unless the goal succeeds.
# Consulting warns about the comment that is not UTF-8: what it prints on
# standard error is shown only when the goal fails.
run_swipl() { # <what it does> <goal>
    local status=0
    bounded swipl -f none -g "$2" -t halt </dev/null >"$dir/swipl.out" 2>"$dir/swipl.err" || status=$?
    [ "$status" -eq 0 ] || fail "$1: swipl exited with $status:
$(head -c 2000 "$dir/swipl.err")"
}
listing='forall(lit(A, B, C, D), (writeq(lit(A, B, C, D)), nl))'

run_swipl "consulting facts.pl" "consult('facts.pl'), $listing"
mv swipl.out from_text.txt
run_swipl "qcompile('facts.pl')" "qcompile('facts.pl')"
[ -s facts.qlf ] || fail "qcompile('facts.pl') made no facts.qlf"
# Loading the .qlf must not need the text.
mv facts.pl facts.txt
run_swipl "loading facts.qlf" "consult('facts.qlf'), $listing"
mv swipl.out from_qlf.txt

expected=$(wc -l <expected.txt)
from_text=$(wc -l <from_text.txt)
[ "$from_text" -eq "$expected" ] || fail "consulting gave $from_text facts, the input has $expected data lines"
if ! cmp -s from_text.txt from_qlf.txt; then
    diff from_text.txt from_qlf.txt | head -c 2000 >&2 || true
    fail "the facts loaded from facts.qlf differ from those consulted from facts.pl (< text, > qlf)"
fi
echo "ok: facts.qlf holds the same $expected facts as facts.pl, in the same order"
