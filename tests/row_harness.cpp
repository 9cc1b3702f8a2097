#include "row_harness.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "expect_bytes.hpp"

start_files no_files() {
    return start_files();
}

start_files input(const std::string &bytes) {
    return start_files(bytes);
}

expected_output holds(const std::string &bytes) {
    return {expected_output::bytes, bytes, 0};
}

expected_output absent() {
    return {expected_output::absent, "", 0};
}

expected_output beginning_of(const std::string &whole, size_t most) {
    return {expected_output::beginning, whole, most};
}

expected_output no_file_made() {
    return {expected_output::no_file, "", 0};
}

void PrintTo(const run_row &row, std::ostream *out) {
    *out << row.name;
}

std::string repeated(const std::string &line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

namespace {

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
std::vector<std::string> launcher_of(fault injected, const std::string &input_path) {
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
        words.insert(words.end(), {"-P", input_path, "-e", "trace=read", "-e",
                                   "inject=read:error=EIO:when=1", "--"});
    } else {
        words.insert(words.end(), {"-P", "/dev/null", "-e", "trace=openat", "-e",
                                   "inject=openat:error=EMFILE:when=1", "--", "/bin/sh", "-c",
                                   "exec \"$@\" >&-", "sh"});
    }
    return words;
}

std::vector<std::string> argv_of(const program_under_test &program, const run_row &row) {
    std::vector<std::string> argv;
    switch (row.when.how) {
    case start::without_argument_vector:
        return argv;
    case start::as_my_name:
        argv.push_back("my-name");
        break;
    case start::as_built:
        argv.push_back(program.binary);
        break;
    }
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    return argv;
}

std::string expected_out(const program_under_test &program, const run_row &row) {
    if (row.result.out) {
        return *row.result.out;
    }
    return program.standard_output != nullptr ? program.standard_output(row) : "";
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

// The permission bits of a regular file; none for anything else.
std::optional<mode_t> file_mode(const std::string &path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return status.st_mode & 07777;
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

std::string output_path(const program_under_test &program, const run_row &row) {
    if (!row.files.output_name.empty()) {
        return row.files.output_name;
    }
    return program.output_path != nullptr ? program.output_path(row) : "";
}

void prepare(const program_under_test &program, const run_row &row) {
    const start_files &files = row.files;
    std::filesystem::path folder = std::filesystem::path(files.input_name).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    if (files.input) {
        write_file(files.input_name, *files.input);
    }
    if (files.old_output) {
        write_file(output_path(program, row), *files.old_output);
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

// The input as it was, unless the row says what it holds after the run; a
// program that keeps its input has no row that may say so.
void check_input(const program_under_test &program, const run_row &row,
                 std::optional<mode_t> mode_before) {
    bool stated = false;
    for (const file_after &file : row.after) {
        expect_bytes(read_file(file.path), file.bytes, file.path);
        stated = stated || file.path == row.files.input_name;
    }
    EXPECT_FALSE(stated && program.keeps_input)
        << "row " << row.name << " says what its input holds after the run, but " << program.binary
        << " leaves its input as it was";
    if (row.files.input && (!stated || program.keeps_input)) {
        expect_bytes(read_file(row.files.input_name), *row.files.input, "the input");
    }
    if (mode_before) {
        EXPECT_EQ(file_mode(row.files.input_name), mode_before) << "the input's permissions";
    }
}

// What every run keeps, whatever the row: the input as it was, a new output
// that others may read and write as the umask allows, no other file. A row
// whose output is not made may leave nothing new at all, not even a folder
// on the way to the output.
void check_what_every_run_keeps(const program_under_test &program, const run_row &row,
                                const std::set<std::string> &before, bool output_was_there,
                                std::optional<mode_t> input_mode) {
    check_input(program, row, input_mode);
    const std::string output = output_path(program, row);
    const std::optional<mode_t> output_mode = file_mode(output);
    if (!output_was_there && output_mode) {
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(*output_mode, 0666 & ~mask) << "a new output's permissions";
    }
    std::set<std::string> may_appear;
    if (row.output.kind != expected_output::absent && row.output.kind != expected_output::no_file) {
        may_appear.insert(std::filesystem::path(output).begin()->string());
    }
    for (const file_after &file : row.after) {
        may_appear.insert(std::filesystem::path(file.path).begin()->string());
    }
    for (const std::string &name : folder_entries()) {
        EXPECT_TRUE(before.count(name) == 1 || may_appear.count(name) == 1)
            << "the run left " << name << " in its folder";
    }
}

} // namespace

void check_run(const program_under_test &program, const run_row &row) {
    if (const char *reason = skip_reason(row.when)) {
        GTEST_SKIP() << reason;
    }
    temp_dir dir;
    inside_folder inside(dir.root);
    prepare(program, row);
    const std::set<std::string> before = folder_entries();
    const std::string output = output_path(program, row);
    const bool output_was_there = exists(output);
    const std::optional<mode_t> input_mode = file_mode(row.files.input_name);
    const std::string input_path =
        (std::filesystem::canonical(".") / row.files.input_name).string();
    tool_result r = run_program(program.binary, argv_of(program, row), row.when.limits,
                                launcher_of(row.when.injected, input_path));
    EXPECT_EQ(r.status, row.result.status) << r.err;
    EXPECT_EQ(r.out, expected_out(program, row));
    expect_bytes(r.err, row.result.err, "standard error");
    check_output(output, row.output);
    check_what_every_run_keeps(program, row, before, output_was_there, input_mode);
}
