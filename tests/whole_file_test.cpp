// Randomly generated files of mixed lines through the built binary, checked
// byte for byte against a model of the driver built on the reference
// translator of one line.
//
// Reproducible: file i is generated from seed FACTSGEN_SEED + i (FACTSGEN_SEED
// defaults to 1) and FACTSGEN_RUNS (default 300) files are tried for each
// setting of --discard-junk. A failure names the seed of its file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_generator.hpp"
#include "parse_line_model.hpp"
#include "test_constants.hpp"
#include "tool_runner.hpp"
#include "translation.hpp"

namespace {

struct expected_run {
    int status;
    std::string out;
    std::string err;
    std::string output;
};

std::string message_for(int result, unsigned long long lineno) {
    switch (result) {
    case parse_too_large:
        return too_large_at(lineno);
    case parse_negative:
        return negative_at(lineno);
    default:
        return parse_error_at(lineno);
    }
}

// The driver: split where the line reader would, classify each line on its
// text up to the first NUL, copy or drop junk, translate data lines, stop at
// the first bad one.
expected_run model_run(const std::string &input, bool discard_junk) {
    std::string output;
    unsigned long long lineno = 1;
    for (size_t pos = 0; pos < input.size(); ++lineno) {
        size_t end = input.find('\n', pos);
        std::string line = input.substr(pos, end == std::string::npos ? end : end + 1 - pos);
        pos += line.size();
        const char *text = line.c_str();
        bool blank = strlen(text) == 1;
        if (blank || text[0] == '%') {
            if (!discard_junk) {
                output += blank ? "\n" : line;
            }
            continue;
        }
        model_result fact = model_parse_line(text, ",");
        if (fact.result != parse_ok) {
            return {255, banner, message_for(fact.result, lineno), output};
        }
        output += fact.written;
    }
    return {0, banner + success_message, "", output};
}

uint64_t runs_setting() {
    const char *value = getenv("FACTSGEN_RUNS");
    return value != nullptr && *value != '\0' ? strtoull(value, nullptr, 10) : 300;
}

void run_generated_files(bool discard_junk) {
    const uint64_t base = test_seed();
    const uint64_t runs = runs_setting();
    temp_dir dir;
    const std::string input_path = dir.path("in.csv");
    const std::string output_path = dir.path("out.pl");
    std::vector<std::string> args{input_path, output_path};
    if (discard_junk) {
        args.push_back("--discard-junk");
    }
    int failures = 0;
    uint64_t stopped_runs = 0;
    const std::vector<generated_record> files = generated_records("file", base, runs);
    for (uint64_t i = 0; i < files.size() && failures < 5; ++i) {
        const uint64_t seed = base + i;
        const std::string &input = files[i][0];
        write_file(input_path, input);
        tool_result got = run_factsgen(args);
        expected_run want = model_run(input, discard_junk);
        stopped_runs += want.status != 0;
        std::string output = read_file(output_path);
        if (got.status != want.status || got.out != want.out || got.err != want.err ||
            output != want.output) {
            ++failures;
            ADD_FAILURE() << "file from seed " << seed << (discard_junk ? " with" : " without")
                          << " --discard-junk; replay it alone with FACTSGEN_SEED=" << seed
                          << " FACTSGEN_RUNS=1\n"
                          << "status " << got.status << ", model " << want.status << "\n"
                          << "stderr \"" << printable(got.err) << "\", model \""
                          << printable(want.err) << "\"\n"
                          << (got.out == want.out ? "" : "stdout differs\n")
                          << (output == want.output ? "" : "output file differs\n") << "input:\n"
                          << printable(input) << "\noutput:\n"
                          << printable(output) << "\nmodel output:\n"
                          << printable(want.output);
        }
        remove(output_path.c_str());
    }
    // Both ends of a run must be well represented, or the generator has
    // drifted into checking only easy files.
    if (runs >= 100) {
        EXPECT_GT(stopped_runs, runs / 5);
        EXPECT_LT(stopped_runs, runs - runs / 5);
    }
}

TEST(whole_file, generated_files_keep_junk) {
    run_generated_files(false);
}

TEST(whole_file, generated_files_discard_junk) {
    run_generated_files(true);
}

} // namespace
