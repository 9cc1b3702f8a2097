#!/usr/bin/env bash
# A man page as installed, the copy CMake configures of docs/<name>.1,
# formats without a single warning and begins with the .TH line of this
# release, exactly: the page's name in capitals, section 1, the release date
# and "factsgen <version>". What it says the tool does (its messages, exit
# statuses and example output) is checked against the tool's cases, in
# man_page_test.
#
#   check_man_page.sh <man page> <project version> <release date>
#
# Skips where groff is not installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"

page=$1
version=$2
date=$3

need_program groff groff-base "the man page check"

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww -z $page:
$warnings"
if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l $page:
$warnings"
fi
title=$(basename "$page" .1 | LC_ALL=C tr '[:lower:]' '[:upper:]')
expected=".TH $title 1 \"$date\" \"factsgen $version\" \"User Commands\""
first=$(head -n 1 "$page")
[ "$first" = "$expected" ] || fail "$page begins with '$first', not '$expected'"
echo "ok: $page formats cleanly and names factsgen $version of $date"
