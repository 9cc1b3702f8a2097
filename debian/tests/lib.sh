# shellcheck shell=sh
# What the package's tests share, sourced by each of them:
#
#   . "$(dirname "$0")/lib.sh"
#
# A test runs what the package installed, never a build or source tree in
# its place: every file it runs or reads as the package's goes through
# installed (or on_path) first, which fails the test for any other.

# fail <message>: reports the failure and ends the test with status 1, as
# autopkgtest takes 255 for a broken testbed.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# installed <path>: prints the path, its links resolved, when it is a file
# of this package under /usr; else the test fails.
installed() {
    resolved=$(readlink -f "$1") || fail "$1 cannot be resolved"
    [ -f "$resolved" ] || fail "$1 is not a file"
    case $resolved in
    /usr/*) ;;
    *) fail "$1 ($resolved) is not installed: it lies outside /usr" ;;
    esac
    dpkg-query -S "$resolved" 2>/dev/null | grep -qxF "factsgen: $resolved" ||
        fail "$1 ($resolved) is not a file of the package factsgen"
    echo "$resolved"
}

# on_path <command>: prints the command found on PATH, as installed prints
# it, when the package installed it; else the test fails.
on_path() {
    found=$(command -v "$1") || fail "no $1 on PATH"
    installed "$found"
}
