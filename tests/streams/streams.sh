#!/usr/bin/env bash
# factsgen where its streams are not plain files, or fail. Each case is a
# function case_<name> below, which says what it checks; CTest runs it as the
# test streams_<name>.
#
#   streams.sh <case> <factsgen binary>
#   streams.sh --list        the names of the cases, one a line
#
# A case skips, saying why, where it needs a tool, root or a native run that
# is not at hand.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"

fact_1234='lit(s(0),s(s(0)),s(s(s(0))),s(s(s(s(0))))).'
fact_5678='lit(s(s(s(s(s(0))))),s(s(s(s(s(s(0)))))),s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(s(0))))))))).'

# lines data lines of random values 0..255, about 1.5 KB of facts each.
make_input() {
    awk -v n="$1" -f "$tests_dir/data/lines.awk"
}

# The open waits for a reader; one that comes late receives the whole facts
# base, a small one that fits in the pipe as well as one that does not.
case_fifo_late_reader() {
    for lines in 1 3000; do
        make_input "$lines" >in.csv
        run_tool in.csv expected.pl >/dev/null
        rm -f fifo && mkfifo fifo
        run_tool in.csv fifo >run.out 2>run.err &
        local writer=$!
        sleep 0.5
        bounded cat fifo >got.pl || fail "$lines lines: the reader got no end of file"
        local status=0
        wait "$writer" || status=$?
        expect_status 0 "$status" "$lines lines"
        cmp -s got.pl expected.pl || fail "$lines lines: the reader did not get the whole facts base"
        expect_text run.out "$banner"$'\n'"$success" "$lines lines, standard output"
        [ ! -s run.err ] || fail "$lines lines: $(cat run.err)"
    done
}

# A reader that stops early, on a FIFO and on a pipe as standard output: the
# run ends with the failed write, never with success and never hanging.
case_reader_quits_early() {
    make_input 3000 >in.csv
    mkfifo fifo
    bounded head -c 1000 fifo >/dev/null &
    local reader=$!
    local status=0
    run_tool in.csv fifo >run.out 2>run.err || status=$?
    wait "$reader" || true
    expect_status 255 "$status" "FIFO"
    expect_text run.err "$(text fwrite fifo "Broken pipe")" "FIFO, standard error"
    expect_text run.out "$banner" "FIFO, standard output"

    {
        status=0
        run_tool in.csv /dev/stdout 2>run.err || status=$?
        echo "$status" >status
    } | head -c 1000 >/dev/null
    expect_status 255 "$(cat status)" "pipe"
    expect_text run.err "$(text fwrite /dev/stdout "Broken pipe")" "pipe, standard error"
}

# A pipe as standard output may also be the output: the facts reach it when
# the facts base is closed, the banner and the closing message at the end.
case_standard_output_pipe() {
    make_input 3 >in.csv
    run_tool in.csv expected.pl >/dev/null
    {
        local status=0
        run_tool in.csv /dev/stdout 2>run.err || status=$?
        echo "$status" >status
    } | cat >got
    expect_status 0 "$(cat status)" "pipe"
    { cat expected.pl && printf '%s\n' "$banner" "$success"; } | cmp -s got - ||
        fail "the pipe got '$(head -c 300 got)'"
    [ ! -s run.err ] || fail "$(cat run.err)"
}

# Started with standard streams closed, factsgen's files must not take their
# descriptors: the diagnostic for the bad line, or the banner, would land in
# the facts base.
case_closed_standard_streams() {
    printf '1,2,3,4\n5,6,7,8\nbad\n' >in.csv
    local status=0
    run_tool in.csv out.pl >&- 2>&- || status=$?
    expect_status 255 "$status" "standard output and error closed"
    expect_text out.pl "$fact_1234"$'\n'"$fact_5678" "standard output and error closed"
    rm out.pl
    status=0
    run_tool in.csv out.pl <&- >&- 2>&- || status=$?
    expect_status 255 "$status" "all three closed"
    expect_text out.pl "$fact_1234"$'\n'"$fact_5678" "all three closed"
}

# Where /dev/null cannot be opened in place of a closed standard stream
# (strace fails the open), the run must end before it opens a file: the input
# and the output would take the closed descriptors, and the message for the
# bad line would land in the facts base. Where standard error is open, the
# run says why it ends. Rows: the streams closed, what standard error gets.
case_null_device_unavailable() {
    need_strace
    printf '1,2,3,4\nbad\n' >in.csv
    # Standard output closed alone is a row of the binary's cases
    # (null_device_unopenable in tests/factsgen_cases.cpp).
    local rows=(
        '>&- 2>&-' ''
        '<&-' "$(text null_device 'Too many open files')"
    )
    local i status
    for ((i = 0; i < ${#rows[@]}; i += 2)); do
        local closed=${rows[i]} message=${rows[i + 1]}
        status=0
        # shellcheck disable=SC2016 # expanded by the inner shell
        injecting /dev/null openat openat:error=EMFILE:when=1 \
            bash -c 'exec "$@" in.csv out.pl '"$closed" factsgen "${tool[@]}" \
            2>run.err || status=$?
        expect_status 255 "$status" "$closed, /dev/null not opened"
        if [ -n "$message" ]; then
            expect_text run.err "$message" "$closed, standard error"
        else
            [ ! -s run.err ] || fail "$closed: standard error got '$(head -c 300 run.err)'"
        fi
        [ ! -e out.pl ] || fail "$closed: the output was opened; it holds '$(head -c 300 out.pl)'"
    done
}

# An existing file that may be written but not read.
case_unreadable_output() {
    printf '1,2,3,4\n' >in.csv
    echo 'old' >out.pl
    chmod 0200 out.pl
    # root reads any file, unless it gives up the capabilities for that.
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null 2>&1 || skip "setpriv not found: install util-linux to run this case as root"
        as_user=(setpriv '--bounding-set=-dac_override,-dac_read_search')
        if "${as_user[@]}" cat out.pl >/dev/null 2>&1; then
            skip "setpriv cannot drop root's right to read any file here"
        fi
    fi
    local status=0
    bounded "${as_user[@]}" "${tool[@]}" in.csv out.pl >/dev/null 2>run.err || status=$?
    chmod 0600 out.pl
    expect_status 0 "$status" "$(cat run.err)"
    expect_text out.pl "$fact_1234" "the output"
}

# strace fails the second read of the input file: its first read, of a full
# 64 KB input buffer, ends inside line 2. The cut line must not be handled as
# a line; the facts before it must reach the output first. Rows: the input,
# the output, the message.
case_read_error_mid_line() {
    need_strace
    local padding
    padding=$(head -c 70000 /dev/zero | tr '\0' ' ')
    local cut_data="1,2,3,4"$'\n'"${padding}5,6,7,8"$'\n'
    local cut_comment="1,2,3,4"$'\n'"%${padding// /c}"$'\n'"5,6,7,8"$'\n'
    local read_error
    read_error=$(text getline "$dir/in.csv" "Input/output error")
    local rows=(
        "$cut_data" out.pl "$read_error"
        "$cut_comment" out.pl "$read_error"
        "$cut_data" /dev/full "$(text fwrite /dev/full "No space left on device")"
    )
    local i status
    for ((i = 0; i < ${#rows[@]}; i += 3)); do
        local output=${rows[i + 1]} message=${rows[i + 2]} what="row $((i / 3))"
        printf '%s' "${rows[i]}" >in.csv
        rm -f out.pl
        status=0
        injecting "$dir/in.csv" read read:error=EIO:when=2 "${tool[@]}" "$dir/in.csv" "$output" \
            >/dev/null 2>run.err || status=$?
        expect_status 255 "$status" "$what"
        expect_text run.err "$message" "$what, standard error"
        if [ "$output" = out.pl ]; then
            expect_text out.pl "$fact_1234" "$what, the output"
        fi
    done
}

# strace fails the second write of the facts base and lets the later ones
# through. The run must stop at the failed write, with its message: a run
# that went on would close a facts base with a hole in it as if nothing had
# happened, since the close does not see the error of an earlier write.
case_write_error_mid_output() {
    need_strace
    make_input 3000 >in.csv
    run_tool in.csv expected.pl >/dev/null
    local status=0
    injecting "$dir/out.pl" write write:error=EIO:when=2 "${tool[@]}" in.csv out.pl >run.out 2>run.err ||
        status=$?
    expect_status 255 "$status" "write error"
    expect_text run.err "$(text fwrite out.pl "Input/output error")" "standard error"
    expect_text run.out "$banner" "standard output"
    local size
    size=$(wc -c <out.pl)
    if ! { [ "$size" -gt 0 ] && [ "$size" -lt "$(wc -c <expected.pl)" ] &&
        cmp -s -n "$size" out.pl expected.pl; }; then
        fail "the output ($size bytes) is not the beginning of the facts base"
    fi
}

# Endless input into a full device: the first failed write stops the run at
# once, instead of translating into the void for ever.
case_endless_input_into_full_device() {
    yes 1,2,3,4 | {
        local status=0
        run_tool /dev/stdin /dev/full >run.out 2>run.err || status=$?
        echo "$status" >status
    } || true
    expect_status 255 "$(cat status)" "endless input"
    expect_text run.err "$(text fwrite /dev/full "No space left on device")" "standard error"
    expect_text run.out "$banner" "standard output"
}

# A FIFO or a pipe as both input and output: factsgen would hold the write end
# of its own input and wait for ever. It is refused before the output is
# opened: with nothing else holding the FIFO, at once, before the open of the
# input waits for a writer. Then the case holds the FIFO open for reading and
# writing, with a line in it, so that opening it to read does not wait.
case_same_fifo_or_pipe() {
    mkfifo fifo
    local status=0
    run_tool fifo fifo >run.out 2>run.err || status=$?
    expect_status 255 "$status" "fifo as both, no writer"
    expect_text run.err "$(text same_file fifo)" "fifo as both, no writer"
    expect_text run.out "$banner" "fifo as both, no writer"
    exec 3<>fifo
    printf '1,2,3,4\n' >&3
    local input output
    for input in fifo /dev/stdin; do
        for output in fifo /dev/stdin; do
            status=0
            if [ "$input" = /dev/stdin ] && [ "$output" = /dev/stdin ]; then
                printf '1,2,3,4\n' | run_tool "$input" "$output" >run.out 2>run.err || status=$?
            else
                run_tool "$input" "$output" <fifo >run.out 2>run.err 3>&- || status=$?
            fi
            expect_status 255 "$status" "$input as input, $output as output"
            expect_text run.err "$(text same_file "$output")" \
                "$input as input, $output as output"
            expect_text run.out "$banner" "$input as input, $output as output"
        done
    done
    exec 3>&-
}

# A terminal as both input and output is shared without harm: typed lines
# become facts, and Ctrl-D ends the input. script gives the run a terminal of
# its own and types into it.
case_terminal_as_both() {
    command -v script >/dev/null 2>&1 || skip "script not found: install bsdutils to run this case"
    script -qec true /dev/null >/dev/null 2>&1 </dev/null || skip "script cannot open a terminal here"
    local status=0
    printf '1,2,3,4\n\004' |
        bounded script -qec "$(printf '%q ' "${tool[@]}") /dev/tty /dev/tty" /dev/null |
        tr -d '\r' >got || status=$?
    expect_status 0 "$status" "$(cat got)"
    grep -qx "$fact_1234" got || fail "the terminal got no fact: '$(cat got)'"
    [ "$(tail -n 1 got)" = "$success" ] || fail "the terminal got no closing message: '$(cat got)'"
}

# A loop device on a file of this folder stands in for a disk: sets
# loop_device, with saved.img a copy of its data, link a symlink to it and
# node a second device node of it, as a second /dev would have. It is
# detached on exit.
detach_loop_device() {
    losetup --detach "$loop_device"
}
make_loop_device() {
    [ "$(id -u)" -eq 0 ] || skip "not root: setting up a loop device needs root"
    command -v losetup >/dev/null 2>&1 || skip "losetup not found: install util-linux to run this case"
    yes 1,2,3,4 | head -c 65536 >disk.img || true
    cp disk.img saved.img
    loop_device=$(losetup --find --show disk.img 2>/dev/null) ||
        skip "losetup cannot set up a loop device here"
    on_exit detach_loop_device
    ln -s "$loop_device" link
    mknod node b "$(stat -c '%t' "$loop_device" | sed 's/^/0x/')" \
        "$(stat -c '%T' "$loop_device" | sed 's/^/0x/')" ||
        skip "mknod cannot make a device node in $dir"
}

# One block device as both input and output, under the same or another name:
# it would be overwritten with facts and then read back. It is refused before
# anything is written, and the device keeps its data.
case_same_block_device() {
    make_loop_device
    local input output status
    for input in "$loop_device" node; do
        for output in "$loop_device" link node; do
            [ "$input" != node ] || [ "$output" = "$loop_device" ] || continue
            status=0
            run_tool "$input" "$output" >run.out 2>run.err || status=$?
            expect_status 255 "$status" "$input as input, $output as output"
            expect_text run.err "$(text same_file "$output")" \
                "$input as input, $output as output"
            expect_text run.out "$banner" "$input as input, $output as output"
            cmp -s "$loop_device" saved.img || fail "$input as input, $output as output: the device was written"
        done
    done
}

# Standard output or standard error on the block device that is the output,
# under the same or another name: the facts would be written over by the
# banner, or the message over the facts. The run is refused, and the device
# holds what the stream wrote over its old data, nothing else. Rows: the
# output, where the stream goes.
case_standard_stream_on_block_device() {
    make_loop_device
    printf '1,2,3,4\n' >in.csv
    local rows=("$loop_device" "$loop_device" "$loop_device" node link node)
    local i stream output target status
    for stream in 1 2; do
        for ((i = 0; i < ${#rows[@]}; i += 2)); do
            output=${rows[i]} target=${rows[i + 1]}
            local what="output $output, standard stream $stream on $target"
            status=0
            if [ "$stream" -eq 1 ]; then
                run_tool in.csv "$output" >"$target" 2>run.err || status=$?
                expect_status 255 "$status" "$what"
                expect_text run.err "$(text same_as_stdout "$output")" "$what"
                printf '%s\n' "$banner" >written
            else
                run_tool in.csv "$output" 2>"$target" >run.out || status=$?
                expect_status 255 "$status" "$what"
                expect_text run.out "$banner" "$what"
                text same_as_stderr "$output" >written
            fi
            { cat written && tail -c +"$(($(wc -c <written) + 1))" saved.img; } | cmp -s "$loop_device" - ||
                fail "$what: the device holds '$(head -c 300 "$loop_device")'"
            cat saved.img >"$loop_device"
        done
    done
}

# Two files on two file systems may have the same inode number, and are not
# the same file: the run must go ahead. Two fresh tmpfs mounts, in a mount
# namespace of the case's own, number their first files alike.
case_same_inode_other_file_system() {
    command -v unshare >/dev/null 2>&1 || skip "unshare not found: install util-linux to run this case"
    local namespace
    if unshare --mount true 2>/dev/null; then
        namespace=(unshare --mount)
    elif unshare --user --map-root-user --mount true 2>/dev/null; then
        namespace=(unshare --user --map-root-user --mount)
    else
        skip "unshare cannot make a mount namespace here (it needs root or user namespaces)"
    fi
    mkdir a b
    local status=0
    # shellcheck disable=SC2016 # expanded by the shell inside the namespace
    "${namespace[@]}" bash -c '
        mount -t tmpfs tmpfs a && mount -t tmpfs tmpfs b || exit 3
        printf "1,2,3,4\n" >a/in.csv
        : >b/out.pl
        stat -c %i a/in.csv b/out.pl >inodes
        status=0
        timeout "$1" "${@:2}" a/in.csv b/out.pl >run.out 2>run.err || status=$?
        echo "$status" >status
        cp b/out.pl got.pl' bash "$limit" "${tool[@]}" 2>mount.err || status=$?
    [ "$status" -ne 3 ] || skip "tmpfs cannot be mounted in a mount namespace here: $(cat mount.err)"
    expect_status 0 "$status" "the namespace"
    [ "$(sort -u inodes | wc -l)" -eq 1 ] ||
        skip "tmpfs here does not give the first files of two mounts the same inode number: $(tr '\n' ' ' <inodes)"
    expect_status 0 "$(cat status)" "$(cat run.err)"
    expect_text got.pl "$fact_1234" "the output"
    expect_text run.out "$banner"$'\n'"$success" "standard output"
}

# A symlink renamed, over and over, between the input and another file while
# factsgen runs: the output may be the other file when it is looked at and
# the input when it is opened. Every run must leave the input as it was, and
# either write the other file or be refused as the same file. A check made
# only before the open emptied the input in some of these runs, each time
# with exit status 0.
stop_flipper() {
    kill "$flipper" 2>/dev/null || true
    wait "$flipper" 2>/dev/null
}
case_output_raced_by_rename() {
    command -v perl >/dev/null 2>&1 || skip "perl not found: install perl to run this case"
    printf '1,2,3,4\n' >in.csv
    : >other.pl
    ln -s other.pl link
    # shellcheck disable=SC2016 # Perl's own variables
    timeout 300 perl -e 'for (;;) { for my $target (@ARGV) {
        symlink($target, "link.new") && rename("link.new", "link") or die "flipping link: $!\n" } }' \
        in.csv other.pl &
    flipper=$!
    on_exit stop_flipper
    local i status refused
    refused=$(text same_file link)
    for ((i = 1; i <= 400; i++)); do
        status=0
        run_tool in.csv link >/dev/null 2>run.err || status=$?
        expect_text in.csv "1,2,3,4" "run $i (exit status $status), the input"
        case $status in
        0) ;;
        255) expect_text run.err "$refused" "run $i" ;;
        *) fail "run $i: exit status $status (124: it hung): $(cat run.err)" ;;
        esac
    done
    kill -0 "$flipper" 2>/dev/null || fail "the symlink stopped flipping"
}

# strace fails a call made while the output is opened, before it is emptied:
# a check that cannot be made ends the run with the output as it was, since
# the output might be the input or the file standard output or standard error
# goes to. ENOENT is no exception: an output just opened that is said not to
# exist may still be the input, here a hard link to it. The look at the paths
# before the input is opened is a first look only: fooled, it leaves the open
# descriptors to find one FIFO, under two names, as both input and output.
# Rows: the file whose calls fail, the fault (strace's -e inject value), the
# input, the output, the message.
case_check_that_cannot_be_made() {
    need_strace
    printf '1,2,3,4\n' >in.csv
    ln in.csv hard.csv
    mkfifo fifo
    ln fifo fifo2
    exec 3<>fifo
    printf '1,2,3,4\n' >&3
    local in=$dir/in.csv io=error=EIO:when=1+ eio="Input/output error"
    local rows=(
        "$in" "%%stat:$io" "$in" out.pl "$(text fopen "$in" "$eio")"
        "$dir/out.pl" "%%stat:$io" "$in" "$dir/out.pl" "$(text fopen "$dir/out.pl" "$eio")"
        "$dir/run.out" "%%stat:$io" "$in" out.pl "$(text fopen out.pl "$eio")"
        "$dir/run.err" "%%stat:$io" "$in" out.pl "$(text fopen out.pl "$eio")"
        "$dir/run.out" "%%stat:$io" "$in" /dev/stdout "$(text fopen /dev/stdout "$eio")"
        "$dir/out.pl" "ftruncate:$io" "$in" out.pl "$(text fopen out.pl "$eio")"
        "$dir/out.pl" "ftruncate:error=EPERM:when=1+" "$in" out.pl "$(text fopen out.pl "Operation not permitted")"
        "$dir/hard.csv" "%%stat:error=ENOENT:when=1+" "$in" "$dir/hard.csv"
        "$(text fopen "$dir/hard.csv" "No such file or directory")"
        "$dir/fifo2" "%%stat:error=ENOENT:when=1" "$dir/fifo" "$dir/fifo2"
        "$(text same_file "$dir/fifo2")"
    )
    local i status
    for ((i = 0; i < ${#rows[@]}; i += 5)); do
        local traced=${rows[i]} fault=${rows[i + 1]} input=${rows[i + 2]} output=${rows[i + 3]}
        local message=${rows[i + 4]} what="$traced failing $fault, output $output"
        echo 'old' >out.pl
        status=0
        injecting "$traced" "${fault%%:*}" "$fault" "${tool[@]}" "$input" "$output" >run.out 2>run.err ||
            status=$?
        expect_status 255 "$status" "$what"
        expect_text run.err "$message" "$what, standard error"
        expect_text run.out "$banner" "$what, standard output"
        expect_text in.csv "1,2,3,4" "$what, the input"
        expect_text out.pl "old" "$what, out.pl"
    done
    exec 3>&-
}

if [ "${1:-}" = --list ]; then
    declare -F | sed -n 's/^declare -f case_//p'
    exit 0
fi
[ $# -eq 2 ] || { echo "usage: streams.sh <case> <factsgen binary> | --list" >&2; exit 2; }
test_name=$1
declare -F "case_$test_name" >/dev/null || { echo "streams.sh: unknown case $test_name" >&2; exit 2; }
use_tool "$2"
cd "$dir"
"case_$test_name"
echo "ok: $test_name"
