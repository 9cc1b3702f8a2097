#!/usr/bin/env bash
# Mutation stage: every failure check of the driver must be guarded by a test.
#
#   bash .ci/mutants.sh
#
# Each row of the table below changes one check of src/driver/main.cpp (a
# text that must occur exactly once, and what replaces it) and says why the
# check is there. The stage builds the tool once per row, with only that
# change, and runs the tests that run the binary against it; at least one
# of them must fail. Rows that are equivalent to the code as it stands in
# every reachable case are listed with the reason and not run. A row whose
# text no longer occurs exactly once fails the stage before anything is
# built: the table is kept with the code.
#
# A row whose only guard needs root (root_mutant, with a sixth text: why)
# runs when the stage runs as root, as in CI; run as another user, the stage
# lists it as not run here, with that reason, and passes without it.
#
# The tests run as they do in the suite, each in a temporary folder of its
# own, and as a throwaway user without any capability when the stage runs as
# root: a mutant cannot touch a file outside its folders (nor delete
# /dev/null). FACTSGEN_MUTANT_JOBS sets how many run at once (default: twice
# the number of processors).
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
umask 022
cd "$(dirname "$0")/.."
started=$SECONDS
driver=src/driver/main.cpp

kinds=() names=() patterns=() replacements=() reasons=() root_reasons=()
row() { # kind name pattern replacement reason [why it needs root]
    kinds+=("$1") names+=("$2") patterns+=("$3") replacements+=("$4") reasons+=("$5")
    root_reasons+=("${6:-}")
}
mutant() { row run "$@"; }
root_mutant() { row root "$@"; }
equivalent() { row equivalent "$@"; }
unreachable() { row unreachable "$@"; }

# ---- the table --------------------------------------------------------------
# mutant NAME 'text in main.cpp' 'its replacement' 'why the check exists'

# Command line.
mutant too_many_arguments \
    'if (argc < 3 || argc > 4) {' 'if (argc < 3) {' \
    'a fifth argument is a wrong command line, not something to ignore'
mutant too_few_arguments \
    'if (argc < 3 || argc > 4) {' 'if (argc > 4) {' \
    'without both paths there is nothing to read or write (argv[2] is null)'
mutant unknown_flag \
    'if (strcmp(argv[3], discard_junk_flag) != 0) {' 'if (false) {' \
    'a third argument that is not the flag, however close, is a wrong command line'
mutant no_program_name \
    $'bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != \'\\0\';' 'bool named = true;' \
    'started without an argument vector, the usage line must still name the tool'
mutant empty_program_name \
    $' && argv[0][0] != \'\\0\';' ';' \
    'an empty program name must not leave the usage line without a name'
equivalent argc_or_argv0 \
    'bool named = argc > 0 && argv[0]' 'bool named = argv[0]' \
    'argv[argc] is always null, so argv[0] is null whenever argc is 0'
equivalent argv0_or_argc \
    'argc > 0 && argv[0] != nullptr &&' 'argc > 0 &&' \
    'argv[0] is never null when argc is above 0'

# Standard descriptors and signals.
mutant closed_standard_streams \
    'if (fcntl(fd, F_GETFD) == -1 && errno == EBADF &&' 'if (false &&' \
    'a closed standard descriptor would be taken by the input or the output, and messages or the banner would land in the facts base'
mutant null_device_unopenable \
    'O_WRONLY) != fd) {' 'O_WRONLY) != fd && false) {' \
    'when /dev/null cannot stand in for a closed descriptor, the run must end before it opens a file that would take its place'
mutant null_device_unopenable_unsaid \
    'fail_errno("open", "/dev/null", errno);' 'exit(failure_status);' \
    'where standard error is open, a run that cannot stand /dev/null in for a closed descriptor says why it ends'
equivalent getfd_errno \
    'F_GETFD) == -1 && errno == EBADF &&' 'F_GETFD) == -1 &&' \
    'fcntl F_GETFD fails only with EBADF'
mutant broken_pipe_signal \
    'signal(SIGPIPE, SIG_IGN);' '' \
    'a reader of the output that goes away must end the run with the failed write and its message, not a silent signal'
mutant file_size_limit_signal \
    'signal(SIGXFSZ, SIG_IGN);' '' \
    'a file size limit must fail the write with its message (EFBIG), not kill the run without a word'

# The input.
mutant input_not_opened \
    'if (fin == nullptr) {' 'if (false) {' \
    'a missing or unreadable input is reported, not read through a null stream'
mutant input_fstat_failure \
    'if (fstat(fileno(fin), status) != 0) {' 'if (fstat(fileno(fin), status) != 0 && false) {' \
    'without the input'"'"'s status the directory and same-file checks would work on garbage'
mutant input_directory \
    'if (S_ISDIR(status->st_mode)) {' 'if (false) {' \
    'a directory opens for reading and fails only at the first read: it must be refused before the output is emptied'

# Input and output the same file, or the file standard output or standard
# error goes to.
mutant same_fifo_first_look \
    $'    refuse_same_fifo(input_path, output_path);\n' '' \
    'one FIFO as both, with no other writer, would hang in the open of the input: it is refused before that open'
mutant same_fifo_first_look_any_kind \
    ' && S_ISFIFO(input_status.st_mode) &&' ' &&' \
    'the first look at the paths refuses a FIFO only: a file of another kind is refused or reported as before, by its open (a directory as both: Is a directory)'
mutant same_file_input \
    'if (!S_ISCHR(output_status.st_mode) && same_file(input_status, output_status)) {' 'if (false) {' \
    'emptying the output would empty the input before it is read; only the open descriptors cannot be raced (a symlink renamed between a look and the open)'
mutant output_fstat_failure \
    'if (fstat(fd, &output_status) != 0) {' 'if (fstat(fd, &output_status) != 0 && false) {' \
    'an output whose status cannot be had (ENOENT too) might be the input or a standard stream'"'"'s file: the run ends before emptying it'
mutant same_file_character_device \
    '!S_ISCHR(output_status.st_mode) && ' '' \
    'a character device (a terminal, /dev/null) is shared without harm: /dev/null as both must work'
mutant same_file_regular_only \
    '!S_ISCHR(output_status.st_mode) &&' 'S_ISREG(output_status.st_mode) &&' \
    'a FIFO or pipe as both would wait for ever for the writer factsgen holds; a block device as both would be overwritten'
root_mutant same_block_device_other_node \
    $'if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) {\n        return a.st_rdev == b.st_rdev;\n    }' '' \
    'a block device is the same device under any node that names it' \
    'its guards, streams_same_block_device and streams_standard_stream_on_block_device, set up loop devices'
equivalent block_device_one_side \
    'if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) {' 'if (S_ISBLK(a.st_mode)) {' \
    'a block device and a file of another kind are never the same file, and a file of another kind has no device number (st_rdev 0)'
mutant same_file_device \
    'return a.st_dev == b.st_dev && a.st_ino == b.st_ino;' 'return a.st_ino == b.st_ino;' \
    'an inode number is unique only on its own file system: a file elsewhere with the same number is another file'
mutant same_file_inode \
    'return a.st_dev == b.st_dev && a.st_ino == b.st_ino;' 'return a.st_dev == b.st_dev;' \
    'only the same file is refused, not every file on the same file system'
mutant standard_stream_fstat_failure \
    'if (fstat(stream.fd, &status) != 0) {' 'if (fstat(stream.fd, &status) != 0 && false) {' \
    'a standard stream whose status cannot be had might go to the output: the run ends before opening it'
mutant same_file_standard_output \
    '{STDOUT_FILENO, "standard output goes to the same file"},' '' \
    'the banner and the closing message would be written over the facts'
mutant same_file_standard_error \
    '{STDERR_FILENO, "standard error goes to the same file"},' '' \
    'the messages would be written over the facts'
mutant standard_stream_any_kind \
    'if (storage && same_file(status, output_status)) {' 'if (same_file(status, output_status)) {' \
    'a pipe or character device that standard output goes to may also be the output (factsgen in.csv /dev/stdout | ...)'
mutant standard_stream_regular_file \
    'S_ISREG(status.st_mode) || ' '' \
    'a regular file that standard output or standard error goes to would get the banner or the messages over the facts'
root_mutant standard_stream_block_device \
    ' || S_ISBLK(status.st_mode);' ';' \
    'a block device that standard output or standard error goes to would get the banner or the messages over the facts' \
    'its one guard, streams_standard_stream_on_block_device, sets up a loop device'

# The output.
mutant output_not_opened \
    'if (fd < 0) {' 'if (false) {' \
    'an output that cannot be opened is reported with its own reason'
mutant output_not_created \
    'O_WRONLY | O_CREAT | O_NOCTTY' 'O_WRONLY | O_NOCTTY' \
    'an output that does not exist yet is created'
mutant output_mode \
    'O_NOCTTY, 0666);' 'O_NOCTTY, 0600);' \
    'a new output is created as fopen'"'"'s "w" creates one, readable by others where the umask allows'
mutant output_not_emptied \
    'if (S_ISREG(output_status.st_mode) && ftruncate(fd, 0) != 0) {' 'if (false) {' \
    'the facts base replaces what the output held'
mutant output_truncate_failure \
    'ftruncate(fd, 0) != 0) {' '(ftruncate(fd, 0), false)) {' \
    'an output that could not be emptied would keep old data after the facts'
mutant output_truncate_any_kind \
    'S_ISREG(output_status.st_mode) && ftruncate' 'ftruncate' \
    'only a regular file has a length to cut: /dev/null, a terminal or a FIFO as the output is written as it is'
unreachable output_stream_not_made \
    'if (fout == nullptr) {' 'if (false) {' \
    'fdopen fails only when memory for the stream cannot be had, and the heap already grown for the banner'"'"'s buffer and the input'"'"'s stream has room for it'
mutant output_not_kept \
    'if (fclose(fout) != 0) {' 'if (fclose(fout) != 0 || (lineno == 1 && unlink(output_path) != 0)) {' \
    'the output is created as soon as the input is open, even when no line is written to it'

# The line loop.
mutant read_error_inside_line \
    'getline(&line, &len, fin)) != -1 && !ferror_unlocked(fin)) {' 'getline(&line, &len, fin)) != -1) {' \
    'a line cut short by a read error must not be handled as a line'
mutant parse_failure \
    'if (ret != parse_ok) {' 'if (false) {' \
    'a line that is not a data line, comment or blank line ends the run with its message'
mutant no_flush_before_parse_failure \
    $'flush_before_failure(fout, output_path);\n            fail_parse' 'fail_parse' \
    'the facts before a bad line must reach the output, and their loss be the message when they cannot'
mutant write_error_per_line \
    $'if (ferror_unlocked(fout)) {\n            fail_errno' $'if (false) {\n            fail_errno' \
    'a failed write must end the run at once, not after translating into the void (or never, on endless input)'

# After the loop.
mutant end_of_input_not_checked \
    'if (ferror_unlocked(fin) || !feof_unlocked(fin)) {' 'if (ferror_unlocked(fin)) {' \
    'getline also returns -1 when its buffer cannot grow: only the end of the file ends the input'
equivalent read_error_flag_after_loop \
    'if (ferror_unlocked(fin) || !feof_unlocked(fin)) {' 'if (!feof_unlocked(fin)) {' \
    'a read error never sets the end-of-file flag, and the loop stops at the first one, so !feof holds whenever ferror does'
mutant no_flush_before_read_failure \
    $'int error = errno;\n        flush_before_failure(fout, output_path);' 'int error = errno;' \
    'the facts read before a read error must reach the output, and their loss be the message when they cannot'
mutant close_failure \
    'if (fclose(fout) != 0) {' 'if ((fclose(fout), false)) {' \
    'a full disk is often seen only when the last buffer is written: the facts base is complete only once closed'

# Flushing before a failure message, and the message's reason.
mutant flush_before_failure_skipped \
    'if (fflush(fout) != 0 || ferror(fout)) {' 'if (ferror(fout)) {' \
    'the facts in the buffer are written before the failure message, and a failure to write them is the message'
equivalent flush_error_flag \
    'if (fflush(fout) != 0 || ferror(fout)) {' 'if (fflush(fout) != 0) {' \
    'an error flag set by an earlier write is caught by the check after every line, so only the flush itself can fail here, and then fflush returns EOF'
equivalent flush_result_ignored \
    'if (fflush(fout) != 0 || ferror(fout)) {' 'if ((fflush(fout), false) || ferror(fout)) {' \
    'a flush that fails sets the error flag'
unreachable no_reason_given \
    'strerror(error != 0 ? error : EIO)' 'strerror(error)' \
    'every failure reported with errno follows a C library call that failed and set errno, which nothing resets to 0'

# ---- the stage --------------------------------------------------------------

fail() {
    echo "mutants: $*" >&2
    exit 1
}

command -v cmake >/dev/null || fail "cmake is not installed"
IFS= read -r -d '' original <"$driver" || true

occurrences() { # text pattern
    local rest=${1//"$2"/}
    echo $(((${#1} - ${#rest}) / ${#2}))
}

# The table must fit the code before anything is built.
broken=0
for i in "${!names[@]}"; do
    n=$(occurrences "$original" "${patterns[i]}")
    if [ "$n" -ne 1 ]; then
        broken=$((broken + 1))
        echo "FAILED ${names[i]}: its text occurs $n times in $driver, not once: ${patterns[i]%%$'\n'*}"
    fi
    if [ "${kinds[i]}" = root ] && [ -z "${root_reasons[i]}" ]; then
        broken=$((broken + 1))
        echo "FAILED ${names[i]}: a root_mutant row must say why it needs root"
    fi
done
[ "$broken" -eq 0 ] || fail "the table does not fit $driver ($broken rows): change it with the code"

# Twice the processors: the tests spend much of their time waiting on the
# binary, on strace and on readers (on 2 cores, 132 s instead of 242 s).
jobs=${FACTSGEN_MUTANT_JOBS:-$(($(nproc) * 2))}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
copy=$scratch/source
build=$copy/build-mutants
runs=$scratch/runs
mkdir -p "$copy" "$runs"

# A copy of the tree: the driver is changed there, never here.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy"
else
    tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$copy"
fi

# Without root's rights the tests need nothing more; as root they run as a
# user that exists nowhere else, with no capability at all.
root=no
tester=
if [ "$(id -u)" -eq 0 ]; then
    root=yes
    command -v setpriv >/dev/null || fail "setpriv is not installed (util-linux): it runs the mutants without root's rights"
    for tester in $(seq 64999 -1 60000); do
        getent passwd "$tester" >/dev/null || getent group "$tester" >/dev/null || break
    done
fi
as_tester() { # command...
    setpriv --reuid="$tester" --regid="$tester" --clear-groups --inh-caps=-all --bounding-set=-all \
        --no-new-privs "$@"
}
[ -z "$tester" ] || as_tester true || fail "setpriv cannot run the tests as user $tester here"

# A case that needs root (a loop device) and skips as that user runs as root
# instead, in a sandbox of bubblewrap: every file system read-only but the
# case's own folder, and a /dev of its own with only the usual devices and the
# loop devices.
sandbox() { # folder command...
    local dir=$1 devices=() d
    shift
    for d in /dev/loop-control /dev/loop[0-9]*; do
        [ ! -e "$d" ] || devices+=(--dev-bind "$d" "$d")
    done
    bwrap --ro-bind / / --dev /dev "${devices[@]}" --dev-bind "$dir" "$dir" --chdir "$dir" \
        --cap-add ALL --die-with-parent -- "$@"
}
sandboxed_units=" "

echo "== cmake --preset mutants: the tool and the tests that run it, in $build"
(cd "$copy" && cmake --preset mutants >/dev/null)
gtests=(end_to_end_test fault_test whole_file_test)
cmake --build "$build" -j "$jobs" --target factsgen "${gtests[@]}" >/dev/null
streams_cases=$(ctest --test-dir "$build" -N -R '^streams_' | sed -n 's/^ *Test *#[0-9]*: streams_//p')
[ -n "$streams_cases" ] || fail "ctest lists no streams tests"
units=()
for t in "${gtests[@]}"; do units+=("gtest:$t"); done
for c in $streams_cases; do units+=("streams:$c"); done

# One test program against one binary, in folders of its own; writes the
# exit status and the names of the failed tests.
run_unit() { # mutant unit
    local binary=$scratch/mutants/$1/factsgen kind=${2%%:*} test=${2#*:}
    local dir=$runs/$1/${test}
    mkdir -p "$dir/tmp"
    local command limit as=()
    case $kind in
    gtest) command=("$build/tests/$test") limit=600 ;;
    streams) command=(bash "$copy/tests/streams/streams.sh" "$test" "$binary") limit=300 ;;
    esac
    if [[ $sandboxed_units == *" $2 "* ]]; then
        as=(sandbox "$dir")
    elif [ -n "$tester" ]; then
        chown -R "$tester:$tester" "$dir"
        as=(as_tester)
    fi
    local status=0
    (cd "$dir" && "${as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME="$dir" \
        TMPDIR="$dir/tmp" FACTSGEN_BINARY="$binary" timeout "$limit" "${command[@]}") \
        >"$dir/log" 2>&1 || status=$?
    echo "$status" >"$dir/status"
    if [ "$kind" = gtest ]; then
        sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_/]*\).*/\1/p' "$dir/log" | sort -u >"$dir/names"
    fi
}
export -f run_unit sandbox as_tester
export scratch runs build copy tester sandboxed_units

# Runs the units read from standard input, a mutant's name and a unit a line,
# as many at a time as jobs, each as soon as its line is read.
run_units() {
    xargs -r -P "$jobs" -n 2 bash -c 'run_unit "$@"' run_unit
}

# What a unit says about a binary: nothing when it passed (or skipped),
# else the tests that failed.
verdict() { # mutant unit
    local dir=$runs/$1/${2#*:} status label=${2#*:}
    [ "${2%%:*}" = gtest ] || label=streams_$label
    status=$(cat "$dir/status")
    case $status in
    0 | 77) ;;
    124) echo "$label (timed out)" ;;
    125 | 126 | 127) echo "!$label could not be run (exit status $status)" ;;
    *) if [ "${2%%:*}" = gtest ] && [ -s "$dir/names" ]; then
        cat "$dir/names"
    else
        echo "$label"
    fi ;;
    esac
}

install_binary() { # name
    mkdir -p "$scratch/mutants/$1"
    cp "$build/factsgen" "$scratch/mutants/$1/factsgen"
}

# The tool as it stands must pass every one of these tests, or a mutant
# would look caught by a failure of its own.
echo "== the tests against the tool as it stands"
install_binary original
printf 'original %s\n' "${units[@]}" | run_units || fail "the tests could not be run"
skips() { # unit
    [ "$(cat "$runs/original/${1#*:}/status")" = 77 ]
}
if [ -n "$tester" ]; then
    for u in "${units[@]}"; do
        if skips "$u"; then
            sandboxed_units+="$u "
            rm -rf "${runs:?}/original/${u#*:}"
        fi
    done
    if [ "$sandboxed_units" != " " ]; then
        command -v bwrap >/dev/null ||
            fail "bubblewrap is not installed: the cases that need root run as root in its sandbox"
        # shellcheck disable=SC2086 # the units, separated by blanks
        printf 'original %s\n' $sandboxed_units | run_units || fail "the tests could not be run"
        for u in $sandboxed_units; do
            skips "$u" && sandboxed_units=${sandboxed_units/" $u "/" "}
        done
        [ "$sandboxed_units" = " " ] || echo "as root, in a sandbox of bubblewrap:$sandboxed_units"
    fi
fi
baseline=
for u in "${units[@]}"; do
    baseline+=$(verdict original "$u")
    if skips "$u"; then
        echo "note: ${u#*:} skips here, so it catches nothing: $(tail -n 1 "$runs/original/${u#*:}/log")"
    fi
done
if [ -n "$baseline" ]; then
    for u in "${units[@]}"; do
        [ -z "$(verdict original "$u")" ] || cat "$runs/original/${u#*:}/log"
    done
    fail "the tool as it stands fails: $baseline"
fi

to_run=()
for i in "${!names[@]}"; do
    case ${kinds[i]} in
    run) to_run+=("$i") ;;
    root) [ "$root" = no ] || to_run+=("$i") ;;
    esac
done
echo "== ${#to_run[@]} mutants, ${#units[@]} test programs each, $jobs at a time"
# Each mutant is built while the tests of those before it run.
: >"$scratch/unbuilt"
for i in "${to_run[@]}"; do
    printf '%s' "${original/"${patterns[i]}"/"${replacements[i]}"}" >"$copy/$driver"
    if cmake --build "$build" --target factsgen >"$scratch/build-${names[i]}.log" 2>&1 &&
        ! cmp -s "$build/factsgen" "$scratch/mutants/original/factsgen"; then
        install_binary "${names[i]}"
        for u in "${units[@]}"; do printf '%s %s\n' "${names[i]}" "$u"; done
    else
        echo "$i" >>"$scratch/unbuilt"
    fi
done | run_units || fail "the tests could not be run"
printf '%s' "$original" >"$copy/$driver"
mapfile -t unbuilt <"$scratch/unbuilt"

echo "== results"
passed=0 failed=0
for i in "${to_run[@]}"; do
    name=${names[i]}
    if [[ " ${unbuilt[*]} " == *" $i "* ]]; then
        echo "FAILED $name: the mutant does not build, or builds to the tool as it stands:"
        grep -m 5 'error' "$scratch/build-$name.log" || true
        failed=$((failed + 1))
        continue
    fi
    caught=
    for u in "${units[@]}"; do
        caught+=$(verdict "$name" "$u" | tr '\n' ' ')
    done
    if [[ $caught == *'!'* ]]; then
        echo "FAILED $name: ${caught% }"
        failed=$((failed + 1))
    elif [ -n "$caught" ]; then
        echo "caught $name: ${caught% }"
        passed=$((passed + 1))
    else
        echo "FAILED $name: no test fails without the check: ${reasons[i]}"
        failed=$((failed + 1))
    fi
done
not_run=0
for i in "${!names[@]}"; do
    case ${kinds[i]} in
    equivalent) echo "not run, equivalent: ${names[i]}: ${reasons[i]}" ;;
    unreachable) echo "not run, no reachable fault: ${names[i]}: ${reasons[i]}" ;;
    root)
        if [ "$root" = no ]; then
            echo "not run here: needs root: ${names[i]}: ${root_reasons[i]}"
            not_run=$((not_run + 1))
        fi
        ;;
    esac
done

# Nothing outside the mutants' own folders may have been touched.
[ -c /dev/null ] || { echo "mutants: /dev/null is no longer a device" >&2; failed=$((failed + 1)); }
if [ -n "$tester" ]; then
    # Files of others may come and go meanwhile: find's status says nothing.
    strays=$(find /tmp /var/tmp /dev/shm -xdev -uid "$tester" -not -path "$scratch/*" 2>/dev/null |
        head -n 5 || true)
    if [ -n "$strays" ]; then
        echo "mutants: files written outside the mutants' folders: $strays" >&2
        failed=$((failed + 1))
    fi
fi

summary="$passed passed, $failed failed"
[ "$not_run" -eq 0 ] || summary+=", $not_run not run here (they need root)"
echo "$summary ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ]
