// What a run of a built program must do, one row for each case: the files
// its folder holds, its arguments and how it is started, and then its exit
// status, standard output, standard error, the bytes of its output file and
// of any other file after the run. A program's table is a list of rows; each
// runs in a fresh folder of its own, which is the current folder of the run
// and of the checks, so that the paths in a row are relative to it.
//
// Every row is also checked for what every run must keep: the input file is
// left as it was unless the row says what it holds after the run (and never
// for a program that keeps its input), the input keeps its permissions, a
// new output is created as fopen's "w" creates one, and no file appears in
// the folder but the output and the files the row names.
#ifndef FACTSGEN_ROW_HARNESS_HPP
#define FACTSGEN_ROW_HARNESS_HPP

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tool_runner.hpp"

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

start_files no_files();
start_files input(const std::string &bytes);

// The exit status and standard error; standard output as the row says, else
// as the program's table derives it from them.
struct outcome {
    int status;
    std::string err;
    std::optional<std::string> out;
};

// What the output file holds after the run.
struct expected_output {
    enum { bytes, absent, beginning, no_file } kind;
    std::string text; // all of it, or the whole of which it is a beginning
    size_t most;      // for a beginning: its largest size
};

expected_output holds(const std::string &bytes);
expected_output absent();
// A non-empty beginning of whole, of at most `most` bytes.
expected_output beginning_of(const std::string &whole, size_t most);
// An output that is a device or a directory, where no regular file is made.
expected_output no_file_made();

// A file that the run leaves holding exactly these bytes, such as an input
// mended in place.
struct file_after {
    std::string path;
    std::string bytes;
};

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
            outcome expected, expected_output expected_file, conditions run_when = {},
            std::vector<file_after> files_after = {})
        : name(std::move(row_name)), files(std::move(start_with)), args(std::move(arguments)),
          result(std::move(expected)), output(std::move(expected_file)), when(std::move(run_when)),
          after(std::move(files_after)) {}
    std::string name;
    start_files files;
    std::vector<std::string> args; // after the program name
    outcome result;
    expected_output output;
    conditions when;
    std::vector<file_after> after;
};

// A failed row is named, not dumped byte by byte.
void PrintTo(const run_row &row, std::ostream *out);

// The program a table runs, and what its rows leave unsaid.
struct program_under_test {
    std::string binary;
    // Where the row's arguments send the output; null or empty: nowhere.
    std::string (*output_path)(const run_row &row);
    // The standard output of a row that states none; null: nothing.
    std::string (*standard_output)(const run_row &row);
    // Every run leaves its input as it was, whatever a row says.
    bool keeps_input;
};

// Runs the row's case with the program and checks all of it, skipping,
// saying why, a case that cannot run here.
void check_run(const program_under_test &program, const run_row &row);

// The line, the given number of times.
std::string repeated(const std::string &line, int times);

#endif
