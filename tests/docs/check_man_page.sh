#!/usr/bin/env bash
# The man page formats without a single warning, names the version being
# built, and says what the tool does: every message that DIAGNOSTICS lists is
# one that the built binary prints, with exit status 255, and every message
# of the runs below is listed; EXIT STATUS lists exactly the statuses the runs
# end with; the banner and closing message in EXAMPLES are the binary's.
#
#   check_man_page.sh <man page> <project version> <factsgen binary>
#
# Exits with 77 (reported by CTest as skipped) where groff is not installed.
# The messages that need an injected fault (a failed read, /dev/null that
# cannot be opened) are checked with strace, and named as not checked where
# it is not installed. FACTSGEN_EMULATOR (words split at blanks), set in a
# cross build, runs factsgen under an emulator.
set -euo pipefail

page=$(realpath "$1")
version=$2
factsgen=$3
read -ra emulator <<<"${FACTSGEN_EMULATOR:-}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
if ! command -v groff >/dev/null 2>&1; then
    echo "groff not found: install groff-base to check the man page"
    exit 77
fi

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww -z $page:
$warnings"
if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l $page:
$warnings"
fi
grep -q "^\.TH FACTSGEN 1 \"[^\"]*\" \"factsgen $version\"" "$page" ||
    fail "the .TH line of $page does not name factsgen $version"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# The entries of a section: the line after each .TP or .TQ, as a bash
# pattern: bold (quoted) text is literal, italic text (every other argument
# of .BI) stands for any text.
entries() { # section
    awk -v section="$1" '
        /^\.SH / { inside = (substr($0, 5) == section); next }
        !inside { next }
        /^\.T[PQ]/ { head = 1; next }
        !head { next }
        {
            head = 0
            macro = $1
            rest = substr($0, length(macro) + 2)
            n = 0
            while (rest != "") {
                if (substr(rest, 1, 1) == "\"") {
                    end = index(substr(rest, 2), "\"")
                    word = substr(rest, 2, end - 1)
                    rest = substr(rest, end + 2)
                } else {
                    end = index(rest, " ")
                    if (end == 0) end = length(rest) + 1
                    word = substr(rest, 1, end - 1)
                    rest = substr(rest, end)
                }
                sub(/^ +/, "", rest)
                gsub(/\\-/, "-", word)
                gsub(/\\%/, "", word)
                n++
                italic = (macro == ".BI" && n % 2 == 0) || macro == ".I"
                printf "%s%s", (italic ? "\001" : "\002"), word
            }
            printf "\n"
        }' "$page"
}
# render pattern|plain <entry>: the entry as a bash pattern, in which a
# placeholder stands for any text, or as a reader sees it, a placeholder in
# <>. In an entry, \002 starts literal text and \001 a placeholder.
render() {
    local how=$1 entry=$2 out='' part text
    while [ -n "$entry" ]; do
        part=${entry:0:1}
        entry=${entry:1}
        text=${entry%%[$'\001\002']*}
        entry=${entry:${#text}}
        if [ "$part" = $'\002' ]; then
            [ "$how" = plain ] || printf -v text '%q' "$text"
            out+=$text
        elif [ "$how" = plain ]; then
            out+="<$text>"
        else
            out+='?*'
        fi
    done
    printf '%s' "$out"
}
pattern_of() { render pattern "$1"; }
plain_of() { render plain "$1"; }

mapfile -t diagnostics < <(entries DIAGNOSTICS)
mapfile -t statuses < <(entries "EXIT STATUS")
[ ${#diagnostics[@]} -gt 0 ] || fail "$page lists no message under DIAGNOSTICS"

# The runs: what each printed on standard error, and its exit status.
messages=()
codes=()
not_checked=()
record() { # status file-with-standard-error
    messages+=("$(cat "$2")")
    codes+=("$1")
}
run() { # arguments...: the tool, standard output to out.txt
    local status=0
    timeout 30 "${emulator[@]}" "$factsgen" "$@" >out.txt 2>err.txt || status=$?
    record "$status" err.txt
}

printf '%% two samples\n3,0,1,2\n 1, 2 ,0,1\n' >readings.csv
printf 'x\n' >parse.csv
printf '1,2,3,4\n-1,0,0,0\n' >negative.csv
printf '256,0,0,0\n' >large.csv
run readings.csv readings.pl
cp out.txt good_run.txt
run readings.csv
run nosuch.csv out.pl
run readings.csv readings.csv
run readings.csv same.pl --discard-junk
status=0
# shellcheck disable=SC2094 # the output is the file standard output goes to, on purpose
timeout 30 "${emulator[@]}" "$factsgen" readings.csv stdout.pl >stdout.pl 2>err.txt || status=$?
record "$status" err.txt
status=0
# shellcheck disable=SC2094 # the same, for standard error
timeout 30 "${emulator[@]}" "$factsgen" readings.csv stderr.pl >/dev/null 2>stderr.pl || status=$?
record "$status" stderr.pl
run parse.csv out.pl
run negative.csv out.pl
run large.csv out.pl
run readings.csv /dev/full
if command -v strace >/dev/null 2>&1 && strace -qq -o /dev/null true 2>/dev/null; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    injected() { # traced path, calls, fault, then the tool's words
        local traced=$1 calls=$2 fault=$3
        shift 3
        timeout 30 strace -qq -o /dev/null -P "$traced" -e trace="$calls" -e inject="$fault" "$@"
    }
    status=0
    injected "$dir/readings.csv" read read:error=EIO:when=1 "${emulator[@]}" "$factsgen" \
        "$dir/readings.csv" out.pl >/dev/null 2>err.txt || status=$?
    record "$status" err.txt
    status=0
    # Standard output closed: /dev/null stands in for it, and cannot be opened.
    # shellcheck disable=SC2016 # expanded by the inner shell
    injected /dev/null openat openat:error=EMFILE:when=1 \
        bash -c 'exec "$@" readings.csv out.pl >&-' factsgen "${emulator[@]}" "$factsgen" \
        2>err.txt || status=$?
    record "$status" err.txt
else
    not_checked+=("getline:" "open: /dev/null:")
fi

failures=0
complain() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Every message listed is printed by a run that ends with 255.
unchecked=0
for entry in "${diagnostics[@]}"; do
    pattern=$(pattern_of "$entry")
    found=no
    for i in "${!messages[@]}"; do
        # shellcheck disable=SC2053 # a pattern
        if [[ ${messages[i]} == $pattern ]] && [ "${codes[i]}" -eq 255 ]; then
            found=yes
        fi
    done
    if [ $found = no ]; then
        skipped=no
        for prefix in "${not_checked[@]}"; do
            case $(plain_of "$entry") in "$prefix"*) skipped=yes ;; esac
        done
        if [ $skipped = yes ]; then
            echo "not checked without strace: $(plain_of "$entry")"
            unchecked=$((unchecked + 1))
        else
            complain "DIAGNOSTICS lists '$(plain_of "$entry")', which no run printed with status 255"
        fi
    fi
done
# Every message printed is listed; every status is listed and every listed
# status seen.
for i in "${!messages[@]}"; do
    [ -n "${messages[i]}" ] || continue
    listed=no
    for entry in "${diagnostics[@]}"; do
        pattern=$(pattern_of "$entry")
        # shellcheck disable=SC2053 # a pattern
        [[ ${messages[i]} != $pattern ]] || listed=yes
    done
    [ $listed = yes ] || complain "the tool printed '${messages[i]}', which DIAGNOSTICS does not list"
done
for code in $(printf '%s\n' "${codes[@]}" | sort -u); do
    listed=no
    for entry in "${statuses[@]}"; do
        [ "$(plain_of "$entry")" != "$code" ] || listed=yes
    done
    [ $listed = yes ] || complain "a run ended with status $code, which EXIT STATUS does not list"
done
for entry in "${statuses[@]}"; do
    printf '%s\n' "${codes[@]}" | grep -qxF "$(plain_of "$entry")" ||
        complain "EXIT STATUS lists '$(plain_of "$entry")', which no run ended with"
done
# What EXAMPLES shows the first run printing.
shown=$(sed -n '/^\.SH EXAMPLES/,/^\.EE/p' "$page" |
    awk '/^\$ factsgen readings.csv readings.pl$/ { on = 1; next } on && /^(\$|\.EE)/ { exit } on')
[ -n "$shown" ] || fail "EXAMPLES does not show what 'factsgen readings.csv readings.pl' prints"
[ "$shown" = "$(cat good_run.txt)" ] ||
    complain "EXAMPLES shows '$shown', the tool printed '$(cat good_run.txt)'"

[ "$failures" -eq 0 ] || fail "$failures of the man page's claims are not the tool's"
echo "ok: $page formats cleanly for factsgen $version; its ${#diagnostics[@]} messages" \
    "(${unchecked} not checked) and ${#statuses[@]} statuses are the tool's"
