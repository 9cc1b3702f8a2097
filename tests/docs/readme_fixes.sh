#!/usr/bin/env bash
# README's "When a line fails", run as it is written: its command that lists
# the failing lines and each of its fixes, on a file that holds every fault
# they are for, next to lines that have none.
#
#   readme_fixes.sh <README.md> <factsgen binary>
#
# - The listing prints factsgen's own message for exactly the bad lines, in
#   one run, and leaves the file and no copy behind; in sh and in bash.
# - Each fix alone changes exactly the lines with its fault.
# - All fixes in README's order and in the reverse order give the same file,
#   the one below, in which only the line whose number is out of range fails.
# In the C locale and, where it is installed, in C.UTF-8.
# FACTSGEN_EMULATOR (words split at blanks), set in a cross build, runs
# factsgen under an emulator.
set -euo pipefail

readme=$1
factsgen=$2

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The commands call factsgen by name, as a user who installed it does.
mkdir "$dir/bin"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${FACTSGEN_EMULATOR:-}" "$factsgen" >"$dir/bin/factsgen"
chmod +x "$dir/bin/factsgen"
export PATH="$dir/bin:$PATH"

# The fixtures, a line each: the faults it has (the fixes' names, below;
# value: a number out of range, which no fix mends), the line as a printf
# format, and the line once every fix has been applied (empty: the line
# stays). The last line of each has no line feed. The second starts with a
# data line behind a byte order mark.
# shellcheck disable=SC2034 # used through check_fixture's name reference
spreadsheet=(
    "bom header|\357\273\277a,b,c,d\r\n|%% a,b,c,d\r\n"
    "|%% readings of 2026-12-24\r\n|"
    "|3,0,1,2\r\n|"
    "crlf|\r\n|\n"
    "indent|  %% the second one\n|%% the second one\n"
    "| 1, 2 ,0,1\n|"
    "trailing|3,0,1,2   %% the first one\n|3,0,1,2\n"
    "blank|\t \t\n|\n"
    "semicolon|4;5;6;7\n|4,5,6,7\n"
    "|\n|"
    "blank| \n|\n"
    "semicolon trailing|8 ; 9;10 ;11 %% a; b\n|8 , 9,10 ,11\n"
    "blank| \r\n|\n"
    "|%% 50%% done; 3 of 4\n|"
    "|+3,-0,007,2\n|"
    "value|1,2,3,256\n|"
    "indent|\t%% after a tab\n|%% after a tab\n"
    "trailing|5,6,7,8 %% caf\351 in ISO 8859-1\n|5,6,7,8\n"
    "blank|\t\n|\n"
    "nolf|7,7,7,7|7,7,7,7\n"
)
# shellcheck disable=SC2034
semicolons=(
    "bom semicolon|\357\273\2774;5;6;7\r\n|4,5,6,7\r\n"
    "|%% 2;3\r\n|"
    "semicolon nolf|-0; +1 ;2;3|-0, +1 ,2,3\n"
)
# Which fault each fix of README is for, by the words of its bold title.
fault_of_title() {
    # shellcheck disable=SC2016 # backticks of Markdown
    case $1 in
    *"byte order mark"*) echo bom ;;
    *"header row"*) echo header ;;
    *"CR LF"*) echo crlf ;;
    *"blanks or tabs"*) echo blank ;;
    *'`;`'*) echo semicolon ;;
    *"first column"*) echo indent ;;
    *"comment after"*) echo trailing ;;
    *"line feed"*) echo nolf ;;
    *) fail "README has a fix for a fault this test does not know: $1" ;;
    esac
}

# The section, the listing (its first code block) and the fixes (the code
# line of each bullet, indented for the bullet).
section=$(sed -n '/^## When a line fails/,/^## /p' "$readme")
[ -n "$section" ] || fail "README has no section 'When a line fails'"
listing=$(printf '%s\n' "$section" | awk '/^    [^ ]/ { inside = 1 } inside && /^$/ { exit } inside { print substr($0, 5) }')
[ -n "$listing" ] || fail "README's 'When a line fails' shows no command that lists the failing lines"
titles=()
fixes=()
while IFS= read -r row; do
    case $row in
    "- **"*)
        title=${row#- \*\*}
        titles+=("${title%%\*\**}")
        ;;
    "      "[!\ ]*)
        [ ${#fixes[@]} -lt ${#titles[@]} ] || fail "README's fix '${row#      }' has no bullet of its own"
        fixes+=("${row#      }")
        ;;
    esac
done <<<"$section"
[ ${#fixes[@]} -eq ${#titles[@]} ] || fail "README has ${#titles[@]} faults but ${#fixes[@]} fixes"
for want in bom header crlf blank semicolon indent trailing nolf; do
    found=no
    for title in "${titles[@]}"; do
        [ "$(fault_of_title "$title")" != "$want" ] || found=yes
    done
    [ $found = yes ] || fail "README has no fix for the fault '$want'"
done

# apply <file> <index of the fix>...: runs those fixes, as README writes
# them, on a copy named readings.csv.
apply() {
    local file=$1 k
    shift
    mkdir -p "$dir/work"
    cp "$dir/original.csv" "$dir/work/readings.csv"
    for k in "$@"; do
        (cd "$dir/work" && sh -c "${fixes[k]}") || fail "'${fixes[k]}' exited with $?"
    done
    mv "$dir/work/readings.csv" "$file"
}

# run_listing <shell> <file>: the listing on a copy named readings.csv; what it
# printed goes to listing.txt.
run_listing() {
    local shell=$1 file=$2
    rm -rf "$dir/list"
    mkdir "$dir/list"
    cp "$file" "$dir/list/readings.csv"
    (cd "$dir/list" && timeout 60 "$shell" -c "$listing") >"$dir/listing.txt" 2>"$dir/listing.err" ||
        fail "the listing in $shell exited with $?: $(cat "$dir/listing.err")"
    [ ! -s "$dir/listing.err" ] || fail "the listing in $shell wrote on standard error: $(cat "$dir/listing.err")"
    cmp -s "$file" "$dir/list/readings.csv" || fail "the listing in $shell changed readings.csv"
    local left
    left=$(find "$dir/list" -mindepth 1 ! -name readings.csv -printf '%f ')
    [ -z "$left" ] || fail "the listing in $shell left ${left}behind"
}

# The numbers of the lines in which two files differ; both have the same
# number of lines, a last line without a line feed counted as one.
changed_lines() {
    rm -rf "$dir/split"
    mkdir "$dir/split"
    split -l 1 -a 4 -d "$1" "$dir/split/a."
    split -l 1 -a 4 -d "$2" "$dir/split/b."
    local a n=0
    for a in "$dir/split"/a.*; do
        n=$((n + 1))
        cmp -s "$a" "$dir/split/b.${a##*.}" || printf '%s ' "$n"
    done
}

locales=(C)
if locale -a 2>/dev/null | grep -qix 'c.utf-\?8'; then
    locales+=(C.UTF-8)
fi
# check_fixture <name of the array that holds it>
check_fixture() {
    local -n fixture=$1
    local i n faults line fixed k fault want got order
    : >"$dir/original.csv"
    : >"$dir/fixed.csv"
    : >"$dir/expected_listing.txt"
    : >"$dir/expected_after_fixes.txt"
    for i in "${!fixture[@]}"; do
        IFS='|' read -r faults line fixed <<<"${fixture[i]}"
        n=$((i + 1))
        # shellcheck disable=SC2059 # the fixture's lines are formats
        printf -- "$line" >>"$dir/original.csv"
        # shellcheck disable=SC2059
        printf -- "${fixed:-$line}" >>"$dir/fixed.csv"
        case $faults in
        value)
            echo "parse_line: token out of range (>255) found at line $n." >>"$dir/expected_listing.txt"
            echo "parse_line: token out of range (>255) found at line $n." >>"$dir/expected_after_fixes.txt"
            ;;
        ?*) echo "parse_line: parse error at line $n." >>"$dir/expected_listing.txt" ;;
        esac
    done

    for LC_ALL in "${locales[@]}"; do
        export LC_ALL
        for shell in sh bash; do
            run_listing "$shell" "$dir/original.csv"
            if ! cmp -s "$dir/listing.txt" "$dir/expected_listing.txt"; then
                diff "$dir/expected_listing.txt" "$dir/listing.txt" >&2 || true
                fail "$LC_ALL, $shell: the listing does not name exactly the bad lines (< expected, > listed)"
            fi
        done

        for k in "${!fixes[@]}"; do
            fault=$(fault_of_title "${titles[k]}")
            want=
            for i in "${!fixture[@]}"; do
                case " ${fixture[i]%%|*} " in *" $fault "*) want+="$((i + 1)) " ;; esac
            done
            apply "$dir/one.csv" "$k"
            got=$(changed_lines "$dir/original.csv" "$dir/one.csv")
            [ "$got" = "$want" ] ||
                fail "$LC_ALL: '${fixes[k]}' alone changed the lines ${got:-none}, those with its fault are $want"
        done

        forward=()
        for k in "${!fixes[@]}"; do forward+=("$k"); done
        reverse=()
        for ((k = ${#fixes[@]} - 1; k >= 0; k--)); do reverse+=("$k"); done
        apply "$dir/forward.csv" "${forward[@]}"
        apply "$dir/reverse.csv" "${reverse[@]}"
        for order in forward reverse; do
            if ! cmp -s "$dir/$order.csv" "$dir/fixed.csv"; then
                diff <(cat -A "$dir/fixed.csv") <(cat -A "$dir/$order.csv") >&2 || true
                fail "$LC_ALL: the fixes in $order order do not give the fixed file (< expected, > made)"
            fi
        done
        run_listing sh "$dir/forward.csv"
        cmp -s "$dir/listing.txt" "$dir/expected_after_fixes.txt" ||
            fail "$LC_ALL: after every fix the listing says: $(cat "$dir/listing.txt")"
    done
}

check_fixture spreadsheet
check_fixture semicolons
echo "ok: README's listing names the bad lines of the two files; its ${#fixes[@]} fixes each change only their lines and commute (${locales[*]})"
