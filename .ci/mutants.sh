#!/usr/bin/env bash
# Mutation stage: every failure check of the driver must be guarded by a test.
#
#   bash .ci/mutants.sh
#
# Each row of the table below changes one check of src/driver/main.cpp (a
# text that must occur exactly once, and what replaces it), says why the
# check is there, and names its guards: the tests, as ctest lists them, that
# fail without it. The stage builds the tool once per row, with only that
# change, and runs its guards against it, one after another, until one
# fails; when none does, it runs every GoogleTest and streams case that runs
# the binary, and the mutant is caught when any of them fails (the row is then named as one
# whose guards are to be put right). Rows that are equivalent to the code as
# it stands in every reachable case are listed with the reason and not run.
# A row whose text no longer occurs exactly once, or that names a test ctest
# does not list, fails the stage before any mutant is built: the table is
# kept with the code and the tests. FACTSGEN_MUTANTS_ALL=1 runs every test
# against every mutant and lists all that catch it.
#
# A row whose only guard needs root (root_mutant, with a sixth text: why)
# runs when the stage runs as root, as in CI; run as another user, the stage
# lists it as not run here, with that reason, and passes without it.
#
# The tests run as they do in the suite, each in a temporary folder of its
# own, and as a throwaway user without any capability when the stage runs as
# root: a mutant cannot touch a file outside its folders (nor delete
# /dev/null). FACTSGEN_MUTANT_JOBS sets how many mutants are tried at once
# (default: twice the number of processors), FACTSGEN_MUTANT_BUILDERS how
# many are built at once (default: the number of processors).
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
umask 022
cd "$(dirname "$0")/.."
started=$SECONDS
driver=src/driver/main.cpp

kinds=() names=() patterns=() replacements=() reasons=() root_reasons=() guards=()
row() { # kind name pattern replacement reason why-it-needs-root guards
    kinds+=("$1") names+=("$2") patterns+=("$3") replacements+=("$4") reasons+=("$5")
    root_reasons+=("$6") guards+=("$7")
}
mutant() { row run "$1" "$2" "$3" "$4" "" "${5:-}"; }
root_mutant() { row root "$1" "$2" "$3" "$4" "$5" "${6:-}"; }
equivalent() { row equivalent "$@" "" ""; }
unreachable() { row unreachable "$@" "" ""; }

# ---- the table --------------------------------------------------------------
# mutant NAME 'text in main.cpp' 'its replacement' 'why the check exists' \
#     'its guards, first the one that shows it best'
# root_mutant NAME 'text' 'replacement' 'why the check exists' 'why it needs root' 'guards'

# Command line.
mutant too_many_arguments \
    'if (argc < 3 || argc > 4) {' 'if (argc < 3) {' \
    'a fifth argument is a wrong command line, not something to ignore' \
    'cases/table.row/usage_four_arguments'
mutant too_few_arguments \
    'if (argc < 3 || argc > 4) {' 'if (argc > 4) {' \
    'without both paths there is nothing to read or write (argv[2] is null)' \
    'cases/table.row/usage_one_argument cases/table.row/usage_no_arguments'
mutant unknown_flag \
    'if (strcmp(argv[3], discard_junk_flag) != 0) {' 'if (false) {' \
    'a third argument that is not the flag, however close, is a wrong command line' \
    'cases/table.row/usage_flag_in_other_case cases/table.row/usage_flag_with_a_blank cases/table.row/usage_flag_first'
mutant no_program_name \
    $'bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != \'\\0\';' 'bool named = true;' \
    'started without an argument vector, the usage line must still name the tool' \
    'cases/table.row/usage_without_argument_vector'
mutant empty_program_name \
    $' && argv[0][0] != \'\\0\';' ';' \
    'an empty program name must not leave the usage line without a name' \
    'cases/table.row/usage_without_argument_vector'
equivalent argc_or_argv0 \
    'bool named = argc > 0 && argv[0]' 'bool named = argv[0]' \
    'argv[argc] is always null, so argv[0] is null whenever argc is 0'
equivalent argv0_or_argc \
    'argc > 0 && argv[0] != nullptr &&' 'argc > 0 &&' \
    'argv[0] is never null when argc is above 0'

# Standard descriptors and signals.
mutant closed_standard_streams \
    'if (fcntl(fd, F_GETFD) == -1 && errno == EBADF &&' 'if (false &&' \
    'a closed standard descriptor would be taken by the input or the output, and messages or the banner would land in the facts base' \
    'cases/table.row/null_device_unopenable streams_closed_standard_streams'
mutant null_device_unopenable \
    'O_WRONLY) != fd) {' 'O_WRONLY) != fd && false) {' \
    'when /dev/null cannot stand in for a closed descriptor, the run must end before it opens a file that would take its place' \
    'cases/table.row/null_device_unopenable streams_null_device_unavailable'
mutant null_device_unopenable_unsaid \
    'fail_errno("open", "/dev/null", errno);' 'exit(failure_status);' \
    'where standard error is open, a run that cannot stand /dev/null in for a closed descriptor says why it ends' \
    'cases/table.row/null_device_unopenable streams_null_device_unavailable'
equivalent getfd_errno \
    'F_GETFD) == -1 && errno == EBADF &&' 'F_GETFD) == -1 &&' \
    'fcntl F_GETFD fails only with EBADF'
mutant broken_pipe_signal \
    'signal(SIGPIPE, SIG_IGN);' '' \
    'a reader of the output that goes away must end the run with the failed write and its message, not a silent signal' \
    'streams_reader_quits_early'
mutant file_size_limit_signal \
    'signal(SIGXFSZ, SIG_IGN);' '' \
    'a file size limit must fail the write with its message (EFBIG), not kill the run without a word' \
    'cases.file_size_limit'

# The input.
mutant input_not_opened \
    'if (fin == nullptr) {' 'if (false) {' \
    'a missing or unreadable input is reported, not read through a null stream' \
    'cases/table.row/missing_input_leaves_output_alone cases/table.row/path_past_path_max'
mutant input_fstat_failure \
    'if (fstat(fileno(fin), status) != 0) {' 'if (fstat(fileno(fin), status) != 0 && false) {' \
    'without the input'"'"'s status the directory and same-file checks would work on garbage' \
    'streams_check_that_cannot_be_made'
mutant input_directory \
    'if (S_ISDIR(status->st_mode)) {' 'if (false) {' \
    'a directory opens for reading and fails only at the first read: it must be refused before the output is emptied' \
    'cases/table.row/directory_as_input'

# Input and output the same file, or the file standard output or standard
# error goes to.
mutant same_fifo_first_look \
    $'    refuse_same_fifo(input_path, output_path);\n' '' \
    'one FIFO as both, with no other writer, would hang in the open of the input: it is refused before that open' \
    'streams_check_that_cannot_be_made streams_same_fifo_or_pipe'
mutant same_fifo_first_look_any_kind \
    ' && S_ISFIFO(input_status.st_mode) &&' ' &&' \
    'the first look at the paths refuses a FIFO only: a file of another kind is refused or reported as before, by its open (a directory as both: Is a directory)' \
    'cases/table.row/directory_as_input_and_output cases/table.row/null_device_as_both streams_terminal_as_both'
mutant same_file_input \
    'if (!S_ISCHR(output_status.st_mode) && same_file(input_status, output_status)) {' 'if (false) {' \
    'emptying the output would empty the input before it is read; only the open descriptors cannot be raced (a symlink renamed between a look and the open)' \
    'cases/table.row/same_file cases/table.row/same_file_hard_link cases/table.row/same_file_symbolic_link cases/table.row/same_file_other_spelling streams_output_raced_by_rename'
mutant output_fstat_failure \
    'if (fstat(fd, &output_status) != 0) {' 'if (fstat(fd, &output_status) != 0 && false) {' \
    'an output whose status cannot be had (ENOENT too) might be the input or a standard stream'"'"'s file: the run ends before emptying it' \
    'streams_check_that_cannot_be_made'
mutant same_file_character_device \
    '!S_ISCHR(output_status.st_mode) && ' '' \
    'a character device (a terminal, /dev/null) is shared without harm: /dev/null as both must work' \
    'cases/table.row/null_device_as_both streams_terminal_as_both'
mutant same_file_regular_only \
    '!S_ISCHR(output_status.st_mode) &&' 'S_ISREG(output_status.st_mode) &&' \
    'a FIFO or pipe as both would wait for ever for the writer factsgen holds; a block device as both would be overwritten' \
    'streams_same_block_device streams_check_that_cannot_be_made'
root_mutant same_block_device_other_node \
    $'if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) {\n        return a.st_rdev == b.st_rdev;\n    }' '' \
    'a block device is the same device under any node that names it' \
    'its guards, streams_same_block_device and streams_standard_stream_on_block_device, set up loop devices' \
    'streams_same_block_device streams_standard_stream_on_block_device'
equivalent block_device_one_side \
    'if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) {' 'if (S_ISBLK(a.st_mode)) {' \
    'a block device and a file of another kind are never the same file, and a file of another kind has no device number (st_rdev 0)'
mutant same_file_device \
    'return a.st_dev == b.st_dev && a.st_ino == b.st_ino;' 'return a.st_ino == b.st_ino;' \
    'an inode number is unique only on its own file system: a file elsewhere with the same number is another file' \
    'streams_same_inode_other_file_system'
mutant same_file_inode \
    'return a.st_dev == b.st_dev && a.st_ino == b.st_ino;' 'return a.st_dev == b.st_dev;' \
    'only the same file is refused, not every file on the same file system' \
    'cases/table.row/road_of_one_file'
mutant standard_stream_fstat_failure \
    'if (fstat(stream.fd, &status) != 0) {' 'if (fstat(stream.fd, &status) != 0 && false) {' \
    'a standard stream whose status cannot be had might go to the output: the run ends before opening it' \
    'streams_check_that_cannot_be_made'
mutant same_file_standard_output \
    '{STDOUT_FILENO, "standard output goes to the same file"},' '' \
    'the banner and the closing message would be written over the facts' \
    'cases/table.row/output_where_standard_output_goes'
mutant same_file_standard_error \
    '{STDERR_FILENO, "standard error goes to the same file"},' '' \
    'the messages would be written over the facts' \
    'cases/table.row/output_where_standard_error_goes'
mutant standard_stream_any_kind \
    'if (storage && same_file(status, output_status)) {' 'if (same_file(status, output_status)) {' \
    'a pipe or character device that standard output goes to may also be the output (factsgen in.csv /dev/stdout | ...)' \
    'streams_standard_output_pipe streams_reader_quits_early'
mutant standard_stream_regular_file \
    'S_ISREG(status.st_mode) || ' '' \
    'a regular file that standard output or standard error goes to would get the banner or the messages over the facts' \
    'cases/table.row/output_where_standard_output_goes cases/table.row/output_where_standard_error_goes'
root_mutant standard_stream_block_device \
    ' || S_ISBLK(status.st_mode);' ';' \
    'a block device that standard output or standard error goes to would get the banner or the messages over the facts' \
    'its one guard, streams_standard_stream_on_block_device, sets up a loop device' \
    'streams_standard_stream_on_block_device'

# The output.
mutant output_not_opened \
    'if (fd < 0) {' 'if (false) {' \
    'an output that cannot be opened is reported with its own reason' \
    'cases/table.row/output_in_missing_folder cases/table.row/output_is_a_directory cases/table.row/long_path_output_in_missing_folder'
mutant output_not_created \
    'O_WRONLY | O_CREAT | O_NOCTTY' 'O_WRONLY | O_NOCTTY' \
    'an output that does not exist yet is created' \
    'cases/table.row/output_created_empty_input'
mutant output_mode \
    'O_NOCTTY, 0666);' 'O_NOCTTY, 0600);' \
    'a new output is created as fopen'"'"'s "w" creates one, readable by others where the umask allows' \
    'cases/table.row/output_created_empty_input'
mutant output_not_emptied \
    'if (S_ISREG(output_status.st_mode) && ftruncate(fd, 0) != 0) {' 'if (false) {' \
    'the facts base replaces what the output held' \
    'cases/table.row/output_emptied_empty_input cases/table.row/output_emptied_first_line_bad'
mutant output_truncate_failure \
    'ftruncate(fd, 0) != 0) {' '(ftruncate(fd, 0), false)) {' \
    'an output that could not be emptied would keep old data after the facts' \
    'streams_check_that_cannot_be_made'
mutant output_truncate_any_kind \
    'S_ISREG(output_status.st_mode) && ftruncate' 'ftruncate' \
    'only a regular file has a length to cut: /dev/null, a terminal or a FIFO as the output is written as it is' \
    'cases/table.row/null_device_as_both cases/table.row/full_disk_one_fact'
unreachable output_stream_not_made \
    'if (fout == nullptr) {' 'if (false) {' \
    'fdopen fails only when memory for the stream cannot be had, and the heap already grown for the banner'"'"'s buffer and the input'"'"'s stream has room for it'
mutant output_not_kept \
    'if (fclose(fout) != 0) {' 'if (fclose(fout) != 0 || (lineno == 1 && unlink(output_path) != 0)) {' \
    'the output is created as soon as the input is open, even when no line is written to it' \
    'cases/table.row/output_created_empty_input cases/table.row/output_emptied_empty_input'

# Blank and comment lines, kept and dropped.
mutant blank_by_length \
    $'bool blank = line[0] != \'\\0\' && line[1] == \'\\0\';' 'bool blank = read == 1;' \
    'a line is blank by its text up to the first NUL, not by the bytes read' \
    'cases/table.row/second_byte_nul_is_blank_kept'
mutant blank_lone_line_feed_only \
    $'line[0] != \'\\0\' &&' $'line[0] == \'\\n\' &&' \
    'a single character at the end of the file, without a line feed, is a blank line too' \
    'cases/table.row/any_single_character_is_blank_kept cases/table.row/one_character_no_line_feed_is_blank_kept'
mutant junk_never_dropped \
    'if (!discard_junk) {' 'if (true) {' \
    'with the flag, blank and comment lines are dropped' \
    'cases/table.row/lines_of_every_class_dropped cases/table.row/road_of_one_file_junk_dropped'
mutant junk_always_dropped \
    'if (!discard_junk) {' 'if (false) {' \
    'without the flag, blank and comment lines are kept' \
    'cases/table.row/lines_of_every_class_kept cases/table.row/road_of_one_file'
mutant flag_not_taken \
    'discard_junk = 1;' '' \
    'the flag, once accepted, is the one that drops junk' \
    'cases/table.row/output_created_junk_dropped cases/table.row/lines_of_every_class_dropped'
mutant comment_written_as_blank \
    'fwrite_unlocked(line, 1, static_cast<size_t>(read), fout);' $'fputc_unlocked(\'\\n\', fout);' \
    'a comment line is copied, not made blank' \
    'cases/table.row/comment_copied_as_it_is_kept'
mutant comment_written_as_text_line \
    'fwrite_unlocked(line, 1, static_cast<size_t>(read), fout);' \
    $'fwrite_unlocked(line, 1, strcspn(line, "\\r\\n"), fout), fputc_unlocked(\'\\n\', fout);' \
    'a comment is copied byte for byte: its carriage return, a NUL inside, no line feed where it had none' \
    'cases/table.row/comment_copied_with_cr_lf_kept cases/table.row/comment_copied_without_line_feed_kept cases/table.row/comment_with_nul_keeps_line_feed_kept'

# The line loop.
mutant read_error_inside_line \
    'getline(&line, &len, fin)) != -1 && !ferror_unlocked(fin)) {' 'getline(&line, &len, fin)) != -1) {' \
    'a line cut short by a read error must not be handled as a line' \
    'streams_read_error_mid_line'
mutant parse_failure \
    'if (ret != parse_ok) {' 'if (false) {' \
    'a line that is not a data line, comment or blank line ends the run with its message' \
    'cases/table.row/parse_error_keeps_earlier_lines cases/table.row/negative_keeps_earlier_lines'
mutant no_flush_before_parse_failure \
    $'flush_before_failure(fout, output_path);\n            fail_parse' 'fail_parse' \
    'the facts before a bad line must reach the output, and their loss be the message when they cannot' \
    'cases/table.row/full_disk_two_facts_then_a_bad_line'
mutant write_error_per_line \
    $'if (ferror_unlocked(fout)) {\n            fail_errno' $'if (false) {\n            fail_errno' \
    'a failed write must end the run at once, not after translating into the void (or never, on endless input)' \
    'streams_write_error_mid_output streams_endless_input_into_full_device'

# After the loop.
mutant read_error_not_checked \
    'if (ferror_unlocked(fin) || !feof_unlocked(fin)) {' 'if (false) {' \
    'a failed read is not the end of the input' \
    'cases/table.row/read_error cases/table.row/read_error_injected'
mutant end_of_input_not_checked \
    'if (ferror_unlocked(fin) || !feof_unlocked(fin)) {' 'if (ferror_unlocked(fin)) {' \
    'getline also returns -1 when its buffer cannot grow: only the end of the file ends the input' \
    'cases.line_longer_than_memory_allows'
equivalent read_error_flag_after_loop \
    'if (ferror_unlocked(fin) || !feof_unlocked(fin)) {' 'if (!feof_unlocked(fin)) {' \
    'a read error never sets the end-of-file flag, and the loop stops at the first one, so !feof holds whenever ferror does'
mutant no_flush_before_read_failure \
    $'int error = errno;\n        flush_before_failure(fout, output_path);' 'int error = errno;' \
    'the facts read before a read error must reach the output, and their loss be the message when they cannot' \
    'streams_read_error_mid_line'
mutant close_failure \
    'if (fclose(fout) != 0) {' 'if ((fclose(fout), false)) {' \
    'a full disk is often seen only when the last buffer is written: the facts base is complete only once closed' \
    'cases/table.row/full_disk_one_fact'

# Flushing before a failure message, and the message's reason.
mutant message_path_cut \
    '"%s: %s: %s\n"' '"%s: %.256s: %s\n"' \
    'a message names the whole path, however long' \
    'cases/table.row/path_past_path_max cases/table.row/name_past_name_max cases/table.row/long_path_missing_input'
mutant flush_before_failure_skipped \
    'if (fflush(fout) != 0 || ferror(fout)) {' 'if (ferror(fout)) {' \
    'the facts in the buffer are written before the failure message, and a failure to write them is the message' \
    'cases/table.row/full_disk_two_facts_then_a_bad_line streams_read_error_mid_line'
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
all=${FACTSGEN_MUTANTS_ALL:-0}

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
    case ${kinds[i]} in run | root)
        if [ -z "${guards[i]}" ] && [ "$all" = 0 ]; then
            broken=$((broken + 1))
            echo "FAILED ${names[i]}: the row names no guard"
        fi
        ;;
    esac
done
[ "$broken" -eq 0 ] || fail "the table does not fit $driver ($broken rows): change it with the code"

# Twice the processors: the tests spend much of their time waiting on the
# binary, on strace and on readers.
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
    # Picked at random: another run of the stage on the machine has its own.
    for tester in $(shuf -i 60000-64999); do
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
sandboxed=" "

echo "== cmake --preset mutants: the tool and the tests that run it, in $build"
# Without link-time optimisation: a mutant is then rebuilt by compiling the
# driver alone and a plain link.
(cd "$copy" && cmake --preset mutants -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF >/dev/null)
gtests=(cases_test whole_file_test)
cmake --build "$build" -j "$jobs" --target factsgen "${gtests[@]}" >/dev/null

# A unit is one run of a test program: "gtest <program> <filter>" or
# "streams <case>". Every test that runs the binary is in one of these.
listed=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p')
: >"$scratch/units"
for t in "${gtests[@]}"; do echo "gtest $t *" >>"$scratch/units"; done
sed -n 's/^streams_/streams /p' <<<"$listed" >>"$scratch/units"
grep -q '^streams ' "$scratch/units" || fail "ctest lists no streams tests"

# The units of a row's guards: its gtest names joined in one filter for each
# program, in the order named, and each streams case on its own.
guard_units() { # guards
    local g filter_cases='' filter_whole='' streams=()
    for g in $1; do
        case $g in
        streams_*) streams+=("streams ${g#streams_}") ;;
        whole_file.*) filter_whole+=${filter_whole:+:}$g ;;
        *) filter_cases+=${filter_cases:+:}$g ;;
        esac
    done
    [ -z "$filter_cases" ] || echo "gtest cases_test $filter_cases"
    [ -z "$filter_whole" ] || echo "gtest whole_file_test $filter_whole"
    [ ${#streams[@]} -eq 0 ] || printf '%s\n' "${streams[@]}"
}
unknown=0
for i in "${!names[@]}"; do
    for g in ${guards[i]}; do
        if ! grep -qxF -- "$g" <<<"$listed"; then
            echo "FAILED ${names[i]}: its guard $g is not a test that ctest lists"
            unknown=$((unknown + 1))
        fi
    done
done
[ "$unknown" -eq 0 ] || fail "the table names $unknown tests that are not there: change it with the tests"

# One unit against one binary, in a folder of its own; writes the exit
# status and the names of the failed tests.
run_unit() { # mutant number unit...
    local binary=$scratch/mutants/$1/factsgen dir=$runs/$1/$2 unit=("${@:3}")
    mkdir -p "$dir/tmp"
    printf '%s\n' "${unit[*]}" >"$dir/unit"
    local command limit as=()
    case ${unit[0]} in
    gtest) command=("$build/tests/${unit[1]}" "--gtest_filter=${unit[2]}") limit=600 ;;
    streams) command=(bash "$copy/tests/streams/streams.sh" "${unit[1]}" "$binary") limit=300 ;;
    esac
    local key=${unit[*]}
    if [[ $sandboxed == *" ${key// /:} "* ]]; then
        as=(sandbox "$dir")
    elif [ -n "$tester" ]; then
        chown -R "$tester:$tester" "$dir"
        as=(as_tester)
    fi
    local status=0
    (cd "$dir" && "${as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME="$dir" \
        TMPDIR="$dir/tmp" FACTSGEN_BINARY="$binary" timeout "$limit" "${command[@]}") \
        </dev/null >"$dir/log" 2>&1 || status=$?
    echo "$status" >"$dir/status"
    if [ "${unit[0]}" = gtest ]; then
        sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*[./][A-Za-z0-9_./]*\).*/\1/p' "$dir/log" |
            sort -u >"$dir/names"
    fi
}

# What a unit said about its binary: nothing when it passed (or skipped),
# else the tests that failed.
verdict() { # mutant number
    local dir=$runs/$1/$2 status unit
    read -ra unit <"$dir/unit"
    local label=${unit[1]}
    [ "${unit[0]}" = gtest ] || label=streams_$label
    status=$(cat "$dir/status")
    case $status in
    0 | 77) ;;
    124) echo "$label (timed out)" ;;
    125 | 126 | 127) echo "!$label could not be run (exit status $status)" ;;
    *) if [ "${unit[0]}" = gtest ] && [ -s "$dir/names" ]; then
        cat "$dir/names"
    else
        echo "$label"
    fi ;;
    esac
}

# Runs a mutant's guards until one fails, then, when none did, every unit;
# writes what caught it, and whether it took more than its guards.
try_mutant() { # mutant
    local name=$1 n=0 unit caught='' found begun=$SECONDS
    local out=$scratch/mutants/$name
    if [ "$all" = 0 ]; then
        while read -r -a unit; do
            n=$((n + 1))
            run_unit "$name" "guard$n" "${unit[@]}"
            caught=$(verdict "$name" "guard$n")
            [ -z "$caught" ] || break
        done <"$out/guards"
    fi
    if [ -z "$caught" ]; then
        [ "$all" = 1 ] || echo unguarded >"$out/unguarded"
        n=0
        while read -r -a unit; do
            n=$((n + 1))
            run_unit "$name" "unit$n" "${unit[@]}"
            found=$(verdict "$name" "unit$n")
            caught+=${found:+$found$'\n'}
            [ -z "$found" ] || [ "$all" = 1 ] || break
        done <"$scratch/units"
    fi
    printf '%s' "$caught" | tr '\n' ' ' >"$out/caught"
    echo $((SECONDS - begun)) >"$out/seconds"
}
export -f run_unit verdict try_mutant sandbox as_tester
export scratch runs build copy tester sandboxed all

install_binary() { # name
    mkdir -p "$scratch/mutants/$1"
    cp "$build/factsgen" "$scratch/mutants/$1/factsgen"
}

# The mutants are built by one builder for each processor, each a copy of
# the tree of its own, with the tool alone configured (the others made
# ready while the tests run against the tool as it stands); a mutant is
# tried as soon as it is built.
builders=${FACTSGEN_MUTANT_BUILDERS:-$(nproc)}
for b in $(seq 2 "$builders"); do
    mkdir -p "$scratch/builder$b"
    tar -C "$copy" --exclude=./build-mutants -c . | tar -x -C "$scratch/builder$b"
    (cd "$scratch/builder$b" && cmake --preset mutants -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
        -DBUILD_TESTING=OFF >/dev/null && cmake --build build-mutants --target factsgen >/dev/null) &
done
# The tool as it stands must pass every one of these tests, or a mutant
# would look caught by a failure of its own.
echo "== the tests against the tool as it stands ($((SECONDS - started)) s so far)"
install_binary original
baseline_units() { # units file
    local n=0 unit
    while read -r unit; do
        n=$((n + 1))
        printf 'original base%s %s\n' "$n" "$unit"
    done <"$1"
}
run_units() { # reads lines of: mutant number unit...
    xargs -r -P "$jobs" -L 1 bash -c 'run_unit "$@"' run_unit
}
try_mutants() { # reads mutants' names, a name a line
    xargs -r -P "$jobs" -n 1 bash -c 'try_mutant "$@"' try_mutant
}
baseline_units "$scratch/units" | run_units || fail "the tests could not be run"
skips() { # number
    [ "$(cat "$runs/original/$1/status")" = 77 ]
}
count=$(wc -l <"$scratch/units")
if [ -n "$tester" ]; then
    : >"$scratch/as-root"
    for n in $(seq "$count"); do
        if skips "base$n"; then
            sandboxed+="$(tr ' ' ':' <"$runs/original/base$n/unit") "
            cat "$runs/original/base$n/unit" >>"$scratch/as-root"
        fi
    done
    if [ -s "$scratch/as-root" ]; then
        command -v bwrap >/dev/null ||
            fail "bubblewrap is not installed: the cases that need root run as root in its sandbox"
        n=0
        while read -r unit; do
            n=$((n + 1))
            printf 'original root%s %s\n' "$n" "$unit"
        done <"$scratch/as-root" | run_units || fail "the tests could not be run"
        n=0
        while read -r unit; do
            n=$((n + 1))
            skips "root$n" && sandboxed=${sandboxed/" ${unit// /:} "/" "}
        done <"$scratch/as-root"
        [ "$sandboxed" = " " ] || echo "as root, in a sandbox of bubblewrap:$sandboxed"
    fi
fi
baseline=
for n in $(seq "$count"); do
    number=base$n
    if [ -s "$scratch/as-root" ] && grep -qxF "$(cat "$runs/original/$number/unit")" "$scratch/as-root"; then
        number=root$(grep -nxF "$(cat "$runs/original/$number/unit")" "$scratch/as-root" | cut -d: -f1)
    fi
    baseline+=$(verdict original "$number")
    if skips "$number"; then
        echo "note: $(cat "$runs/original/$number/unit") skips here, so it catches nothing: $(tail -n 1 "$runs/original/$number/log")"
    elif [ -n "$(verdict original "$number")" ]; then
        cat "$runs/original/$number/log"
    fi
done
[ -z "$baseline" ] || fail "the tool as it stands fails: $baseline"

to_run=()
for i in "${!names[@]}"; do
    case ${kinds[i]} in
    run) to_run+=("$i") ;;
    root) [ "$root" = no ] || to_run+=("$i") ;;
    esac
done
echo "== ${#to_run[@]} mutants, built by $builders builders, each against its guards, $jobs at a time ($((SECONDS - started)) s so far)"
wait
build_mutants() { # builder: every builders-th mutant, starting with the builder's own
    local tree=$copy k i name
    [ "$1" = 1 ] || tree=$scratch/builder$1
    cp "$tree/build-mutants/factsgen" "$tree/unchanged"
    for k in "${!to_run[@]}"; do
        [ $((k % builders + 1)) = "$1" ] || continue
        i=${to_run[k]} name=${names[i]}
        printf '%s' "${original/"${patterns[i]}"/"${replacements[i]}"}" >"$tree/$driver"
        if cmake --build "$tree/build-mutants" --target factsgen >"$scratch/build-$name.log" 2>&1 &&
            ! cmp -s "$tree/build-mutants/factsgen" "$tree/unchanged"; then
            mkdir -p "$scratch/mutants/$name"
            cp "$tree/build-mutants/factsgen" "$scratch/mutants/$name/factsgen"
            guard_units "${guards[i]}" >"$scratch/mutants/$name/guards"
            echo "$name"
        else
            echo "$i" >>"$scratch/unbuilt"
        fi
    done
    printf '%s' "$original" >"$tree/$driver"
}
: >"$scratch/unbuilt"
for b in $(seq "$builders"); do
    build_mutants "$b" &
done | try_mutants || fail "the tests could not be run"
wait
mapfile -t unbuilt <"$scratch/unbuilt"

echo "== results ($((SECONDS - started)) s so far)"
passed=0 failed=0
for i in "${to_run[@]}"; do
    name=${names[i]}
    if [[ " ${unbuilt[*]} " == *" $i "* ]]; then
        echo "FAILED $name: the mutant does not build, or builds to the tool as it stands:"
        grep -m 5 'error' "$scratch/build-$name.log" || true
        failed=$((failed + 1))
        continue
    fi
    caught=$(cat "$scratch/mutants/$name/caught")
    if [[ $caught == *'!'* ]]; then
        echo "FAILED $name: ${caught% }"
        failed=$((failed + 1))
    elif [ -n "$caught" ]; then
        unguarded=
        [ ! -e "$scratch/mutants/$name/unguarded" ] || unguarded=" (not by its guards: name it there)"
        echo "caught $name in $(cat "$scratch/mutants/$name/seconds") s: ${caught% }$unguarded"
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
