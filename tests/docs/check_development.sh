#!/usr/bin/env bash
# docs/development.md names what is there: in its sections Tests and Other
# architectures, the tests each list item starts with (a name, or a pattern
# such as streams_*) are tests of the build, or test programs it built; every
# test case named with its suite (end_to_end.some_case) is a test of the
# build; every file named under tests/, examples/, docs/, cmake/ or fuzz/
# exists in the sources.
#
#   check_development.sh <development.md> <source folder> <build folder>
#
# Exits with 77 (reported by CTest as skipped) in a build without GoogleTest,
# which has none of the test programs.
set -euo pipefail

doc=$1
source=$2
build=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tests=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$tests" ] || fail "ctest lists no test in $build"
if grep -qx googletest_missing <<<"$tests"; then
    echo "no GoogleTest, so no test programs to check the names against"
    exit 77
fi

sections=$(awk '/^## / { inside = ($0 == "## Tests" || $0 == "## Other architectures") } inside' "$doc")
[ -n "$sections" ] || fail "$doc has no section Tests or Other architectures"

failures=0
complain() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
is_test() { # pattern
    local name
    while IFS= read -r name; do
        # shellcheck disable=SC2053 # a pattern
        [[ $name != $1 ]] || return 0
    done <<<"$tests"
    return 1
}

# The names a list item starts with: its backticked words before the first
# ":" or "(".
checked=0
while IFS= read -r item; do
    head=${item%%[:(]*}
    while [[ $head =~ \`([^\`]+)\` ]]; do
        name=${BASH_REMATCH[1]}
        head=${head#*"\`$name\`"}
        case $name in
        -*) continue ;;
        *_test)
            [ -x "$build/tests/$name" ] || complain "$doc names the test program $name, which the build has not"
            ;;
        *) is_test "$name" || complain "$doc names the test $name, which ctest does not list" ;;
        esac
        checked=$((checked + 1))
    done
done < <(grep '^- `' <<<"$sections")

# Cases named with their suite, and files.
# shellcheck disable=SC2016 # backticks of Markdown
while IFS= read -r name; do
    case $name in
    tests/* | examples/* | docs/* | cmake/* | fuzz/*)
        [ -e "$source/$name" ] || complain "$doc names $name, which is not in the sources"
        checked=$((checked + 1))
        ;;
    *.hpp | *.cpp | *.sh | *.md | *.pl | *.csv | *.awk | *.cmake | *.txt) ;;
    *.*)
        if [[ $name =~ ^[a-z_]+\.[a-z_]+$ ]]; then
            is_test "$name" || complain "$doc names the test case $name, which ctest does not list"
            checked=$((checked + 1))
        fi
        ;;
    esac
done < <(grep -o '`[^`]*`' <<<"$sections" | tr -d '`' | sort -u)

[ "$failures" -eq 0 ] || fail "$failures names in $doc are not in the build or the sources"
echo "ok: the $checked names in $doc's Tests and Other architectures are there"
