#!/usr/bin/env bash
# factsgen with a FIFO or a pipe as the output, with standard streams closed
# (and /dev/null failing to open in their place), with an output file it may
# write but not read, and with a read error injected in the middle of an input
# line. One case per run:
#
#   streams.sh <case> <factsgen binary>
#
# Every run of factsgen and of a reader has a time limit, so that a hang
# fails the case instead of stalling the suite. Exits with 77 (reported by
# CTest as skipped) where a case needs a tool that is not at hand.
set -euo pipefail

case_name=$1
# The script works in a folder of its own.
factsgen=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
limit=30

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() {
    echo "FAIL: $case_name: $*" >&2
    exit 1
}

skip() {
    echo "$*"
    exit 77
}

banner='Facts base generator for the number detection assignment.
Written by the factsgen developers.'
success='The output file was successfully generated.'
fact_1234='lit(s(0),s(s(0)),s(s(s(0))),s(s(s(s(0))))).'
fact_5678='lit(s(s(s(s(s(0))))),s(s(s(s(s(s(0)))))),s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(s(0))))))))).'

run() {
    timeout "$limit" "$factsgen" "$@"
}

# lines data lines of random values 0..255, about 1.5 KB of facts each.
make_input() {
    awk -v n="$1" 'BEGIN { srand(1); for (i = 0; i < n; i++) printf "%d,%d,%d,%d\n", rand()*256, rand()*256, rand()*256, rand()*256 }'
}

expect_status() { # expected actual what
    [ "$2" -eq "$1" ] || fail "$3: exit status $2, expected $1 (124: it hung)"
}

expect_text() { # file expected-lines what
    printf '%s\n' "$2" | cmp -s "$1" - || fail "$3: $1 holds '$(head -c 300 "$1")', expected '$2'"
}

# Faults are injected with strace; the case skips where it cannot trace.
strace_ready() {
    command -v strace >/dev/null 2>&1 || skip "strace not found: install strace to run this case"
    strace -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here (ptrace not permitted)"
    # LeakSanitizer cannot work under ptrace; a sanitizer build checks for
    # leaks in every other test.
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}

# The open waits for a reader; one that comes late receives the whole facts
# base, a small one that fits in the pipe as well as one that does not.
fifo_late_reader() {
    for lines in 1 3000; do
        make_input "$lines" >in.csv
        run in.csv expected.pl >/dev/null
        rm -f fifo && mkfifo fifo
        run in.csv fifo >run.out 2>run.err &
        local writer=$!
        sleep 0.5
        timeout "$limit" cat fifo >got.pl || fail "$lines lines: the reader got no end of file"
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
reader_quits_early() {
    make_input 3000 >in.csv
    mkfifo fifo
    timeout "$limit" head -c 1000 fifo >/dev/null &
    local reader=$!
    local status=0
    run in.csv fifo >run.out 2>run.err || status=$?
    wait "$reader" || true
    expect_status 255 "$status" "FIFO"
    expect_text run.err "fwrite: fifo: Broken pipe" "FIFO, standard error"
    expect_text run.out "$banner" "FIFO, standard output"

    {
        status=0
        run in.csv /dev/stdout 2>run.err || status=$?
        echo "$status" >status
    } | head -c 1000 >/dev/null
    expect_status 255 "$(cat status)" "pipe"
    expect_text run.err "fwrite: /dev/stdout: Broken pipe" "pipe, standard error"
}

# A pipe as standard output may also be the output: the facts reach it when
# the facts base is closed, the banner and the closing message at the end.
standard_output_pipe() {
    make_input 3 >in.csv
    run in.csv expected.pl >/dev/null
    {
        local status=0
        run in.csv /dev/stdout 2>run.err || status=$?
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
closed_standard_streams() {
    printf '1,2,3,4\n5,6,7,8\nbad\n' >in.csv
    local status=0
    run in.csv out.pl >&- 2>&- || status=$?
    expect_status 255 "$status" "standard output and error closed"
    expect_text out.pl "$fact_1234"$'\n'"$fact_5678" "standard output and error closed"
    rm out.pl
    status=0
    run in.csv out.pl <&- >&- 2>&- || status=$?
    expect_status 255 "$status" "all three closed"
    expect_text out.pl "$fact_1234"$'\n'"$fact_5678" "all three closed"
}

# Where /dev/null cannot be opened in place of closed standard streams
# (strace fails the open), the run must end before it opens a file: the input
# and the output would take the closed descriptors, and the message for the
# bad line would land in the facts base.
null_device_unavailable() {
    strace_ready
    printf '1,2,3,4\nbad\n' >in.csv
    local status=0
    timeout "$limit" strace -qq -o /dev/null -P /dev/null -e trace=openat \
        -e inject=openat:error=EMFILE:when=1 \
        bash -c 'exec "$0" in.csv out.pl >&- 2>&-' "$factsgen" || status=$?
    expect_status 255 "$status" "standard output and error closed, /dev/null not opened"
    [ ! -e out.pl ] || fail "the output was opened; it holds '$(head -c 300 out.pl)'"
}

# An existing file that may be written but not read.
unreadable_output() {
    printf '1,2,3,4\n' >in.csv
    echo 'old' >out.pl
    chmod 0200 out.pl
    # root reads any file, unless it gives up the capabilities for that.
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null 2>&1 || skip "setpriv not found: install util-linux to run this case as root"
        as_user=(setpriv --bounding-set=-dac_override,-dac_read_search)
        if "${as_user[@]}" cat out.pl >/dev/null 2>&1; then
            skip "setpriv cannot drop root's right to read any file here"
        fi
    fi
    local status=0
    timeout "$limit" "${as_user[@]}" "$factsgen" in.csv out.pl >/dev/null 2>run.err || status=$?
    chmod 0600 out.pl
    expect_status 0 "$status" "$(cat run.err)"
    expect_text out.pl "$fact_1234" "the output"
}

# strace fails the second read of the input file: its first read, of a full
# 64 KB input buffer, ends inside line 2. The cut line must not be handled as
# a line; the facts before it must reach the output first.
read_error_mid_line() {
    strace_ready
    local padding
    padding=$(head -c 70000 /dev/zero | tr '\0' ' ')
    local inputs=(
        "1,2,3,4"$'\n'"${padding}5,6,7,8"$'\n'
        "1,2,3,4"$'\n'"%${padding// /c}"$'\n'"5,6,7,8"$'\n'
        "1,2,3,4"$'\n'"${padding}5,6,7,8"$'\n'
    )
    local outputs=(out.pl out.pl /dev/full)
    local messages=(
        "getline: $dir/in.csv: Input/output error"
        "getline: $dir/in.csv: Input/output error"
        "fwrite: /dev/full: No space left on device"
    )
    for i in "${!inputs[@]}"; do
        printf '%s' "${inputs[i]}" >in.csv
        rm -f out.pl
        local status=0
        timeout "$limit" strace -qq -o /dev/null -P "$dir/in.csv" -e trace=read \
            -e inject=read:error=EIO:when=2 "$factsgen" "$dir/in.csv" "${outputs[i]}" \
            >/dev/null 2>run.err || status=$?
        expect_status 255 "$status" "case $i"
        expect_text run.err "${messages[i]}" "case $i, standard error"
        if [ "${outputs[i]}" = out.pl ]; then
            expect_text out.pl "$fact_1234" "case $i, the output"
        fi
    done
}

case $case_name in
fifo_late_reader | reader_quits_early | standard_output_pipe | closed_standard_streams | \
    unreadable_output | null_device_unavailable | read_error_mid_line)
    "$case_name"
    ;;
*)
    echo "streams.sh: unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $case_name"
