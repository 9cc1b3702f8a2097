// What a run of the built binary must do, one row for each case: the files
// its folder holds, its arguments and how it is started, and then its exit
// status, standard output, standard error and the bytes of its output file.
// Every row runs in a fresh folder of its own, which is the current folder of
// the run and of the checks, so that the paths in a row are relative to it.
//
// Every row is also checked for what every run must keep: the input file is
// left as it was, a new output is created as fopen's "w" creates one, and no
// file appears in the folder but the output. The man page's lists of
// messages and exit statuses are checked against the rows at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "expect_bytes.hpp"
#include "parse_line_model.hpp"
#include "test_constants.hpp"
#include "tool_runner.hpp"

namespace {

// The folder before the run. Folders on the way to the input are created;
// a setup makes what a row needs beyond the input and an old output. The
// output is where the row's arguments send it unless output_name says.
struct start_files {
    start_files(std::optional<std::string> input_bytes = std::nullopt,
                std::optional<std::string> old_output_bytes = std::nullopt,
                void (*setup_step)() = nullptr, std::string input_at = "in.csv",
                std::string output_at = "")
        : input(std::move(input_bytes)), old_output(std::move(old_output_bytes)), setup(setup_step),
          input_name(std::move(input_at)), output_name(std::move(output_at)) {}
    std::optional<std::string> input;      // in input_name
    std::optional<std::string> old_output; // at the output's path
    void (*setup)();                       // after the input and the old output
    std::string input_name;
    std::string output_name; // empty: the output argument's
};

start_files no_files() {
    return start_files();
}

start_files input(const std::string &bytes) {
    return start_files(bytes);
}

// Standard error and the exit status; standard output follows from them.
struct outcome {
    int status;
    std::string err;
};

outcome success() {
    return {0, ""};
}

outcome failure(const std::string &message) {
    return {255, message};
}

// What the output file holds after the run.
struct expected_output {
    enum { bytes, absent, beginning, no_file } kind;
    std::string text; // all of it, or the whole of which it is a beginning
    size_t most;      // for a beginning: its largest size
};

expected_output holds(const std::string &bytes) {
    return {expected_output::bytes, bytes, 0};
}

expected_output absent() {
    return {expected_output::absent, "", 0};
}

// A non-empty beginning of whole, of at most `most` bytes.
expected_output beginning_of(const std::string &whole, size_t most) {
    return {expected_output::beginning, whole, most};
}

// An output that is a device or a directory, where no regular file is made.
expected_output no_file_made() {
    return {expected_output::no_file, "", 0};
}

// How the run is started: the program name, and a fault injected with strace.
enum class start { as_built, as_my_name, without_argument_vector };
enum class fault { none, read_error, null_device_unopenable };

struct conditions {
    conditions(std::vector<resource_limit> limits_set = {}, start started = start::as_built,
               fault injection = fault::none)
        : limits(std::move(limits_set)), how(started), injected(injection) {}
    std::vector<resource_limit> limits;
    start how;
    fault injected;
};

struct run_row {
    run_row(std::string row_name, start_files start_with, std::vector<std::string> arguments,
            outcome expected, expected_output expected_file, conditions run_when = {})
        : name(std::move(row_name)), files(std::move(start_with)), args(std::move(arguments)),
          result(std::move(expected)), output(std::move(expected_file)), when(std::move(run_when)) {
    }
    std::string name;
    start_files files;
    std::vector<std::string> args; // after the program name
    outcome result;
    expected_output output;
    conditions when;
};

// A failed row is named, not dumped byte by byte.
void PrintTo(const run_row &row, std::ostream *out) {
    *out << row.name;
}

const std::vector<std::string> plain_args{"in.csv", "out.pl"};
const std::vector<std::string> junk_args{"in.csv", "out.pl", "--discard-junk"};

// ---- running a row ----------------------------------------------------------

bool strace_works() {
    static const bool works =
        std::system("strace -qq -o /dev/null true >/dev/null 2>&1 </dev/null") == 0;
    return works;
}

const char *skip_reason(const conditions &when) {
    if (when.how != start::as_built && under_emulator()) {
        return "the emulator cannot hand on a program name of its own, nor none at all";
    }
    if (when.injected == fault::none) {
        return nullptr;
    }
    if (under_emulator()) {
        return "strace would inject the fault into the emulator's own system calls";
    }
    if (getenv("FACTSGEN_WRAPPER") != nullptr) {
        return "strace would inject the fault into the wrapper's own system calls";
    }
    if (!strace_works()) {
        return "strace is not installed, or cannot trace here (Debian package strace)";
    }
    return nullptr;
}

// strace fails the first call that its fault names on the path it names. A
// closed standard output is left to the binary by a shell that closes it
// and starts the binary in its own place, so that strace's own output does
// not fill the gap. This is the C++ side of tests/lib.sh's injecting, which
// the shell tests run their faults with.
std::vector<std::string> launcher_of(fault injected, const std::string &folder) {
    std::vector<std::string> words;
    if (injected == fault::none) {
        return words;
    }
    // LeakSanitizer cannot work in a traced process, and says so at the exit;
    // the options already given are kept.
    if (FACTSGEN_SANITIZED) {
        const char *given = std::getenv("ASAN_OPTIONS");
        const std::string before =
            given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
        words = {"env", "ASAN_OPTIONS=" + before + "detect_leaks=0"};
    }
    words.insert(words.end(), {"strace", "-qq", "-o", "/dev/null"});
    if (injected == fault::read_error) {
        words.insert(words.end(), {"-P", folder + "/in.csv", "-e", "trace=read", "-e",
                                   "inject=read:error=EIO:when=1", "--"});
    } else {
        words.insert(words.end(), {"-P", "/dev/null", "-e", "trace=openat", "-e",
                                   "inject=openat:error=EMFILE:when=1", "--", "/bin/sh", "-c",
                                   "exec \"$@\" >&-", "sh"});
    }
    return words;
}

std::vector<std::string> argv_of(const run_row &row) {
    std::vector<std::string> argv;
    switch (row.when.how) {
    case start::without_argument_vector:
        return argv;
    case start::as_my_name:
        argv.push_back("my-name");
        break;
    case start::as_built:
        argv.push_back(tool_binary());
        break;
    }
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    return argv;
}

// The banner comes first on every run that has a standard output, and the
// closing message only after a run that succeeded.
std::string expected_out(const run_row &row) {
    if (row.when.injected == fault::null_device_unopenable) {
        return "";
    }
    return row.result.status == 0 ? banner + success_message : banner;
}

bool exists(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::set<std::string> folder_entries() {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The test process works in the row's folder for the length of the row:
// paths of thousands of characters are then the same for the binary and for
// the checks.
struct inside_folder {
    explicit inside_folder(const std::string &dir) : back(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~inside_folder() {
        std::filesystem::current_path(back);
    }
    inside_folder(const inside_folder &) = delete;
    inside_folder &operator=(const inside_folder &) = delete;
    std::filesystem::path back;
};

// The output argument is the second one; a command line too short to have
// one is checked for the usual name.
std::string output_path(const run_row &row) {
    if (!row.files.output_name.empty()) {
        return row.files.output_name;
    }
    return row.args.size() >= 2 ? row.args[1] : "out.pl";
}

void prepare(const run_row &row) {
    const start_files &files = row.files;
    std::filesystem::path folder = std::filesystem::path(files.input_name).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    if (files.input) {
        write_file(files.input_name, *files.input);
    }
    if (files.old_output) {
        write_file(output_path(row), *files.old_output);
    }
    if (files.setup != nullptr) {
        files.setup();
    }
}

void check_output(const std::string &name, const expected_output &output) {
    if (output.kind == expected_output::absent) {
        EXPECT_FALSE(exists(name)) << "there must be no " << name;
        return;
    }
    if (output.kind == expected_output::no_file) {
        struct stat status;
        EXPECT_FALSE(lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            << "no file must be made at " << name;
        return;
    }
    std::string got = read_file(name);
    if (output.kind == expected_output::bytes) {
        expect_bytes(got, output.text, "the output");
        return;
    }
    EXPECT_GT(got.size(), 0u) << "the output must hold what fitted";
    EXPECT_LE(got.size(), output.most);
    EXPECT_TRUE(output.text.compare(0, got.size(), got) == 0)
        << "the output must be a beginning of the facts base";
}

// What every run keeps, whatever the row: the input as it was, a new output
// that others may read and write as the umask allows, no other file. A row
// whose output is not made may leave nothing new at all, not even a folder
// on the way to the output.
void check_what_every_run_keeps(const run_row &row, const std::set<std::string> &before,
                                bool output_was_there) {
    if (row.files.input) {
        expect_bytes(read_file(row.files.input_name), *row.files.input, "the input");
    }
    const std::string output = output_path(row);
    struct stat status;
    if (!output_was_there && stat(output.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask) << "a new output's permissions";
    }
    const bool output_made =
        row.output.kind != expected_output::absent && row.output.kind != expected_output::no_file;
    std::string output_entry = *std::filesystem::path(output).begin();
    for (const std::string &name : folder_entries()) {
        EXPECT_TRUE(before.count(name) == 1 || (output_made && name == output_entry))
            << "the run left " << name << " in its folder";
    }
}

void check_run(const run_row &row) {
    if (const char *reason = skip_reason(row.when)) {
        GTEST_SKIP() << reason;
    }
    temp_dir dir;
    inside_folder inside(dir.root);
    prepare(row);
    const std::set<std::string> before = folder_entries();
    const bool output_was_there = exists(output_path(row));
    tool_result r =
        run_tool(argv_of(row), row.when.limits,
                 launcher_of(row.when.injected, std::filesystem::canonical(".").string()));
    EXPECT_EQ(r.status, row.result.status) << r.err;
    EXPECT_EQ(r.out, expected_out(row));
    expect_bytes(r.err, row.result.err, "standard error");
    check_output(output_path(row), row.output);
    check_what_every_run_keeps(row, before, output_was_there);
}

// ---- the table --------------------------------------------------------------

std::string repeated(const std::string &line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

void data_folder() {
    mkdir("data", 0755);
}

void taken_folder() {
    mkdir("taken", 0755);
}

void links_to_the_input() {
    EXPECT_EQ(link("in.csv", "hard.csv"), 0);
    EXPECT_EQ(symlink("in.csv", "soft.csv"), 0);
}

// The output is created, or emptied, as soon as the input has been opened:
// also when nothing is written to it, and before a bad first line is read.
void add_output_created_or_emptied(std::vector<run_row> &rows) {
    const struct {
        std::string name;
        std::string input;
        std::vector<std::string> args;
        outcome result;
    } cases[] = {
        {"empty_input", "", plain_args, success()},
        {"junk_dropped", "% dropped\n\n", junk_args, success()},
        {"first_line_too_large", "256,0,0,0\n1,2,3,4\n", plain_args, failure(too_large_at(1))},
        {"first_line_bad", "bad\n", plain_args, failure(parse_error_at(1))},
    };
    for (const auto &c : cases) {
        rows.push_back({"output_created_" + c.name, input(c.input), c.args, c.result, holds("")});
        rows.push_back({"output_emptied_" + c.name,
                        {c.input, "old facts, longer than anything written here\n"},
                        c.args,
                        c.result,
                        holds("")});
    }
}

// Blank and comment lines, kept and dropped.
void add_line_classes(std::vector<run_row> &rows) {
    const struct {
        std::string name;
        std::string input;
        std::string kept;
        std::string discarded; // with --discard-junk
    } cases[] = {
        {"one_character_no_line_feed_is_blank", "%", "\n", ""},
        {"any_single_character_is_blank", "x", "\n", ""},
        {"comment_copied_without_line_feed", "1,2,3,4\n% last", fact_1234 + "% last", fact_1234},
        {"comment_copied_with_cr_lf", "% crlf\r\n1,2,3,4\n", "% crlf\r\n" + fact_1234, fact_1234},
        {"second_byte_nul_is_blank", std::string("a\0bc\n", 5), "\n", ""},
        {"comment_copied_as_it_is", "%a,b 'q' lit(1).\n", "%a,b 'q' lit(1).\n", ""},
        // A NUL inside a comment must not swallow its line feed.
        {"comment_with_nul_keeps_line_feed", std::string("%a\0b\n3,0,1,2\n", 13),
         std::string("%a\0b\n", 5) + fact_3012, fact_3012},
        {"lines_of_every_class", "\n% a\n1,2,3,4\n\n3,0,1,2\n%\n",
         "\n% a\n" + fact_1234 + "\n" + fact_3012 + "%\n", fact_1234 + fact_3012},
    };
    for (const auto &c : cases) {
        rows.push_back({c.name + "_kept", input(c.input), plain_args, success(), holds(c.kept)});
        rows.push_back(
            {c.name + "_dropped", input(c.input), junk_args, success(), holds(c.discarded)});
    }
}

// The input under any name as the output.
void add_same_file(std::vector<run_row> &rows) {
    const struct {
        std::string name;
        std::string output;
    } names[] = {
        {"same_file", "in.csv"},
        {"same_file_other_spelling", "./in.csv"},
        {"same_file_hard_link", "hard.csv"},
        {"same_file_symbolic_link", "soft.csv"},
    };
    for (const auto &c : names) {
        rows.push_back({c.name,
                        {"1,2,3,4\n", std::nullopt, links_to_the_input},
                        {"in.csv", c.output},
                        failure(expected_line("same_file", {c.output})),
                        holds("1,2,3,4\n")});
    }
}

void add_command_lines(std::vector<run_row> &rows) {
    // A wrong command line touches no file.
    const struct {
        std::string name;
        std::vector<std::string> args;
    } wrong[] = {
        {"no_arguments", {}},
        {"one_argument", {"in.csv"}},
        {"four_arguments", {"in.csv", "out.pl", "--discard-junk", "x"}},
        {"flag_in_other_case", {"in.csv", "out.pl", "--Discard-Junk"}},
        {"flag_with_a_blank", {"in.csv", "out.pl", "--discard-junk "}},
        {"flag_first", {"--discard-junk", "in.csv", "out.pl"}},
    };
    for (const auto &c : wrong) {
        rows.push_back(
            {"usage_" + c.name, no_files(), c.args, failure(usage_line(tool_binary())), absent()});
    }
    rows.push_back({"usage_names_the_program_as_called",
                    no_files(),
                    {},
                    failure(usage_line("my-name")),
                    absent(),
                    {{}, start::as_my_name}});
    rows.push_back({"usage_without_argument_vector",
                    no_files(),
                    {},
                    failure(usage_line("factsgen")),
                    absent(),
                    {{}, start::without_argument_vector}});
}

std::vector<run_row> table_rows() {
    const std::string big = repeated("255,255,255,255\n", 2000);
    const std::string no_space = expected_line("fwrite", {"/dev/full", "No space left on device"});
    // 19 folders of 199 characters and one of 193, each with its slash:
    // 3,994 characters, and with a name of 6, paths of 4,000.
    const std::string long_folder =
        repeated(std::string(199, 'd') + "/", 19) + std::string(193, 'd') + "/";
    const std::string long_input = long_folder + "in.csv";
    const std::string too_long = std::string(3000, 'a') + "/" + std::string(3000, 'b');
    const std::string long_name(300, 'p');
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/in.csv";
    const std::string samples = "% two samples\n3,0,1,2\n 1, 2 ,0,1\n";

    std::vector<run_row> rows = {
        {"road_of_one_file", input("% three values\n3,0,1,2\n\n"), plain_args, success(),
         holds("% three values\n" + fact_3012 + "\n")},
        {"road_of_one_file_junk_dropped", input("% three values\n3,0,1,2\n\n"), junk_args,
         success(), holds(fact_3012)},

        // Lines that look like junk but are data lines.
        {"cr_lf_alone_is_data", input("1,2,3,4\n\r\n"), plain_args, failure(parse_error_at(2)),
         holds(fact_1234)},
        {"nul_first_is_data", input(std::string("1,2,3,4\n\0%\n", 11)), plain_args,
         failure(parse_error_at(2)), holds(fact_1234)},
        // A single character at the end of the file is blank, but a NUL is none.
        {"lone_nul_at_the_end_is_data", input(std::string("1,2,3,4\n\0", 9)), plain_args,
         failure(parse_error_at(2)), holds(fact_1234)},
        {"blanks_only_is_data", input("1,2,3,4\n \t\n"), plain_args, failure(parse_error_at(2)),
         holds(fact_1234)},
        {"percent_after_blanks_is_data", input("1,2,3,4\n  % not a comment\n"), plain_args,
         failure(parse_error_at(2)), holds(fact_1234)},

        // A bad line keeps what came before it; dropped lines still count.
        {"parse_error_keeps_earlier_lines",
         input("1,2,3,4\n1,2,3,4\n% c\n1,2,3,4\n1,2,3\n4,4,4,4\n"), plain_args,
         failure(parse_error_at(5)), holds(fact_1234 + fact_1234 + "% c\n" + fact_1234)},
        {"negative_keeps_earlier_lines", input("1,2,3,4\n-1,0,0,0\n"), plain_args,
         failure(negative_at(2)), holds(fact_1234)},
        {"too_large_on_the_first_line", input("256,0,0,0\n"), plain_args, failure(too_large_at(1)),
         holds("")},
        {"dropped_lines_still_count", input("% a\n\n% b\n\n1,2,3,4,5\n"), junk_args,
         failure(parse_error_at(5)), holds("")},

        // Files that cannot be opened. A missing input leaves the output
        // alone; a directory as the input is refused before the output is
        // touched, also when it is the output as well.
        {"missing_input_leaves_output_alone",
         {std::nullopt, "old facts\n"},
         {"missing.csv", "out.pl"},
         failure(expected_line("fopen", {"missing.csv", "No such file or directory"})),
         holds("old facts\n")},
        {"output_in_missing_folder",
         input("1,2,3,4\n"),
         {"in.csv", "nowhere/out.pl"},
         failure(expected_line("fopen", {"nowhere/out.pl", "No such file or directory"})),
         absent()},
        {"output_is_a_directory",
         {"1,2,3,4\n", std::nullopt, taken_folder},
         {"in.csv", "taken"},
         failure(expected_line("fopen", {"taken", "Is a directory"})),
         no_file_made()},
        {"directory_as_input",
         {std::nullopt, std::nullopt, data_folder},
         {"data", "out.pl"},
         failure(expected_line("fopen", {"data", "Is a directory"})),
         absent()},
        {"directory_as_input_and_output",
         {std::nullopt, std::nullopt, data_folder},
         {"data", "data"},
         failure(expected_line("fopen", {"data", "Is a directory"})),
         no_file_made()},

        // A full disk is found when the facts base is closed, and the run
        // stops at the first write that fails: it does not go on to report a
        // later bad line. Facts still in the buffer when a bad line ends the
        // run are written first, and their loss is what the run reports.
        {"full_disk_one_fact",
         input("1,2,3,4\n"),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},
        {"full_disk_2000_facts",
         input(big),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},
        {"full_disk_2000_facts_then_a_bad_line",
         input(big + "1,2,3\n"),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},
        {"full_disk_two_facts_then_a_bad_line",
         input("1,2,3,4\n5,6,7,8\nbad\n"),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},

        // A failed read is not the end of the input: reading this file at
        // offset 0 fails with EIO, and so does the injected first read.
        {"read_error",
         no_files(),
         {"/proc/self/mem", "out.pl"},
         failure(expected_line("getline", {"/proc/self/mem", "Input/output error"})),
         holds("")},
        {"read_error_injected",
         input(samples),
         plain_args,
         failure(expected_line("getline", {"in.csv", "Input/output error"})),
         holds(""),
         {{}, start::as_built, fault::read_error}},
        // Standard output closed: /dev/null stands in for it, and cannot be
        // opened; nothing is opened after that.
        {"null_device_unopenable",
         input(samples),
         plain_args,
         failure(expected_line("null_device", {"Too many open files"})),
         absent(),
         {{}, start::as_built, fault::null_device_unopenable}},

        // Devices are not refused as both.
        {"null_device_as_both", no_files(), {"/dev/null", "/dev/null"}, success(), no_file_made()},

        // The runner sends standard output and standard error to files: an
        // output naming either would get the banner or the messages over
        // the facts.
        {"output_where_standard_output_goes",
         input("1,2,3,4\n"),
         {"in.csv", "/dev/stdout"},
         failure(expected_line("same_as_stdout", {"/dev/stdout"})),
         no_file_made()},
        {"output_where_standard_error_goes",
         input("1,2,3,4\n"),
         {"in.csv", "/proc/self/fd/2"},
         failure(expected_line("same_as_stderr", {"/proc/self/fd/2"})),
         no_file_made()},

        // Paths of 4000 characters work, and messages carry the whole path,
        // however long: past PATH_MAX, with a name past NAME_MAX, and
        // through folders that are not there.
        {"paths_of_4000_characters",
         {"% deep\n1,2,3,4\n", std::nullopt, nullptr, long_input, long_folder + "out.pl"},
         {long_input, long_folder + "out.pl"},
         success(),
         holds("% deep\n" + fact_1234)},
        {"long_path_missing_input",
         {"1,2,3,4\n", std::nullopt, nullptr, long_input, long_folder + "out.pl"},
         {long_folder + "no.csv", long_folder + "out.pl"},
         failure(expected_line("fopen", {long_folder + "no.csv", "No such file or directory"})),
         absent()},
        {"long_path_output_in_missing_folder",
         {"1,2,3,4\n", std::nullopt, nullptr, long_input, long_folder + "x/o.pl"},
         {long_input, long_folder + "x/o.pl"},
         failure(expected_line("fopen", {long_folder + "x/o.pl", "No such file or directory"})),
         absent()},
        {"path_past_path_max",
         no_files(),
         {too_long, "out.pl"},
         failure(expected_line("fopen", {too_long, "File name too long"})),
         absent()},
        {"name_past_name_max",
         no_files(),
         {long_name, "out.pl"},
         failure(expected_line("fopen", {long_name, "File name too long"})),
         absent()},
        {"long_path_through_missing_folders",
         no_files(),
         {deep, "out.pl"},
         failure(expected_line("fopen", {deep, "No such file or directory"})),
         absent()},
    };
    add_output_created_or_emptied(rows);
    add_line_classes(rows);
    add_same_file(rows);
    add_command_lines(rows);
    return rows;
}

class table : public testing::TestWithParam<run_row> {};

TEST_P(table, row) {
    check_run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(cases, table, testing::ValuesIn(table_rows()),
                         [](const testing::TestParamInfo<run_row> &info) {
                             return info.param.name;
                         });

// ---- cases on generated data, through the same check -----------------------

// Each long line is made only for its own run, so that the test holds one at
// a time and not hundreds of megabytes.
TEST(cases, line_of_50_megabytes_then_a_data_line) {
    const size_t size = 50u << 20;
    const std::string last_line = "1,2,3,4\n";
    const struct {
        std::string before;
        char fill;
        std::string after;
        outcome result;
        bool copied;     // the long line itself is in the output
        int facts_after; // facts in the output after it
    } long_lines[] = {
        // A comment is copied whole.
        {"%", 'c', "\n", success(), true, 1},
        // White space before a number is part of the number.
        {"1,2,3,", ' ', "4\n", success(), false, 2},
        // A bad long line stops the run with nothing of it written.
        {"", '7', "\n", failure(too_large_at(1)), false, 0},
        {"1,2,3,4", '\t', "x\n", failure(parse_error_at(1)), false, 0},
    };
    for (const auto &c : long_lines) {
        SCOPED_TRACE(testing::PrintToString(c.before) + ", 50 MB of " +
                     testing::PrintToString(c.fill) + ", " + testing::PrintToString(c.after));
        run_row row{"", input(c.before + std::string(size, c.fill) + c.after + last_line),
                    plain_args, c.result, holds("")};
        if (c.copied) {
            row.output.text =
                row.files.input->substr(0, row.files.input->size() - last_line.size());
        }
        row.output.text += repeated(fact_1234, c.facts_after);
        check_run(row);
    }
}

TEST(cases, bad_line_after_100000_good_ones) {
    std::string lines;
    std::string facts;
    for (int i = 0; i < 100000; ++i) {
        int a = i % 256;
        int b = (i / 256) % 4;
        const std::string line = std::to_string(a) + "," + std::to_string(b) + ",0,1\n";
        lines += line;
        facts += model_parse_line(line.c_str(), ",").written;
    }
    check_run({"", input(lines + "1,2,3,256\n1,2,3,4\n"), plain_args, failure(too_large_at(100001)),
               holds(facts)});
}

// A file size limit fails the write that would pass it. The run ends with
// that write's message, not killed without a word by the signal the limit
// raises, and the facts base holds what fitted: a beginning of the whole.
TEST(cases, file_size_limit) {
    std::string lines;
    std::string facts;
    for (int i = 0; i < 1000; ++i) {
        int a = 255 - i % 256;
        const std::string line = std::to_string(a) + ",1,2," + std::to_string(i % 7) + "\n";
        lines += line;
        facts += model_parse_line(line.c_str(), ",").written;
    }
    const unsigned long long limit = 100 << 10;
    ASSERT_GT(facts.size(), 2 * limit)
        << "the facts base must pass the limit by more than a buffer";
    check_run({"",
               input(lines),
               plain_args,
               failure(expected_line("fwrite", {"out.pl", "File too large"})),
               beginning_of(facts, limit),
               {{{RLIMIT_FSIZE, limit}}}});
}

// getline also gives up on a line that its buffer cannot grow to hold; that
// is a failed read, not the end of the input.
TEST(cases, line_longer_than_memory_allows) {
    if (FACTSGEN_SANITIZED) {
        GTEST_SKIP() << "a sanitizer build needs more address space than the limit leaves";
    }
    if (getenv("FACTSGEN_WRAPPER") != nullptr) {
        GTEST_SKIP() << "a wrapper such as valgrind needs more address space than the limit leaves";
    }
    // qemu-user keeps the test's own address-space limit from the kernel, and
    // could not start under one set from outside.
    SKIP_UNDER_EMULATOR("an address-space limit does not bind the program it runs");
    const std::string data = "1,2,3,4\n";
    check_run({"",
               input(data + "%" + std::string(30u << 20, 'c') + "\n" + data),
               plain_args,
               failure(expected_line("getline", {"in.csv", "Cannot allocate memory"})),
               holds(fact_1234),
               {{{RLIMIT_AS, 20u << 20}}}});
}

// ---- the man page against the rows ------------------------------------------

// One entry of a list in the man page: the line after .TP or .TQ, as text
// that is literal where it is bold and a placeholder where it is italic.
struct entry_part {
    bool placeholder;
    std::string text;
};
using entry = std::vector<entry_part>;

std::string unescaped(std::string word) {
    for (size_t at; (at = word.find("\\-")) != std::string::npos;) {
        word.replace(at, 2, "-");
    }
    for (size_t at; (at = word.find("\\%")) != std::string::npos;) {
        word.erase(at, 2);
    }
    return word;
}

// .B and .BI take words that are quoted or end at a blank; .BI sets every
// second one in italic, .I all of them.
entry entry_of(const std::string &line) {
    const std::string macro = line.substr(0, line.find(' '));
    std::string rest = line.size() > macro.size() ? line.substr(macro.size() + 1) : "";
    entry parts;
    while (!rest.empty()) {
        bool quoted = rest[0] == '"';
        size_t end = std::min(rest.find(quoted ? '"' : ' ', quoted ? 1 : 0), rest.size());
        std::string word = quoted ? rest.substr(1, end - 1) : rest.substr(0, end);
        rest.erase(0, std::min(rest.find_first_not_of(' ', end + (quoted ? 1 : 0)), rest.size()));
        bool italic = (macro == ".BI" && parts.size() % 2 == 1) || macro == ".I";
        parts.push_back({italic, unescaped(word)});
    }
    return parts;
}

std::vector<std::string> page_lines() {
    std::ifstream page(FACTSGEN_MAN_PAGE);
    EXPECT_TRUE(page) << FACTSGEN_MAN_PAGE << " cannot be read";
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<entry> entries_of(const std::string &section) {
    std::vector<entry> entries;
    bool inside = false;
    bool head = false;
    for (const std::string &line : page_lines()) {
        if (line.rfind(".SH ", 0) == 0) {
            inside = line.substr(4) == section;
        } else if (inside && (line.rfind(".TP", 0) == 0 || line.rfind(".TQ", 0) == 0)) {
            head = true;
        } else if (inside && head) {
            entries.push_back(entry_of(line));
            head = false;
        }
    }
    EXPECT_FALSE(entries.empty()) << FACTSGEN_MAN_PAGE << " lists nothing under " << section;
    return entries;
}

// The texts the system gives for its error numbers, as strerror has them.
const std::vector<std::string> &error_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> known;
        for (int error = 1; error < 256; ++error) {
            const std::string text = strerror(error);
            if (text.rfind("Unknown error", 0) != 0) {
                known.push_back(text);
            }
        }
        return known;
    }();
    return texts;
}

// A placeholder named reason stands for one of the system's error texts, so
// that an entry for a reason of the tool's own is not lost in the entry for
// a failed call; any other placeholder for any text of one character or
// more.
bool matches(const entry &e, size_t part, const std::string &text, size_t at) {
    if (part == e.size()) {
        return at == text.size();
    }
    if (!e[part].placeholder) {
        return text.compare(at, e[part].text.size(), e[part].text) == 0 &&
               matches(e, part + 1, text, at + e[part].text.size());
    }
    if (e[part].text == "reason") {
        for (const std::string &reason : error_texts()) {
            if (text.compare(at, reason.size(), reason) == 0 &&
                matches(e, part + 1, text, at + reason.size())) {
                return true;
            }
        }
        return false;
    }
    for (size_t end = at + 1; end <= text.size(); ++end) {
        if (matches(e, part + 1, text, end)) {
            return true;
        }
    }
    return false;
}

bool matches(const entry &e, const std::string &text) {
    return matches(e, 0, text, 0);
}

// The entry as a reader sees it, a placeholder in <>.
std::string plain(const entry &e) {
    std::string text;
    for (const entry_part &p : e) {
        text += p.placeholder ? "<" + p.text + ">" : p.text;
    }
    return text;
}

std::string message_of(const run_row &row) {
    const std::string &err = row.result.err;
    return err.empty() || err.back() != '\n' ? err : err.substr(0, err.size() - 1);
}

// The entry a message is listed under: of the entries it matches, the one
// with the most literal text; none when it matches none, or two alike.
std::optional<size_t> entry_for(const std::vector<entry> &listed, const std::string &message) {
    std::optional<size_t> best;
    size_t best_literal = 0;
    bool tie = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!matches(listed[i], message)) {
            continue;
        }
        size_t literal = 0;
        for (const entry_part &p : listed[i]) {
            literal += p.placeholder ? 0 : p.text.size();
        }
        if (best && literal == best_literal) {
            tie = true;
        } else if (!best || literal > best_literal) {
            best = i;
            best_literal = literal;
            tie = false;
        }
    }
    return tie ? std::nullopt : best;
}

// Every row's message is listed in DIAGNOSTICS, and every entry there is the
// one a row that ends with 255 is listed under: an entry that goes missing
// leaves its rows unlisted, as no other entry matches them as well.
TEST(man_page, diagnostics_are_the_messages_of_the_rows) {
    const std::vector<entry> listed = entries_of("DIAGNOSTICS");
    std::vector<bool> printed(listed.size(), false);
    for (const run_row &row : table_rows()) {
        if (row.result.err.empty()) {
            continue;
        }
        const std::optional<size_t> at = entry_for(listed, message_of(row));
        EXPECT_TRUE(at) << "row " << row.name << " prints '" << message_of(row)
                        << "', which DIAGNOSTICS does not list under one entry of its own";
        if (at && row.result.status == 255) {
            printed[*at] = true;
        }
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_TRUE(printed[i]) << "DIAGNOSTICS lists '" << plain(listed[i])
                                << "', which no row prints with status 255";
    }
}

// EXIT STATUS lists exactly the statuses the rows end with.
TEST(man_page, exit_statuses_are_those_of_the_rows) {
    std::set<std::string> listed;
    for (const entry &e : entries_of("EXIT STATUS")) {
        listed.insert(plain(e));
    }
    std::set<std::string> seen;
    for (const run_row &row : table_rows()) {
        seen.insert(std::to_string(row.result.status));
    }
    EXPECT_EQ(listed, seen);
}

// What EXAMPLES shows a good run printing is the banner and closing message
// that the rows expect.
TEST(man_page, examples_show_what_the_tool_prints) {
    std::string shown;
    bool on = false;
    bool seen = false;
    for (const std::string &line : page_lines()) {
        if (line == "$ factsgen readings.csv readings.pl") {
            on = seen = true;
        } else if (on && (line.rfind("$", 0) == 0 || line == ".EE")) {
            on = false;
        } else if (on) {
            shown += line + "\n";
        }
    }
    EXPECT_TRUE(seen) << "EXAMPLES does not show 'factsgen readings.csv readings.pl'";
    EXPECT_EQ(shown, banner + success_message);
}

} // namespace
