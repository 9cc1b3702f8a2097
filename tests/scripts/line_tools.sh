#!/usr/bin/env bash
# The scripts shipped for failing lines, examples/fix-lines and
# examples/failing-lines, on real files. One case per run:
#
#   line_tools.sh <case> <examples folder> <factsgen binary>
#
# fix_lines: a table of files before and after fix-lines: every fault it
#   mends, each also behind a byte order mark, with CR LF, next to every
#   kind of good line and of fault left for a person, which stay as they
#   are; the files of the fixes that README gave before the script, which
#   give the same result. In C, C.UTF-8 and ISO-8859-1 (made with localedef
#   in the test's folder); a locale that cannot be had is named as skipped.
#   Then a symlink, the mode, odd names, and nothing left beside the file;
#   a wrong command line, a full standard output.
# failing_lines: the listing of a file of every fault, each line shown with
#   the steps that mend it; beside other files, in a folder with a blank,
#   under odd names; a wrong command line; a factsgen that numbers lines
#   another way, that ends without a message; stopped by HUP, INT, QUIT or
#   TERM, while factsgen runs or while the copy is made, and by a closed
#   pipe, it says nothing and leaves nothing.
# full_file_system: both scripts on a tmpfs too small for a copy stop with
#   status 2 and a message naming the file, and leave nothing; failing-lines
#   needs one copy only. As root only (a mount namespace).
# factsgen_errors: factsgen failing to open or read the copy (strace) stops
#   failing-lines with status 2 and a message naming the file, then
#   factsgen's.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"

test_name=$1
fix_lines=$(realpath -- "$2/fix-lines")
failing_lines=$(realpath -- "$2/failing-lines")
use_tool "$3"

# The scripts call factsgen by name, as for a user who installed it.
mkdir "$dir/bin"
tool_program "$dir/bin/factsgen"
export PATH="$dir/bin:$PATH"
unset FACTSGEN

bom='\357\273\277'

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

# expect_stopped <what> <status> <standard error> <message's beginning>
# <message's end>: the script stopped with one message and status 2.
expect_stopped() {
    local what=$1 status=$2 err=$3
    expect_status 2 "$status" "$what" "$err"
    if [ "$(wc -l <"$err")" -ne 1 ] || ! grep -q "^$4.*$5\$" "$err"; then
        fail "$what: standard error holds '$(head -c 300 "$err")', expected one message '$4...$5'"
    fi
}

case_fix_lines() {
    # Rows: what the file shows, the file before as a printf format, and
    # after fix-lines (empty: it stays as it is).
    local rows=(
        "mark|${bom}3,0,1,2\n|3,0,1,2\n"
        "header|a,b,c,d\r\n1,2,3,4\n|%% a,b,c,d\r\n1,2,3,4\n"
        "quoted header|\"time\",r,g,b\n|%% \"time\",r,g,b\n"
        "a letter below line 1|1,2,3,4\nx,1,2,3\n|"
        "carriage return|1,2,3,4\n\r\n5,6,7,8\n|1,2,3,4\n\n5,6,7,8\n"
        "blanks|\t \t\n \n \r\n|\n\n\n"
        "indented comments|  %% x\n\t%% y\n|%% x\n%% y\n"
        "comments after numbers|3,0,1,2   %% one\n5,6,7,8 %% caf\351\n|3,0,1,2\n5,6,7,8\n"
        "semicolons|4;5;6;7\n8 ; 9;10 ;11 %% a; b\n-0; +1 ;2;3\r\n|4,5,6,7\n8 , 9,10 ,11\n-0, +1 ,2,3\r\n"
        "quotes|\"1\",\"2\",\"3\",\"4\"\n\"1\";\"2\";3;\"4\"\r\n|1,2,3,4\n1,2,3,4\r\n"
        "tabs|1\t2\t3\t4\n1 \t2\t 3\t4\t\r\n|1,2,3,4\n1 ,2, 3,4\t\r\n"
        "a trailing comma|1,2,3,4,\n1, 2, 3, 4 , \r\n|1,2,3,4\n1, 2, 3, 4 \r\n"
        "no last line feed|1,2,3,4\n7,7,7,7|1,2,3,4\n7,7,7,7\n"
        "last blanks without a line feed|1,2,3,4\n\t \r|1,2,3,4\n"
        "for a person|1,2,3,256\n-1,0,0,0\n1,2,3\n1\t\t2\t3\n\"1,2\",3,4\n|"
        "good lines|%% c;d\r\n\n1, 2 ,0,1\n+3,-0,007,2\r\n1,\t2,3,4\t\n%% 50%% done\n|"
        "a last digit|1,2,3,4\n5|"
        "a last blank|1,2,3,4\n |"
        "a last carriage return|1,2,3,4\n\r|"
        "a last comment|1,2,3,4\n%% end|"
        "a last byte not UTF-8|1,2,3,4\n\351|"
        "a NUL second|1\000 %% x\n2\000;\n|"
        "an empty file||"
        # The files of the fixes README gave before.
        "spreadsheet|${bom}a,b,c,d\r\n%% readings of 2026-12-24\r\n3,0,1,2\r\n\r\n  %% the second one\n 1, 2 ,0,1\n3,0,1,2   %% the first one\n\t \t\n4;5;6;7\n\n \n8 ; 9;10 ;11 %% a; b\n \r\n%% 50%% done; 3 of 4\n+3,-0,007,2\n1,2,3,256\n\t%% after a tab\n5,6,7,8 %% caf\351 in ISO 8859-1\n\t\n7,7,7,7|%% a,b,c,d\r\n%% readings of 2026-12-24\r\n3,0,1,2\r\n\n%% the second one\n 1, 2 ,0,1\n3,0,1,2\n\n4,5,6,7\n\n\n8 , 9,10 ,11\n\n%% 50%% done; 3 of 4\n+3,-0,007,2\n1,2,3,256\n%% after a tab\n5,6,7,8\n\n7,7,7,7\n"
        "semicolons behind a mark|${bom}4;5;6;7\r\n%% 2;3\r\n-0; +1 ;2;3|4,5,6,7\r\n%% 2;3\r\n-0, +1 ,2,3\n"
        "a header and a last digit|\"time\",r,g,b\n1,2,3,4\n5|%% \"time\",r,g,b\n1,2,3,4\n5"
    )
    local locales=(C) skipped=
    if locale -a 2>/dev/null | grep -qix 'c.utf-\?8'; then
        locales+=(C.UTF-8)
    else
        skipped+=" C.UTF-8 (not installed)"
    fi
    if command -v localedef >/dev/null 2>&1 &&
        localedef -f ISO-8859-1 -i en_US "$dir/en_US.ISO-8859-1" >/dev/null 2>&1; then
        locales+=(en_US.ISO-8859-1)
    else
        skipped+=" ISO-8859-1 (localedef cannot make it)"
    fi
    export LOCPATH=$dir
    local row what before after variant k=0
    mkdir "$dir/fix"
    for LC_ALL in "${locales[@]}"; do
        export LC_ALL
        for row in "${rows[@]}"; do
            IFS='|' read -r what before after <<<"$row"
            for variant in plain mark; do
                if [ $variant = mark ]; then
                    # Behind a mark, line 1 comes out as without it.
                    case $before in "$bom"* | '') continue ;; esac
                    after=${after:-$before}
                    before=$bom$before
                fi
                k=$((k + 1))
                # shellcheck disable=SC2059 # the rows are formats
                printf -- "$before" >"$dir/fix/readings.csv"
                # shellcheck disable=SC2059
                printf -- "${after:-$before}" >"$dir/want.csv"
                check_fix "$what ($variant, $LC_ALL)" readings.csv "$before" "$after"
            done
        done
    done
    unset LC_ALL

    # A symlink: the file it points to is fixed, the link stays; the mode
    # is kept; names with blanks, a leading -, a line feed.
    local names=("readings.csv" "-n a b.csv" $'two\nlines.csv' "sub folder/readings.csv")
    local name
    for name in "${names[@]}"; do
        rm -rf "$dir/fix"
        mkdir -p "$dir/fix/$(dirname -- "$name")"
        printf '4;5;6;7\n' >"$dir/fix/$name"
        chmod 640 "$dir/fix/$name"
        printf '4,5,6,7\n' >"$dir/want.csv"
        check_fix "the name '$name'" "$name" changed changed
        [ "$(stat -c %a "$dir/fix/$name")" = 640 ] || fail "'$name': the mode is now $(stat -c %a "$dir/fix/$name")"
    done
    rm -rf "$dir/fix" "$dir/data"
    mkdir "$dir/fix" "$dir/data"
    printf '4;5;6;7\n' >"$dir/data/readings.csv"
    ln -s ../data/readings.csv "$dir/fix/link.csv"
    (cd "$dir/fix" && bounded "$fix_lines" link.csv) >/dev/null || fail "a symlink: fix-lines failed"
    [ -L "$dir/fix/link.csv" ] || fail "a symlink: the link is gone"
    expect_text "$dir/data/readings.csv" "4,5,6,7" "a symlink's target"
    expect_nothing_left "a symlink: fix-lines" "$dir/data" ./readings.csv

    # A wrong command line, a file that is not there.
    local wrong=("|Usage: fix-lines|" "a b|Usage: fix-lines|" "missing.csv|fix-lines: open: missing.csv: |not a regular file")
    local words begins ends status
    for row in "${wrong[@]}"; do
        IFS='|' read -r words begins ends <<<"$row"
        status=0
        # shellcheck disable=SC2086 # the row's arguments
        (cd "$dir/fix" && bounded "$fix_lines" $words) >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
        expect_stopped "fix-lines given '$words'" "$status" "$dir/err.txt" "$begins" "$ends"
    done
    # Its report to a full standard output: the file is mended all the same.
    local full=("readings.csv|mended, but cannot write what changed" "--dry-run readings.csv|cannot write the list")
    for row in "${full[@]}"; do
        IFS='|' read -r words ends <<<"$row"
        printf '4;5;6;7\n' >"$dir/fix/readings.csv"
        status=0
        # shellcheck disable=SC2086 # the row's arguments
        (cd "$dir/fix" && bounded "$fix_lines" $words) >/dev/full 2>"$dir/err.txt" || status=$?
        expect_stopped "fix-lines $words to /dev/full" "$status" "$dir/err.txt" "fix-lines: write: readings.csv: " "$ends"
    done
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: fix-lines on $k files (${locales[*]})${skipped:+; skipped:$skipped}, through a symlink, under odd names"
}

# check_fix <what> <name> <before> <after>: fix-lines on the file fix/<name>
# makes it want.csv, says what it changed (nothing when it stays), exits
# with 0 and leaves nothing else.
check_fix() {
    local what=$1 name=$2 status=0
    (cd "$dir/fix" && bounded "$fix_lines" "$name") >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    [ "$status" -eq 0 ] || {
        complain "$what: exit status $status: $(cat "$dir/err.txt")"
        return
    }
    if ! cmp -s "$dir/fix/$name" "$dir/want.csv"; then
        complain "$what: fix-lines made '$(cat -A "$dir/fix/$name")', expected '$(cat -A "$dir/want.csv")'"
    fi
    if [ -z "$4" ] && [ -s "$dir/out.txt" ]; then
        complain "$what: nothing to mend, but fix-lines says '$(cat "$dir/out.txt")'"
    elif [ -n "$4" ] && ! grep -q '^[a-z]*: [0-9]* lines\?$' "$dir/out.txt"; then
        complain "$what: fix-lines says '$(cat "$dir/out.txt")', not what it changed"
    fi
    expect_nothing_left "$what: fix-lines" "$dir/fix" "./$name"
}

case_failing_lines() {
    # Rows: the line as a printf format, the message it gets (parse: a parse
    # error; value: out of range; empty: none), the line as shown, the
    # fix-lines steps that mend it.
    local rows=(
        "${bom}a,b,c,d\r\n|parse|\\\\357\\\\273\\\\277a,b,c,d\\\\r\$|bom header"
        "%% readings\r\n|||"
        "3,0,1,2\r\n|||"
        "\r\n|parse|\\\\r\$|cr"
        "  %% the second one\n|parse|  % the second one\$|indent"
        "3,0,1,2   %% the first one\n|parse|3,0,1,2   % the first one\$|comment"
        "\t \t\n|parse|\\\\t \\\\t\$|blank"
        "4;5;6;7\n|parse|4;5;6;7\$|semicolons"
        "\"1\",\"2\",\"3\",\"4\"\n|parse|\"1\",\"2\",\"3\",\"4\"\$|quotes"
        "1\t2\t3\t4\n|parse|1\\\\t2\\\\t3\\\\t4\$|tabs"
        "1,2,3,4,\n|parse|1,2,3,4,\$|comma"
        "1,2,3,256\n|value|1,2,3,256\$|"
        "x,1,2,3\n|parse|x,1,2,3\$|"
        "\000,\351\n|parse|\\\\000,\\\\351\$|"
        "\n|||"
        "7,7,7,7|parse|7,7,7,7\$|newline"
    )
    local row line said shown mends n=0
    : >"$dir/original.csv"
    : >"$dir/expected.txt"
    for row in "${rows[@]}"; do
        IFS='|' read -r line said shown mends <<<"$row"
        n=$((n + 1))
        # shellcheck disable=SC2059 # the rows are formats
        printf -- "$line" >>"$dir/original.csv"
        case $said in
        parse) said=$(parse_error_at $n) ;;
        value) said=$(too_large_at $n) ;;
        *) continue ;;
        esac
        printf '%s %b%s\n' "$said" "$shown" "${mends:+  fix-lines: $mends}" >>"$dir/expected.txt"
    done
    # Where the data file is and what is beside it: its name, and a file of
    # the user's, as a name the script's copy might have taken.
    local placements=(
        "readings.csv|failing-lines.csv"
        "sub folder/readings.csv|"
        "-n a;b.csv|"
        $'two\nlines.csv|'
    )
    local name mine
    for LC_ALL in C C.UTF-8; do
        export LC_ALL
        for row in "${placements[@]}"; do
            IFS='|' read -r name mine <<<"$row"
            run_listing "$dir/original.csv" "$dir/expected.txt" "$name" "$mine"
        done
        # A byte that is not UTF-8, alone on the last line, is a blank line.
        printf '1,2,3,4\n\351' >"$dir/last.csv"
        run_listing "$dir/last.csv" /dev/null readings.csv
    done
    unset LC_ALL

    # A wrong command line, a file that is not there, a factsgen that numbers
    # lines another way, one that ends without a message about a line.
    printf '#!/bin/sh\necho "%s" >&2\nexit 255\n' "$(parse_error_at 2)" >"$dir/bin/same-line"
    printf '#!/bin/sh\necho "%s" >&2\nexit 255\n' "$(parse_error_at 999)" >"$dir/bin/past-the-end"
    chmod +x "$dir/bin/same-line" "$dir/bin/past-the-end"
    local wrong=(
        "factsgen||Usage: failing-lines FILE|"
        "factsgen|readings.csv other.csv|Usage: failing-lines FILE|"
        "factsgen|missing.csv|failing-lines: copy: missing.csv: |No such file or directory"
        "same-line|readings.csv|failing-lines: same-line: readings.csv: |named line 2 after line 2, of 16 lines"
        "past-the-end|readings.csv|failing-lines: past-the-end: readings.csv: |named line 999 after line 0, of 16 lines"
        "false|readings.csv|failing-lines: false: readings.csv: |exited with status 1 and no message about a line"
        "true|readings.csv|failing-lines: true: readings.csv: |exited with status 0 and no message about a line"
    )
    local program words begins ends status what
    for row in "${wrong[@]}"; do
        IFS='|' read -r program words begins ends <<<"$row"
        rm -rf "$dir/list"
        mkdir "$dir/list"
        cp "$dir/original.csv" "$dir/list/readings.csv"
        status=0
        # shellcheck disable=SC2086 # the row's arguments
        (cd "$dir/list" && FACTSGEN=$program bounded "$failing_lines" $words) >"$dir/listing.txt" 2>"$dir/listing.err" ||
            status=$?
        expect_stopped "failing-lines given '$words' ($program)" "$status" "$dir/listing.err" "$begins" "$ends"
        expect_nothing_left "failing-lines given '$words' ($program)" "$dir/list" ./readings.csv
    done

    # Stopped by a signal while factsgen runs, or while mktemp makes the
    # copy (the signal held back until the copy has its name), the script
    # ends by that signal, silently, and removes its copy. The program
    # stopped at waits at a gate until the signal has been sent, and then
    # runs.
    mkfifo "$dir/gate"
    mkdir "$dir/gated"
    local real
    for program in factsgen mktemp; do
        real=$(command -v "$program")
        # shellcheck disable=SC2016 # expanded by that script
        printf '#!/bin/sh\n: >"%s/started"\nread -r _ <"%s/gate"\nexec "%s" "$@"\n' "$dir" "$dir" "$real" \
            >"$dir/gated/$program"
        chmod +x "$dir/gated/$program"
    done
    # The script, its process id in the file pid, its standard error in
    # listing.err.
    # shellcheck disable=SC2016 # expanded by that shell
    local started=('sh' '-c' 'echo $$ >"$0/pid" && exec "$@" 2>"$0/listing.err"' "$dir" "$failing_lines")
    local signal listing
    for program in factsgen mktemp; do
        for signal in HUP INT QUIT TERM; do
            rm -rf "$dir/list" "$dir/started" "$dir/pid"
            mkdir "$dir/list"
            cp "$dir/original.csv" "$dir/list/readings.csv"
            if [ $program = factsgen ]; then
                (cd "$dir/list" && FACTSGEN=$dir/gated/factsgen bounded "${started[@]}" readings.csv)
            else
                (cd "$dir/list" && PATH=$dir/gated:$PATH bounded "${started[@]}" readings.csv)
            fi >/dev/null 2>&1 &
            listing=$!
            for _ in $(seq 600); do
                [ ! -e "$dir/started" ] || break
                sleep 0.1
            done
            what="$signal while $program runs"
            [ -e "$dir/started" ] || fail "$what: the script did not start $program"
            kill -s "$signal" "$(cat "$dir/pid")"
            # shellcheck disable=SC2016 # expanded by that shell
            bounded sh -c 'echo open >"$1"' _ "$dir/gate" || fail "$what: $program did not wait at its gate"
            status=0
            wait "$listing" || status=$?
            expect_status $((128 + $(kill -l "$signal"))) "$status" "$what: the script" "$dir/listing.err"
            [ ! -s "$dir/listing.err" ] || fail "$what: the script says $(cat "$dir/listing.err")"
            expect_nothing_left "$what: the script" "$dir/list" ./readings.csv
        done
    done
    # Its listing read by a command that stops at the first line.
    rm -rf "$dir/list"
    mkdir "$dir/list"
    printf 'a;b\n%.0s' $(seq 50) >"$dir/list/readings.csv"
    local statuses
    (
        set +e
        cd "$dir/list" && bounded "$failing_lines" readings.csv 2>"$dir/listing.err" | head -n 1 >/dev/null
        echo "${PIPESTATUS[*]}"
    ) >"$dir/statuses"
    statuses=$(cat "$dir/statuses")
    [ "$statuses" = "141 0" ] || fail "a closed pipe: the statuses are '$statuses', expected 141 and 0"
    [ ! -s "$dir/listing.err" ] || fail "a closed pipe: the script says $(cat "$dir/listing.err")"
    expect_nothing_left "a closed pipe: the script" "$dir/list" ./readings.csv
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: failing-lines shows each bad line and its steps, under odd names and in a folder with a blank (C, C.UTF-8), checks factsgen, and says nothing and leaves nothing on HUP, INT, QUIT, TERM (while factsgen runs or the copy is made) or a closed pipe"
}

# run_listing <file> <expected listing> <name> [<file of the user's>]:
# failing-lines on a copy of file under that name in a folder of its own, a
# file of the user's beside it.
run_listing() {
    local file=$1 want=$2 name=$3 mine=${4:-} status=0 expected=0
    rm -rf "$dir/list"
    mkdir -p "$dir/list/$(dirname -- "$name")"
    cp "$file" "$dir/list/$name"
    [ -z "$mine" ] || echo "the user's own" >"$dir/list/$mine"
    (cd "$dir/list" && bounded "$failing_lines" "$name") >"$dir/listing.txt" 2>"$dir/listing.err" || status=$?
    local what="failing-lines ($name${mine:+ beside $mine}, $LC_ALL)"
    [ ! -s "$want" ] || expected=1
    expect_status "$expected" "$status" "$what" "$dir/listing.err"
    [ ! -s "$dir/listing.err" ] || fail "$what wrote on standard error: $(cat "$dir/listing.err")"
    if ! cmp -s "$want" "$dir/listing.txt"; then
        diff "$want" "$dir/listing.txt" >&2 || true
        fail "$what does not show exactly the bad lines (< expected, > listed)"
    fi
    cmp -s "$file" "$dir/list/$name" || fail "$what changed $name"
    [ -z "$mine" ] || expect_text "$dir/list/$mine" "the user's own" "$what, $mine"
    expect_nothing_left "$what" "$dir/list" "./$name" ${mine:+"./$mine"}
}

case_full_file_system() {
    [ "$(id -u)" -eq 0 ] || skip "skipped: a full file system needs root, to mount a tmpfs of 1 MB"
    unshare --mount true 2>/dev/null || skip "skipped: unshare cannot make a mount namespace here"
    # Rows: the script, the free space left beside the data file as a share
    # of its size, the line that fills the file after its first two, and
    # how it ends: stopped with the operation named, or with its listing.
    # With every line mended, sed's message comes amid the steps' reports.
    local rows=(
        "failing-lines 1/2 5,6,7,8 copy"
        "failing-lines 3/2 5,6,7,8 listed"
        "fix-lines 1/2 5,6,7,8 write"
        "fix-lines 0 5;6;7;8 write"
    )
    # full_run <script> <share>: in a mount namespace of its own.
    # shellcheck disable=SC2317 # run by the namespace's bash
    full_run() {
        mkdir -p "$dir/full" && mount -t tmpfs -o size=1m tmpfs "$dir/full" && cd "$dir/full" || exit 3
        { printf '1,2,3,4\n4;5;6;7\n' && yes "$3" | head -n 40000; } >readings.csv
        cp readings.csv "$dir/original.csv"
        local size free
        size=$(stat -c %s readings.csv)
        free=$(($(stat -f -c '%a * %S' .)))
        head -c $((free - size * $2)) /dev/zero >filler
        bounded "$1" readings.csv >"$dir/full.out" 2>"$dir/full.err"
        echo $? >"$dir/full.status"
        cmp -s readings.csv "$dir/original.csv" || echo "changed readings.csv" >"$dir/full.changed"
        # What is left, but the filler, for the check after the namespace ends.
        rm filler
        cp -a . "$dir/full.tree"
    }
    export dir
    local row script share filling ends status what
    for row in "${rows[@]}"; do
        read -r script share filling ends <<<"$row"
        rm -rf "$dir"/full.*
        status=0
        unshare --mount --propagation private bash -c "$(declare -p limit; declare -f bounded full_run); full_run $(dirname "$fix_lines")/$script $share '$filling'" ||
            status=$?
        [ "$status" -ne 3 ] || skip "skipped: a tmpfs cannot be mounted in a mount namespace here"
        what="$script, free space of $share of the data file, then $filling"
        if [ "$ends" = listed ]; then
            expect_status 1 "$(cat "$dir/full.status")" "$what" "$dir/full.err"
            [ "$(wc -l <"$dir/full.out")" -eq 1 ] || fail "$what: the listing is '$(head -c 300 "$dir/full.out")'"
        else
            expect_stopped "$what" "$(cat "$dir/full.status")" "$dir/full.err" "$script: $ends: readings.csv: " \
                "No space left on device"
        fi
        [ ! -e "$dir/full.changed" ] || fail "$what: the script changed readings.csv"
        expect_nothing_left "$what: the script" "$dir/full.tree" ./readings.csv
    done
    echo "ok: on a full file system the scripts stop naming the file, leave nothing, and failing-lines needs one copy"
}

case_factsgen_errors() {
    needs_native "strace's path filter does not see through the emulator"
    need_strace
    # Rows: the call on the copy that fails, the fault, factsgen's message's
    # beginning and end.
    local rows=(
        "openat|EACCES|fopen: |: Permission denied"
        "read|EIO|getline: |: Input/output error"
    )
    cd "$dir"
    printf '1,2,3,4\nbad\n' >readings.csv
    cp readings.csv original.csv
    local row call fault begins ends status
    for row in "${rows[@]}"; do
        IFS='|' read -r call fault begins ends <<<"$row"
        # The factsgen the script runs: the copy it is given fails that call.
        tool_program "$dir/bin/injected" "$call" "$call:error=$fault:when=1"
        status=0
        FACTSGEN=$dir/bin/injected bounded "$failing_lines" "$dir/readings.csv" >out.txt 2>err.txt || status=$?
        expect_stopped "$call failing with $fault" "$status" err.txt \
            "failing-lines: $dir/bin/injected: $dir/readings.csv: $begins" "$ends"
        [ ! -s out.txt ] || fail "$call failing with $fault: the listing says $(cat out.txt)"
        cmp -s readings.csv original.csv || fail "$call failing with $fault: the script changed readings.csv"
        expect_nothing_left "$call failing with $fault: the script" . './bin/*' ./readings.csv ./original.csv \
            './*.txt' './en_US*'
    done
    echo "ok: factsgen's fopen: and getline: stop failing-lines with a message naming the file, then factsgen's"
}

declare -F "case_$test_name" >/dev/null || fail "no such case"
"case_$test_name"
