#!/usr/bin/env bash
# README's "When a line fails": the script it runs to list the failing lines,
# examples/failing-lines, and each of its fixes as written, on files that
# hold every fault the fixes are for, next to lines that have none. One case
# per run:
#
#   readme_fixes.sh <case> <README.md> <failing-lines> <factsgen binary>
#
# readme: README runs the script by its path. The script prints factsgen's
#   own message for exactly the bad lines and exits with 1 (0 and nothing
#   when every line is good), leaves the file as it was and nothing beside
#   it; run as a program and by bash; also beside a check.csv of the user's,
#   on a data file named check.csv, in another folder, under a name that
#   reads as an option. Given a wrong command line or a missing file, it
#   stops with the message and status 2; stopped by HUP, INT or TERM, it
#   too leaves nothing. Each fix alone changes exactly the lines with its
#   fault and mends those whose only fault it is (behind a byte order mark
#   too, where README says so); the fixes in README's order, in the reverse
#   order and with each one moved to the front (the line feed's fix last, as
#   README says) give the same file, in which only the lines whose numbers
#   are out of range fail. In the C locale and, where it is installed, in
#   C.UTF-8.
# full_file_system: on a tmpfs of 1 MB, a copy that cannot be made whole
#   and a rewrite of the copy that fails each stop the script with the
#   failing tool's message and status 2, leaving nothing. As root only
#   (a mount namespace); skipped, visibly, otherwise.
# factsgen_errors: factsgen failing to open or to read the copy (strace's
#   fault injection) stops the script with factsgen's message and status 2;
#   skipped, visibly, without strace.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"

test_name=$1
readme=$2
script=$(realpath -- "$3")
use_tool "$4"

# The script calls factsgen by name, as for a user who installed it.
mkdir "$dir/bin"
tool_program "$dir/bin/factsgen"
export PATH="$dir/bin:$PATH"
unset FACTSGEN

# The fixtures, a line each: the faults it has (the fixes' names, below;
# value: a number out of range, which no fix mends), the line as a printf
# format, and the line once every fix has been applied (empty: the line
# stays; "(gone)": nothing is left of it). The second starts with a data
# line behind a byte order mark.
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
semicolons=(
    "bom semicolon|\357\273\2774;5;6;7\r\n|4,5,6,7\r\n"
    "|%% 2;3\r\n|"
    "semicolon nolf|-0; +1 ;2;3|-0, +1 ,2,3\n"
)
# A header without a mark; a last line of one character without a line
# feed is a blank line, which no fix may make a data line.
last_character=(
    "header|\"time\",r,g,b\n|%% \"time\",r,g,b\n"
    "|1,2,3,4\n|"
    "|5|"
)
# A last line of blanks without a line feed: emptied, nothing is left of it,
# so the line feed's fix, run before, would leave an empty line.
last_blanks=(
    "|1,2,3,4\n|"
    "blank nolf|\t \r|(gone)"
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

# expect_nothing_left <what> <folder> <path kept>...: fails unless the folder
# holds no file but those kept (patterns of find's -path, from ./).
expect_nothing_left() {
    local what=$1 folder=$2 path left
    shift 2
    local keep=()
    for path in "$@"; do keep+=(! -path "$path"); done
    left=$(cd "$folder" && find . ! -type d "${keep[@]}" -printf '%P ')
    [ -z "$left" ] || fail "$what left ${left}behind"
}

# run_listing <how> <file> <expected listing> [<name> [<file of the user's>]]:
# the script on a copy of file under that name (readings.csv) in a folder of
# its own, run as a program or by the shell how names, and a file of the
# user's beside the data file; what it printed goes to listing.txt.
run_listing() {
    local how=$1 file=$2 want=$3 name=${4:-readings.csv} mine=${5:-}
    local run=("$script") status=0 expected=0
    [ "$how" = program ] || run=("$how" "$script")
    rm -rf "$dir/list"
    mkdir -p "$dir/list/$(dirname -- "$name")"
    cp "$file" "$dir/list/$name"
    [ -z "$mine" ] || echo "the user's own" >"$dir/list/$mine"
    (cd "$dir/list" && bounded "${run[@]}" "$name") >"$dir/listing.txt" 2>"$dir/listing.err" ||
        status=$?
    local what="the listing ($how, $name${mine:+ beside $mine})"
    [ ! -s "$want" ] || expected=1
    expect_status "$expected" "$status" "$what" "$dir/listing.err"
    [ ! -s "$dir/listing.err" ] || fail "$what wrote on standard error: $(cat "$dir/listing.err")"
    if ! cmp -s "$want" "$dir/listing.txt"; then
        diff "$want" "$dir/listing.txt" >&2 || true
        fail "$what does not name exactly the bad lines (< expected, > listed)"
    fi
    cmp -s "$file" "$dir/list/$name" || fail "$what changed $name"
    [ -z "$mine" ] || expect_text "$dir/list/$mine" "the user's own" "$what, $mine"
    expect_nothing_left "$what" "$dir/list" "./$name" ${mine:+"./$mine"}
}

# expect_stopped <what> <status> <standard error> <message's beginning>
# <message's end>: the script stopped with the failing step's message and
# status 2.
expect_stopped() {
    local what=$1 status=$2 err=$3
    expect_status 2 "$status" "$what" "$err"
    if [ "$(wc -l <"$err")" -ne 1 ] || ! grep -q "^$4.*$5\$" "$err"; then
        fail "$what: standard error holds '$(head -c 300 "$err")', expected one message '$4...$5'"
    fi
}

case $test_name in
readme) ;;
full_file_system)
    [ "$(id -u)" -eq 0 ] || skip "a full file system needs root, to mount a tmpfs of 1 MB"
    unshare --mount true 2>/dev/null || skip "unshare cannot make a mount namespace here"
    # Rows: the free space left beside the data file, as a share of its size,
    # and the tool that must fail: half, so that the copy cannot be made
    # whole; one and a half, so that the copy is made and its first rewrite
    # cannot be.
    rows=("1/2 cp" "3/2 sed")
    # full_run <share>: in a mount namespace of its own.
    # shellcheck disable=SC2317 # run by the namespace's bash
    full_run() {
        mkdir -p "$dir/full" && mount -t tmpfs -o size=1m tmpfs "$dir/full" && cd "$dir/full" || exit 3
        { printf '1,2,3,4\nbad\n' && yes 5,6,7,8 | head -n 40000; } >readings.csv
        cp readings.csv "$dir/original.csv"
        local size free
        size=$(stat -c %s readings.csv)
        free=$(($(stat -f -c '%a * %S' .)))
        head -c $((free - size * $1)) /dev/zero >filler
        bounded "$script" readings.csv >"$dir/full.out" 2>"$dir/full.err"
        echo $? >"$dir/full.status"
        cmp -s readings.csv "$dir/original.csv" || echo "changed readings.csv" >"$dir/full.changed"
        # What is left, but the filler, for the check after the namespace ends.
        rm filler
        cp -a . "$dir/full.tree"
    }
    export dir script
    for row in "${rows[@]}"; do
        read -r share failing <<<"$row"
        rm -rf "$dir"/full.*
        status=0
        unshare --mount --propagation private bash -c "$(declare -p limit; declare -f bounded full_run); full_run $share" ||
            status=$?
        [ "$status" -ne 3 ] || skip "a tmpfs cannot be mounted in a mount namespace here"
        what="free space of $share of the data file"
        expect_stopped "$what" "$(cat "$dir/full.status")" "$dir/full.err" "$failing: " "No space left on device"
        case $failing in
        cp) want="" ;;
        sed) want=$(parse_error_at 2) ;;
        esac
        [ "$(cat "$dir/full.out")" = "$want" ] || fail "$what: the listing says '$(head -c 300 "$dir/full.out")'"
        [ ! -e "$dir/full.changed" ] || fail "$what: the script changed readings.csv"
        expect_nothing_left "$what: the script" "$dir/full.tree" ./readings.csv
    done
    echo "ok: on a full file system the script stops with the message of ${rows[*]#* } and leaves nothing"
    exit 0
    ;;
factsgen_errors)
    needs_native "strace's path filter does not see through the emulator"
    need_strace
    # Rows: the call on the copy that fails, the fault, factsgen's message
    # and the reason it gives, for a path that the script chooses.
    rows=(
        "openat|EACCES|fopen|Permission denied"
        "read|EIO|getline|Input/output error"
    )
    # An absolute path, which strace's path filter takes as it is.
    cd "$dir"
    printf '1,2,3,4\nbad\n' >readings.csv
    cp readings.csv original.csv
    for row in "${rows[@]}"; do
        IFS='|' read -r call fault message reason <<<"$row"
        message=$(text "$message" %s "$reason")
        begins=${message%%"%s"*} ends=${message#*"%s"}
        # The factsgen the script runs: the copy it is given fails that call.
        tool_program "$dir/bin/injected" "$call" "$call:error=$fault:when=1"
        status=0
        FACTSGEN=$dir/bin/injected bounded "$script" "$dir/readings.csv" >out.txt 2>err.txt || status=$?
        expect_stopped "$call failing with $fault" "$status" err.txt "$begins" "$ends"
        [ ! -s out.txt ] || fail "$call failing with $fault: the listing says $(cat out.txt)"
        cmp -s readings.csv original.csv || fail "$call failing with $fault: the script changed readings.csv"
        expect_nothing_left "$call failing with $fault: the script" . './bin/*' ./readings.csv ./original.csv './*.txt'
    done
    echo "ok: factsgen's fopen: and getline: stop the script with factsgen's message"
    exit 0
    ;;
*) fail "no such case" ;;
esac

# The section, the listing (its first code block) and the fixes (the code
# line of each bullet, indented for the bullet).
section=$(sed -n '/^## When a line fails/,/^## /p' "$readme")
[ -n "$section" ] || fail "README has no section 'When a line fails'"
listing=$(printf '%s\n' "$section" | awk '/^    [^ ]/ { inside = 1 } inside && /^$/ { exit } inside { print substr($0, 5) }')
[ "$listing" = "examples/failing-lines readings.csv" ] ||
    fail "README's 'When a line fails' lists the failing lines with '$listing', not by the script's path"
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
last_fix=
for want in bom header crlf blank semicolon indent trailing nolf; do
    found=no
    for k in "${!titles[@]}"; do
        [ "$(fault_of_title "${titles[k]}")" != "$want" ] || found=$k
    done
    [ "$found" != no ] || fail "README has no fix for the fault '$want'"
    [ $want != nolf ] || last_fix=$found
done

# The orders the fixes are applied in, indexes separated by blanks: README's,
# the reverse, and each fix moved to the front; the line feed's fix last.
others=()
for k in "${!fixes[@]}"; do
    [ "$k" -eq "$last_fix" ] || others+=("$k")
done
orders=("${others[*]} $last_fix")
reverse=
for ((k = ${#others[@]} - 1; k >= 0; k--)); do reverse+="${others[k]} "; done
orders+=("$reverse$last_fix")
for k in "${others[@]:1}"; do
    rest=" ${others[*]} "
    orders+=("$k ${rest/ $k / }$last_fix")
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

# The numbers of the lines in which two files differ; both have the same
# number of lines, a last line without a line feed counted as one. The
# lines of the second stay in split/b.<number from 0000>.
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
# make_fixture <line>...: the file (original.csv), the file once fixed
# (fixed.csv), what the listing prints for each (expected_listing.txt,
# expected_after_fixes.txt).
make_fixture() {
    local fixture=("$@") i n faults line fixed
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
        [ "$fixed" = "(gone)" ] || printf -- "${fixed:-$line}" >>"$dir/fixed.csv"
        case $faults in
        value) too_large_at "$n" >>"$dir/expected_listing.txt" ;;
        ?*) parse_error_at "$n" >>"$dir/expected_listing.txt" ;;
        esac
        case " $faults " in
        *" value "*) too_large_at "$n" >>"$dir/expected_after_fixes.txt" ;;
        esac
    done
    rm -rf "$dir/fixed_lines"
    mkdir "$dir/fixed_lines"
    split -l 1 -a 4 -d "$dir/fixed.csv" "$dir/fixed_lines/"
}

# The fixes that README says mend line 1 behind a byte order mark, taking
# the mark off; the others leave it to the mark's own fix.
behind_mark=" header crlf blank indent "

# check_fixture <name> <line>...
check_fixture() {
    local name=$1 i k fault want got order mend line
    shift
    local fixture=("$@")
    make_fixture "$@"
    for LC_ALL in "${locales[@]}"; do
        export LC_ALL
        for how in program bash; do
            run_listing "$how" "$dir/original.csv" "$dir/expected_listing.txt"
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
                fail "$name, $LC_ALL: '${fixes[k]}' alone changed the lines ${got:-none}, those with its fault are ${want:-none}"
            # It mends the lines whose only fault it is.
            for i in "${!fixture[@]}"; do
                mend=${fixture[i]%%|*}
                case $behind_mark in *" $fault "*) mend=${mend#bom } ;; esac
                [ "$mend" = "$fault" ] || continue
                line=$(printf '%04d' "$i")
                [ -e "$dir/split/b.$line" ] || [ -e "$dir/fixed_lines/$line" ] || continue
                cmp -s "$dir/split/b.$line" "$dir/fixed_lines/$line" ||
                    fail "$name, $LC_ALL: '${fixes[k]}' alone made line $((i + 1)) '$(cat -A "$dir/split/b.$line")', not '$(cat -A "$dir/fixed_lines/$line")'"
            done
        done

        for order in "${orders[@]}"; do
            # shellcheck disable=SC2086 # the order's indexes
            apply "$dir/fixes.csv" $order
            if ! cmp -s "$dir/fixes.csv" "$dir/fixed.csv"; then
                diff <(cat -A "$dir/fixed.csv") <(cat -A "$dir/fixes.csv") >&2 || true
                fail "$name, $LC_ALL: the fixes in the order $order do not give the fixed file (< expected, > made)"
            fi
        done
        run_listing program "$dir/fixed.csv" "$dir/expected_after_fixes.txt"
    done
}

check_fixture spreadsheet "${spreadsheet[@]}"
check_fixture semicolons "${semicolons[@]}"
check_fixture last_character "${last_character[@]}"
check_fixture last_blanks "${last_blanks[@]}"
# A byte order mark before each other fault, on line 1: one file for each
# kind of line of the spreadsheet that has a fault, then a good line (the
# line without a line feed stays the last line).
kinds=" "
for row in "${spreadsheet[@]}"; do
    IFS='|' read -r faults line fixed <<<"$row"
    case $faults in '' | *bom*) continue ;; esac
    case $kinds in *" $faults "*) continue ;; esac
    kinds+="$faults "
    first="bom $faults|\357\273\277$line|${fixed:-$line}"
    case " $faults " in
    *" nolf "*) check_fixture "bom before $faults" "$first" ;;
    *) check_fixture "bom before $faults" "$first" "| 1, 2 ,0,1\n|" ;;
    esac
done

# Where the data file is and what is beside it: its name, and a file of the
# user's beside it, as a name the script's copy might have taken.
placements=(
    "readings.csv|check.csv"
    "check.csv|"
    "sub/readings.csv|sub/check.csv"
    "-n a;b.csv|"
)
make_fixture "${spreadsheet[@]}"
for row in "${placements[@]}"; do
    IFS='|' read -r name mine <<<"$row"
    run_listing program "$dir/original.csv" "$dir/expected_listing.txt" "$name" "$mine"
done

# A wrong command line and a data file that is not there: the message and
# status 2, nothing left. Rows: the arguments, the message's beginning and
# end.
wrong=(
    "|Usage: failing-lines FILE|"
    "readings.csv other.csv|Usage: failing-lines FILE|"
    "missing.csv|cp: |No such file or directory"
)
for row in "${wrong[@]}"; do
    IFS='|' read -r words begins ends <<<"$row"
    rm -rf "$dir/list"
    mkdir "$dir/list"
    status=0
    # shellcheck disable=SC2086 # the row's arguments
    (cd "$dir/list" && bounded "$script" $words) >"$dir/listing.txt" 2>"$dir/listing.err" || status=$?
    expect_stopped "the script given '$words'" "$status" "$dir/listing.err" "$begins" "$ends"
    [ ! -s "$dir/listing.txt" ] || fail "the script given '$words' listed $(cat "$dir/listing.txt")"
    expect_nothing_left "the script given '$words'" "$dir/list"
done

# Stopped by a signal while factsgen runs, the script ends with 128 and the
# signal's number and removes its copies. The factsgen it runs waits at a
# gate until the signal has been sent, and then runs.
mkfifo "$dir/gate"
# shellcheck disable=SC2016 # expanded by that script
printf '#!/bin/sh\necho $PPID >"%s/started"\nread -r _ <"%s/gate"\nexec factsgen "$@"\n' "$dir" "$dir" \
    >"$dir/bin/gated"
chmod +x "$dir/bin/gated"
for signal in HUP INT TERM; do
    rm -rf "$dir/list" "$dir/started"
    mkdir "$dir/list"
    cp "$dir/original.csv" "$dir/list/readings.csv"
    (cd "$dir/list" && FACTSGEN=$dir/bin/gated bounded "$script" readings.csv) >/dev/null 2>&1 &
    listing=$!
    for _ in $(seq 600); do
        [ ! -s "$dir/started" ] || break
        sleep 0.1
    done
    [ -s "$dir/started" ] || fail "$signal: the script did not start factsgen"
    kill -s "$signal" "$(cat "$dir/started")"
    # shellcheck disable=SC2016 # expanded by that shell
    bounded sh -c 'echo open >"$1"' _ "$dir/gate" || fail "$signal: factsgen did not wait at its gate"
    status=0
    wait "$listing" || status=$?
    expect_status $((128 + $(kill -l "$signal"))) "$status" "$signal: the script"
    cmp -s "$dir/original.csv" "$dir/list/readings.csv" || fail "$signal: the script changed readings.csv"
    expect_nothing_left "$signal: the script" "$dir/list" ./readings.csv
done

echo "ok: README runs the script, which names the bad lines of every file, beside other files and under other names, and leaves nothing when stopped; its ${#fixes[@]} fixes each change only their lines and commute (${locales[*]})"
