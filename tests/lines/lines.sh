#!/usr/bin/env bash
# factsgen-lines where a signal or a full file system ends its mend. One case
# per run:
#
#   lines.sh <case> <factsgen-lines binary>
#
# signals: HUP, INT, QUIT, PIPE or TERM sent (by strace) as the new file is
#   written, owned, synced, renamed, as the folder is synced, and at random
#   moments of a long mend: the file is as it was or wholly mended, nothing
#   else is left, and the process ends by that signal (strace tells it from
#   an exit with status 128 + n). Its list of changes read by a command that
#   stops early ends it by PIPE, silently.
# write_errors: a write, chmod, sync or rename of the mend failing (strace)
#   stops it with status 2 and "<operation>: <file>: <reason>", the file as
#   it was, nothing left; a failed sync of the folder after the rename names
#   the folder, the file mended. The mend stops at its first failed write,
#   and a failed write of the list of changes is reported.
# read_error: a read of the file failing (strace) stops the listing and the
#   mend with status 2 and "read: <file>: Input/output error", nothing left;
#   the part of a line read before it is no line.
# full_file_system: on a tmpfs without room for the mended copy, --fix stops
#   with status 2 and "write: <file>: No space left on device", the file as
#   it was, nothing left. As root only (a mount namespace).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"

test_name=$1
use_tool "$2"

# expect_nothing_left <what> <folder>: fails unless data.csv is all there is.
expect_nothing_left() {
    local left
    left=$(cd "$2" && find . ! -type d ! -path ./data.csv -printf '%P ')
    [ -z "$left" ] || complain "$1: left ${left}behind"
}

# The file before and after its mend.
make_data() {
    awk -v n="$1" 'BEGIN { printf "\"time\";\"r\";\"g\";\"b\";\r\n"; for (i = 0; i < n; i++) print "\"1\";\"2\";\"3\";\"4\";" }' >"$dir/before.csv"
    awk -v n="$1" 'BEGIN { printf "%% \"time\";\"r\";\"g\";\"b\";\r\n"; for (i = 0; i < n; i++) print "1,2,3,4" }' >"$dir/after.csv"
}

# expect_ending <what> <signal> <strace log> <allowed>: the run ended by the
# signal, the file is one of the allowed (before, after or either), and
# nothing else is left.
expect_ending() {
    local what=$1 signal=$2 log=$3 allowed=$4 now=none
    grep -q "^+++ killed by SIG$signal " "$log" || complain "$what: not ended by $signal: $(tail -n 1 "$log")"
    if cmp -s "$dir/run/data.csv" "$dir/before.csv"; then
        now=before
    elif cmp -s "$dir/run/data.csv" "$dir/after.csv"; then
        now=after
    fi
    case $allowed in
    either) [ "$now" != none ] || complain "$what: the file is neither as it was nor mended" ;;
    *) [ "$now" = "$allowed" ] || complain "$what: the file is $now, expected $allowed" ;;
    esac
    expect_nothing_left "$what" "$dir/run"
}

case_signals() {
    needs_native "strace would send the signal at the emulator's own calls"
    need_strace
    # Rows: the call at which the signal comes, the how many-th, and what
    # the file must then be.
    local rows=(
        "write 1 before"
        "fchown 1 before"
        "fsync 1 before"
        "rename 1 after"
        "fsync 2 after"
    )
    make_data 1000
    local row call when allowed signal status
    for row in "${rows[@]}"; do
        read -r call when allowed <<<"$row"
        for signal in HUP INT QUIT PIPE TERM; do
            rm -rf "$dir/run" && mkdir "$dir/run" && cp "$dir/before.csv" "$dir/run/data.csv"
            status=0
            (cd "$dir/run" && injecting --log "$dir/log" - "$call" \
                "$call:signal=$signal:when=$when" "${tool[@]}" --fix data.csv) \
                >/dev/null 2>"$dir/err" || status=$?
            expect_ending "$signal at $call $when" "$signal" "$dir/log" "$allowed"
        done
    done
    # At random moments of a long mend, from its start to its end.
    make_data 300000
    local pid k
    # A signal ignored from the start (nohup) stays ignored: the mend ends well.
    rm -rf "$dir/run" && mkdir "$dir/run" && cp "$dir/before.csv" "$dir/run/data.csv"
    (trap '' HUP && cd "$dir/run" && exec "${tool[@]}" --fix data.csv) >/dev/null 2>&1 &
    pid=$!
    sleep 0.05
    kill -s HUP "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ] || ! cmp -s "$dir/run/data.csv" "$dir/after.csv"; then
        complain "HUP ignored from the start: status $status, the file not mended"
    fi
    for k in $(seq 20); do
        signal=$(printf '%s\n' HUP INT QUIT PIPE TERM | shuf -n 1)
        rm -rf "$dir/run" && mkdir "$dir/run" && cp "$dir/before.csv" "$dir/run/data.csv"
        (cd "$dir/run" && exec "${tool[@]}" --fix data.csv) >/dev/null 2>&1 &
        pid=$!
        sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
        kill -s "$signal" "$pid" 2>/dev/null || true
        status=0
        { wait "$pid" || status=$?; } 2>/dev/null
        # The program exits with 0, 1 or 2 only: 128 + n is signal n.
        if [ "$status" -eq 0 ]; then
            cmp -s "$dir/run/data.csv" "$dir/after.csv" || complain "random $k: ended well, but not mended"
            expect_nothing_left "random $k" "$dir/run"
        else
            echo "+++ killed by SIG$(kill -l "$status") +++" >"$dir/log"
            expect_ending "$signal at random $k" "$signal" "$dir/log" either
        fi
    done
    # The changes listed to a command that stops at the first.
    local statuses
    (
        set +e
        cd "$dir/run" && cp "$dir/before.csv" data.csv
        awk 'BEGIN { for (i = 0; i < 2000; i++) print "x;1;2;3" }' >>data.csv
        bounded "${tool[@]}" --fix --dry-run data.csv 2>"$dir/err" | head -n 1 >/dev/null
        echo "${PIPESTATUS[*]}"
    ) >"$dir/statuses"
    statuses=$(cat "$dir/statuses")
    [ "$statuses" = "141 0" ] || complain "a closed pipe: the statuses are '$statuses', expected 141 and 0"
    [ ! -s "$dir/err" ] || complain "a closed pipe: it says $(cat "$dir/err")"
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: HUP, INT, QUIT, PIPE and TERM at every step of a mend and at random moments leave the file as it was or mended, and nothing else"
}

case_full_file_system() {
    [ "$(id -u)" -eq 0 ] || skip "skipped: a full file system needs root, to mount a tmpfs of 1 MB"
    unshare --mount true 2>/dev/null || skip "skipped: unshare cannot make a mount namespace here"
    # full_run: in a mount namespace of its own.
    # shellcheck disable=SC2317 # run by the namespace's bash
    full_run() {
        mkdir -p "$dir/full" && mount -t tmpfs -o size=1m tmpfs "$dir/full" && cd "$dir/full" || exit 3
        cp "$dir/before.csv" data.csv
        local size free
        size=$(stat -c %s data.csv)
        free=$(($(stat -f -c '%a * %S' .)))
        head -c $((free - size / 4)) /dev/zero >filler || true
        bounded "${tool[@]}" --fix data.csv >"$dir/full.out" 2>"$dir/full.err"
        echo $? >"$dir/full.status"
        rm filler
        cp -a . "$dir/full.tree"
    }
    export dir
    make_data 20000
    local status=0
    unshare --mount --propagation private bash -c "$(declare -p limit tool; declare -f bounded full_run); full_run" ||
        status=$?
    [ "$status" -ne 3 ] || skip "skipped: a tmpfs cannot be mounted in a mount namespace here"
    expect_status 2 "$(cat "$dir/full.status")" "--fix on a full file system" "$dir/full.err"
    expect_text "$dir/full.err" "factsgen-lines: write: data.csv: No space left on device" "its message"
    cmp -s "$dir/full.tree/data.csv" "$dir/before.csv" || fail "the file changed"
    expect_nothing_left "a full file system" "$dir/full.tree"
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: on a full file system the mend stops naming the file, which stays as it was, and leaves nothing"
}

case_read_error() {
    needs_native "strace's path filter does not see through the emulator"
    need_strace
    make_data 1000
    local mode status
    for mode in --fix --list; do
        rm -rf "$dir/run" && mkdir "$dir/run" && cp "$dir/before.csv" "$dir/run/data.csv"
        status=0
        # shellcheck disable=SC2046 # no word, or --fix
        injecting "$dir/run/data.csv" read read:error=EIO:when=1 "${tool[@]}" \
            $([ "$mode" = --list ] || echo "$mode") "$dir/run/data.csv" >/dev/null 2>"$dir/err" || status=$?
        expect_status 2 "$status" "a read error ($mode)" "$dir/err"
        expect_text "$dir/err" "factsgen-lines: read: $dir/run/data.csv: Input/output error" "a read error ($mode)"
        cmp -s "$dir/run/data.csv" "$dir/before.csv" || complain "a read error ($mode): the file changed"
        expect_nothing_left "a read error ($mode)" "$dir/run"
    done
    # A read failing in the middle of a line, the first read ending before
    # its line feed: the part read is no line, and the dry run names no
    # change in it.
    local block
    block=$(stat -c %o "$dir/run/data.csv")
    awk -v n="$((block - 9))" 'BEGIN { printf "%%%" n "s\n4;5;6;7\n4;5;6;7\n", "" }' >"$dir/run/data.csv"
    status=0
    injecting "$dir/run/data.csv" read read:error=EIO:when=2 "${tool[@]}" --fix --dry-run "$dir/run/data.csv" \
        >"$dir/out" 2>"$dir/err" || status=$?
    expect_status 2 "$status" "a read error in a line" "$dir/err"
    expect_text "$dir/err" "factsgen-lines: read: $dir/run/data.csv: Input/output error" "a read error in a line"
    [ ! -s "$dir/out" ] || complain "a read error in a line: a change listed: $(head -n 1 "$dir/out")"
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: a read error stops the listing and the mend with a message, the file as it was"
}

case_write_errors() {
    needs_native "strace would fail the emulator's own calls"
    need_strace
    # Rows: the call that fails and how, the operation and path named, and
    # what the file then is.
    local rows=(
        "write:when=1 ENOSPC write data.csv before"
        "fchmod EPERM chmod data.csv before"
        "fsync EIO fsync data.csv before"
        "rename EXDEV rename data.csv before"
        "fsync:when=2 EIO fsync $dir/run after"
    )
    make_data 1000
    local row call error operation path allowed status reason
    for row in "${rows[@]}"; do
        read -r call error operation path allowed <<<"$row"
        rm -rf "$dir/run" && mkdir "$dir/run" && cp "$dir/before.csv" "$dir/run/data.csv"
        status=0
        (cd "$dir/run" && injecting - "${call%%:*}" \
            "${call%%:*}:error=$error${call#"${call%%:*}"}" "${tool[@]}" --fix data.csv) \
            >/dev/null 2>"$dir/err" || status=$?
        expect_status 2 "$status" "$call failing with $error" "$dir/err"
        reason=$(sed -n 's/^factsgen-lines: [a-z]*: [^:]*: //p' "$dir/err")
        expect_text "$dir/err" "factsgen-lines: $operation: $path: $reason" "$call failing with $error"
        [ -n "$reason" ] || complain "$call failing with $error: no reason"
        if [ "$allowed" = before ]; then
            cmp -s "$dir/run/data.csv" "$dir/before.csv" || complain "$call failing with $error: the file changed"
        else
            cmp -s "$dir/run/data.csv" "$dir/after.csv" || complain "$call failing with $error: the file is not mended"
        fi
        expect_nothing_left "$call failing with $error" "$dir/run"
    done
    # A write of the list of changes failing once, the later ones written: a
    # part of the list is lost, and the run says so.
    awk 'BEGIN { for (i = 0; i < 1000; i++) print "4;5;6;7" }' >"$dir/run/data.csv"
    status=0
    # shellcheck disable=SC2094 # the path traced is the one written
    injecting "$dir/out" write write:error=EIO:when=1 "${tool[@]}" --fix --dry-run "$dir/run/data.csv" \
        >"$dir/out" 2>"$dir/err" || status=$?
    expect_status 2 "$status" "a write of standard output failing" "$dir/err"
    expect_text "$dir/err" "factsgen-lines: write: standard output: Input/output error" "a write of standard output failing"
    # The mend stops at its first failed write: a facts base past the first
    # block of comments is never read.
    awk 'BEGIN { for (i = 0; i < 1000; i++) print "% a comment"; print "lit(0,0,0,0)." }' >"$dir/run/data.csv"
    cp "$dir/run/data.csv" "$dir/before.csv"
    status=0
    (cd "$dir/run" && injecting - write write:error=ENOSPC:when=1 \
        "${tool[@]}" --fix data.csv) >/dev/null 2>"$dir/err" || status=$?
    expect_status 2 "$status" "a write failing before a facts base" "$dir/err"
    expect_text "$dir/err" "factsgen-lines: write: data.csv: No space left on device" "a write failing before a facts base"
    cmp -s "$dir/run/data.csv" "$dir/before.csv" || complain "a write failing before a facts base: the file changed"
    expect_nothing_left "a write failing before a facts base" "$dir/run"
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: a failed write, chmod, sync or rename stops the mend with a message naming the file, which stays as it was"
}

# opens: the file, the new file or its folder failing to open, a chmod
#   failing (strace): each named with the reason of that very failure; a
#   folder whose sync is not supported (EINVAL) still mended; a signal as
#   the new file is created leaves nothing; the mended text all written
#   before it is synced.
case_opens() {
    needs_native "strace would fail the emulator's own calls"
    need_strace
    make_data 1000
    local run
    mkdir "$dir/run" && run=$(realpath "$dir/run")
    # The how many-th openat creates the new file.
    cp "$dir/before.csv" "$run/data.csv"
    (cd "$run" && injecting --log "$dir/log" - openat,write,fsync,close - "${tool[@]}" --fix data.csv) >/dev/null
    local create_at new_fd
    create_at=$(awk '/^openat\(/ { n++ } /\.factsgen-lines\./ { print n; exit }' "$dir/log")
    new_fd=$(sed -n 's/^openat(.*\.factsgen-lines\..*) = \([0-9]*\)$/\1/p' "$dir/log")
    if [ -z "$create_at" ] || [ -z "$new_fd" ]; then
        fail "the new file's openat not found in $(head -c 300 "$dir/log")"
    fi
    # Until it is closed: the descriptor may then name another file.
    awk -v fd="$new_fd" '$0 ~ "^fsync\\(" fd "\\)" { synced = 1 } synced && $0 ~ "^write\\(" fd "," { bad = 1 }
        $0 ~ "^close\\(" fd "\\)" { exit } END { exit bad }' "$dir/log" ||
        complain "the new file written after its sync"
    # Rows: the path whose calls fail (- any), the call and how, the
    # operation and path named (- none: the mend succeeds), what the file
    # then is, the reason.
    local rows=(
        "$run/data.csv openat:error=EACCES:when=1 open $run/data.csv before Permission denied"
        "- openat:error=EACCES:when=$create_at create $run before Permission denied"
        "$run openat:error=EACCES:when=1 fsync $run after Permission denied"
        "- fchmod:error=EPERM chmod $run/data.csv before Operation not permitted"
        "- fsync:error=EINVAL:when=2 - - after"
    )
    local row traced call operation path allowed reason status
    for row in "${rows[@]}"; do
        read -r traced call operation path allowed reason <<<"$row"
        cp "$dir/before.csv" "$run/data.csv"
        status=0
        (cd "$run" && injecting "$traced" "${call%%:*}" "$call" "${tool[@]}" --fix "$run/data.csv") >/dev/null 2>"$dir/err" || status=$?
        if [ "$operation" = - ]; then
            expect_status 0 "$status" "$call" "$dir/err"
        else
            expect_status 2 "$status" "$call" "$dir/err"
            expect_text "$dir/err" "factsgen-lines: $operation: $path: $reason" "$call"
        fi
        cmp -s "$run/data.csv" "$dir/$allowed.csv" || complain "$call: the file is not as $allowed"
        expect_nothing_left "$call" "$run"
    done
    local signal
    for signal in HUP INT QUIT PIPE TERM; do
        cp "$dir/before.csv" "$run/data.csv"
        (cd "$run" && injecting --log "$dir/log" - openat \
            "openat:signal=$signal:when=$create_at" "${tool[@]}" --fix data.csv) \
            >/dev/null 2>"$dir/err" || true
        expect_ending "$signal as the new file is created" "$signal" "$dir/log" before
    done
    [ "$failures" -eq 0 ] || exit 1
    echo "ok: failed opens and chmod name their own reason, the file as it was; a signal as the new file is made leaves nothing"
}

declare -F "case_$test_name" >/dev/null || fail "no such case"
"case_$test_name"
