#!/usr/bin/env bash
# The checks of what is installed, each given what it guards against: it
# must pass on the real thing and fail, naming the fault, on each planted
# one. Each case is a function case_<name> below; CTest runs it as the test
# checkers_<name>, from the source tree's root.
#
#   checkers_test.sh man_page <configured page> <version> <release date>
#                                  tests/docs/check_man_page.sh
#   checkers_test.sh links <cmake> <build folder>   debian/tests/links
#   checkers_test.sh installed <factsgen binary>  debian/tests/installed
#   checkers_test.sh decoder <cmake> <build folder>   debian/tests/decoder
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
root=$(cd "$tests_dir/.." && pwd)

# expect <what> <status> <text> <command>...: the command, bounded, ends
# with that status, its standard error holding the text (when not empty);
# else the case is counted as failed.
expect() {
    local what=$1 expected=$2 wanted=$3 status=0
    shift 3
    bounded "$@" >"$dir/out" 2>"$dir/err" || status=$?
    if [ "$status" -ne "$expected" ]; then
        complain "$what: exit status $status, expected $expected: $(head -c 300 "$dir/err")"
    elif [ -n "$wanted" ] && ! grep -qF -- "$wanted" "$dir/err"; then
        complain "$what: standard error lacks '$wanted': $(head -c 300 "$dir/err")"
    fi
}

# The configured page passes; each row, a first line in place of its own,
# fails: the .TH line must be this release's, exactly. Then a page that
# groff warns about.
case_man_page() {
    local page=$1 version=$2 date=$3 check=$tests_dir/docs/check_man_page.sh
    local th=".TH FACTSGEN 1 \"$date\" \"factsgen $version\" \"User Commands\""
    need_program groff groff-base "the man page check"
    cp "$page" "$dir/factsgen.1"
    expect "the configured page" 0 "" bash "$check" "$dir/factsgen.1" "$version" "$date"
    local what line
    while IFS='|' read -r what line; do
        { printf '%s\n' "$line" && tail -n +2 "$page"; } >"$dir/factsgen.1"
        expect "$what" 1 "begins with '$line'" bash "$check" "$dir/factsgen.1" "$version" "$date"
    done <<EOF
each dot of the version another character|${th//factsgen $version/factsgen ${version//./x}}
a longer version|${th//factsgen $version/factsgen $version.1}
no version|${th//factsgen $version/factsgen}
another date|${th//$date/1999-01-01}
another title|${th//FACTSGEN/FACTS}
an argument more|$th "Extra"
not configured|.TH FACTSGEN 1 "@factsgen_release_date@" "factsgen @PROJECT_VERSION@" "User Commands"
EOF
    { cat "$page" && echo '.XX'; } >"$dir/factsgen.1"
    expect "an undefined macro" 1 "macro 'XX' not defined" bash "$check" "$dir/factsgen.1" "$version" "$date"
    [ "$failures" -eq 0 ] || fail "$failures of the man page check's cases failed"
}

# The pages as cmake --install puts them in place pass, gzipped as the
# package has them or not; a page without links, a link to a file not
# installed and a missing page fail.
case_links() {
    local cmake=$1 build=$2 links=$root/debian/tests/links doc=$dir/prefix/share/doc/factsgen
    bounded "$cmake" --install "$build" --prefix "$dir/prefix" >/dev/null ||
        fail "cmake --install $build failed"
    expect "the installed pages" 0 "" sh "$links" "$doc"
    cp -R "$doc" "$dir/gzipped"
    gzip "$dir/gzipped/README.md" "$dir/gzipped/prolog.md"
    expect "the installed pages, gzipped" 0 "" sh "$links" "$dir/gzipped"

    cp -R "$doc" "$dir/unlinked"
    sed 's/\](\([^)]*\))/]/g' "$doc/README.md" >"$dir/unlinked/README.md"
    expect "README.md without links" 1 "README.md: no link found" sh "$links" "$dir/unlinked"
    cp -R "$doc" "$dir/broken"
    echo 'See [the notes](notes.md).' >>"$dir/broken/prolog.md"
    expect "a link to a file not installed" 1 "links to notes.md" sh "$links" "$dir/broken"
    cp -R "$doc" "$dir/missing"
    rm "$dir/missing/prolog.md"
    expect "no prolog.md" 1 "holds no prolog.md" sh "$links" "$dir/missing"
    [ "$failures" -eq 0 ] || fail "$failures of the link check's cases failed"
}

# The installed test refuses what the package did not install: a factsgen
# first on PATH from a build tree, and one under /usr of another package.
case_installed() {
    local factsgen
    factsgen=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    cd "$root"
    PATH=$(dirname "$factsgen"):$PATH expect "the build tree's factsgen" 1 \
        "$factsgen ($(readlink -f "$factsgen")) is not installed: it lies outside /usr" \
        sh debian/tests/installed
    if [ -f /usr/bin/env ]; then
        mkdir "$dir/bin"
        ln -s /usr/bin/env "$dir/bin/factsgen"
        PATH=$dir/bin:$PATH expect "a file of another package" 1 \
            "(/usr/bin/env) is not a file of the package factsgen" sh debian/tests/installed
    fi
    [ "$failures" -eq 0 ] || fail "$failures of the installed test's cases failed"
}

# The decoder test refuses a decoder that SWI-Prolog finds outside the
# package: the pack of an install under another prefix, on XDG_DATA_DIRS.
case_decoder() {
    local cmake=$1 build=$2 prefix=$dir/prefix
    need_program swipl swi-prolog-nox "the decoder test's case"
    bounded "$cmake" --install "$build" --prefix "$prefix" >/dev/null ||
        fail "cmake --install $build failed"
    cd "$root"
    XDG_DATA_DIRS=$prefix/share expect "a pack under another prefix" 1 \
        "loaded $prefix/share/swi-prolog/pack/factsgen/prolog/print_facts.pl, which no package installed" \
        sh debian/tests/decoder
    [ "$failures" -eq 0 ] || fail "$failures of the decoder test's cases failed"
}

if [ $# -eq 0 ] || ! declare -F "case_$1" >/dev/null; then
    fail "no such case: ${1:-(none)}"
fi
case=$1
shift
"case_$case" "$@"
echo "ok: $test_name $case"
