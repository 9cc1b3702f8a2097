#!/usr/bin/env bash
# The man page formats without a single groff warning and names the version
# being built.
#
#   check_man_page.sh <man page> <project version>
#
# Exits with 77 (reported by CTest as skipped) where groff is not installed.
set -euo pipefail

page=$1
version=$2

if ! command -v groff >/dev/null 2>&1; then
    echo "groff not found: install groff-base to check the man page"
    exit 77
fi

warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "FAIL: groff -man -ww -z $page:" >&2
    echo "$warnings" >&2
    exit 1
fi
if ! grep -q "^\.TH FACTSGEN 1 \"[^\"]*\" \"factsgen $version\"" "$page"; then
    echo "FAIL: the .TH line of $page does not name factsgen $version" >&2
    exit 1
fi
echo "ok: $page formats cleanly for factsgen $version"
