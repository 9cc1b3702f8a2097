#!/usr/bin/env bash
# The man page as installed, the copy CMake makes of docs/factsgen.1, formats
# without a single warning and names the version being built on its .TH
# line. What it says the tool does (its messages, exit statuses and example
# output) is checked against the tool's cases, in cases_test.
#
#   check_man_page.sh <man page> <project version>
#
# Skips where groff is not installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"

page=$1
version=$2

need_program groff groff-base "the man page check"

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww -z $page:
$warnings"
if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l $page:
$warnings"
fi
grep -q "^\.TH FACTSGEN[-A-Z]* 1 \"[^\"]*\" \"factsgen $version\"" "$page" ||
    fail "the .TH line of $page does not name factsgen $version"
echo "ok: $page formats cleanly and names factsgen $version"
