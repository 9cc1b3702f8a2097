#!/bin/sh
# The one launcher of the faults that the tests inject with strace, for the
# shell tests (lib.sh's injecting) and the C++ ones (the row harness):
#
#   inject.sh [--log <file>] <path> <calls> <fault> <command>...
#
# runs the command, the calls of the class <calls> on <path> (on any path
# where <path> is -) failing as <fault> says (strace's -e inject value, such
# as read:error=EIO:when=1, or write:signal=TERM:when=1; - injects nothing
# and only traces); --log keeps strace's account of the traced calls in
# <file>.
# LeakSanitizer cannot work under ptrace, and says so at the exit; the
# options already given are kept, and a sanitizer build checks for leaks in
# every other test.
#
#   inject.sh --check
#
# succeeds where strace can trace, else says why not and fails.
set -eu

if [ "$#" -eq 1 ] && [ "$1" = --check ]; then
    if ! command -v strace >/dev/null 2>&1; then
        echo "strace not found: install strace (Debian package strace) to run this test"
        exit 1
    fi
    if ! strace -qq -o /dev/null /bin/sh -c : >/dev/null 2>&1 </dev/null; then
        echo "strace cannot trace here (ptrace not permitted)"
        exit 1
    fi
    exit 0
fi
log=/dev/null
if [ "${1:-}" = --log ] && [ "$#" -ge 2 ]; then
    log=$2
    shift 2
fi
if [ "$#" -lt 4 ]; then
    echo "usage: inject.sh [--log <file>] <path> <calls> <fault> <command>... | inject.sh --check" >&2
    exit 2
fi
traced=$1 calls=$2 injected=$3
shift 3
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export ASAN_OPTIONS
set -- -e trace="$calls" "$@"
[ "$injected" = - ] || set -- -e inject="$injected" "$@"
[ "$traced" = - ] || set -- -P "$traced" "$@"
exec strace -qq -o "$log" "$@"
