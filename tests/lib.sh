# shellcheck shell=bash
# What the shell tests share, sourced after `set -euo pipefail`:
#
#   . "$(dirname "$0")/../lib.sh"
#
# It makes a temporary folder, $dir, removed on exit after the functions
# named with on_exit have run. FACTSGEN_EMULATOR (words split at blanks), set
# in a cross build, runs the tool under an emulator such as qemu-user: every
# run of the tool goes through "${tool[@]}", set by use_tool. Every run has a
# time limit, so that a hang fails the test instead of stalling the suite.
# skip exits with 77, which the tests' SKIP_RETURN_CODE has CTest report as
# skipped; fail names $test_name, the script's name unless it sets another.
# Assigned here, read by the scripts that source this file:
# shellcheck disable=SC2034

tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
read -ra emulator <<<"${FACTSGEN_EMULATOR:-}"
# Seconds for one run of the tool or of a reader.
limit=30
test_name=${test_name:-$(basename "$0" .sh)}

# text <name> [<fill>...]: the text of that name in tests/expected_texts, as
# factsgen prints it, each %s filled in turn (see expected_text.sh).
text() {
    sh "$tests_dir/expected_text.sh" "$@"
}

# What every run prints: the banner first, the closing message last.
banner=$(text banner_title)
banner+=$'\n'$(text banner_authors)
success=$(text success)

# parse_error_at <n>, too_large_at <n>: the message for line n when it is
# not four numbers, and when a number is above 255.
parse_error_at() {
    text parse_error "$1"
}
too_large_at() {
    text too_large "$1"
}


skip() {
    echo "$*"
    exit 77
}

# expect_status <expected> <actual> <what> [<file>]: fails unless the exit
# status is the one expected, quoting the file (the run's standard error).
expect_status() {
    [ "$2" -eq "$1" ] ||
        fail "$3: exit status $2, expected $1 (124: it hung)${4:+: $(head -c 300 "$4")}"
}

# expect_text <file> <expected lines> <what>: fails unless the file holds
# exactly those lines.
expect_text() {
    printf '%s\n' "$2" | cmp -s "$1" - || fail "$3: $1 holds '$(head -c 300 "$1")', expected '$2'"
}

# need_program <command> <package> <what>: skips the test unless the command
# is installed, naming the package that has it and what it is needed for.
need_program() {
    command -v "$1" >/dev/null 2>&1 || skip "$1 not found: install $2 to run $3"
}

# marked_block <file> <mark>: the lines of the fenced block whose info
# string holds the word <mark> after the language, as README and
# docs/prolog.md mark what is run from them (```sh quick-start-run); fails
# when there is no such block.
marked_block() {
    awk -v mark="$2" '
        inside && /^```[[:space:]]*$/ { exit }
        inside { print; next }
        /^```/ {
            n = split(substr($0, 4), words, /[[:space:]]+/)
            for (i = 2; i <= n; i++)
                if (words[i] == mark) found = inside = 1
        }
        END { exit !found }' "$1"
}

# complain <message>: reports one failed case, naming $test_name, and counts
# it in $failures, so that a test of many cases shows every one that fails
# before it ends with fail.
failures=0
complain() {
    echo "FAIL: $test_name: $*" >&2
    failures=$((failures + 1))
}

# fail <message>: reports the failure and ends the test.
fail() {
    complain "$@"
    exit 1
}

exit_hooks=()
# on_exit <function>: runs the function on exit, before $dir is removed;
# the last one named runs first.
on_exit() {
    exit_hooks=("$1" "${exit_hooks[@]}")
}
run_exit_hooks() {
    local hook
    for hook in "${exit_hooks[@]}"; do
        "$hook" || true
    done
    rm -rf "$dir" || true
}
dir=$(mktemp -d)
trap run_exit_hooks EXIT

# use_tool <factsgen binary>: sets $factsgen to its absolute path, and tool to
# the words that run it, the emulator's first.
use_tool() {
    factsgen=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    tool=("${emulator[@]}" "$factsgen")
}

# bounded <command>...: the command, ended when it outlasts the limit (status
# 124).
bounded() {
    timeout "$limit" "$@"
}

# run_tool <argument>...: the tool on those arguments, bounded.
run_tool() {
    bounded "${tool[@]}" "$@"
}

# needs_native "why": skips the test under an emulator, saying why; first in
# a test that the emulator cannot pass through as it is.
needs_native() {
    [ ${#emulator[@]} -eq 0 ] || skip "skipped under the emulator ${emulator[*]}: $*"
}

# need_strace: skips the test unless strace can trace here, saying why not.
need_strace() {
    local missing
    missing=$(sh "$tests_dir/inject.sh" --check) || skip "$missing"
}

# injecting <path> <calls> <fault> <command>...: runs the command, bounded,
# the calls of the class <calls> on <path> failing as <fault> says (strace's
# -e inject value), through inject.sh, the tests' one fault launcher.
injecting() {
    bounded sh "$tests_dir/inject.sh" "$@"
}

# tool_program <file> [<calls> <fault>]: writes a program at file that runs
# the tool on its arguments as run_tool does, for a script under test that
# calls the tool by name; with calls and fault, as injecting does, on the
# path the program is given first.
tool_program() {
    {
        echo '#!/usr/bin/env bash'
        declare -p limit tool tests_dir
        declare -f bounded run_tool injecting
        if [ $# -eq 1 ]; then
            # shellcheck disable=SC2016 # expanded by that program
            echo 'run_tool "$@"'
        else
            # shellcheck disable=SC2016 # expanded by that program
            printf 'injecting "$1" %q %q "${tool[@]}" "$@"\n' "$2" "$3"
        fi
    } >"$1"
    chmod +x "$1"
}
