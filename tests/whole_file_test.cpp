// Randomly generated files of mixed lines through the built binary, checked
// byte for byte against the driver model, under each of the flag sets that
// tests/model/flag_sets.txt lists.
//
// Reproducible: file i is generated from seed FACTSGEN_SEED + i (FACTSGEN_SEED
// defaults to 1) and FACTSGEN_RUNS (default 300) files are tried for each
// flag set. A failure names the seed of its file.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_model.hpp"
#include "line_generator.hpp"
#include "parse_line_model.hpp"
#include "test_files.hpp"
#include "tool_runner.hpp"

// A failed flag set is named, not dumped byte by byte.
void PrintTo(const flag_set &set, std::ostream *out) {
    *out << set.name;
}

namespace {

uint64_t runs_setting() {
    const char *value = getenv("FACTSGEN_RUNS");
    return value != nullptr && *value != '\0' ? strtoull(value, nullptr, 10) : 300;
}

std::string shown(const flag_set &set) {
    std::string text = set.name + " (";
    for (const std::string &flag : set.flags) {
        text += (text.back() == '(' ? "" : " ") + flag;
    }
    return text + ")";
}

void run_generated_files(const flag_set &set) {
    driver_options options;
    const std::string unknown = options_of(set.flags, options);
    ASSERT_EQ(unknown, "") << "the flag set " << shown(set)
                           << " has a flag that the driver model does not know";
    const uint64_t base = test_seed();
    const uint64_t runs = runs_setting();
    temp_dir dir;
    const std::string input_path = dir.path("in.csv");
    const std::string output_path = dir.path("out.pl");
    std::vector<std::string> args{input_path, output_path};
    args.insert(args.end(), set.flags.begin(), set.flags.end());
    int failures = 0;
    uint64_t stopped_runs = 0;
    const std::vector<std::string> files = generated_files(base, runs);
    for (uint64_t i = 0; i < files.size() && failures < 5; ++i) {
        const uint64_t seed = base + i;
        const std::string &input = files[i];
        write_file(input_path, input);
        tool_result got = run_factsgen(args);
        expected_run want = model_run(input, options);
        stopped_runs += want.status != 0;
        std::string output = read_file(output_path);
        if (got.status != want.status || got.out != want.out || got.err != want.err ||
            output != want.output) {
            ++failures;
            ADD_FAILURE() << "file from seed " << seed << " with the flag set " << shown(set)
                          << "; replay it alone with FACTSGEN_SEED=" << seed << " FACTSGEN_RUNS=1\n"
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

class generated_files : public testing::TestWithParam<flag_set> {};

TEST_P(generated_files, match_the_model) {
    run_generated_files(GetParam());
}

INSTANTIATE_TEST_SUITE_P(whole_file, generated_files, testing::ValuesIn(flag_sets()),
                         [](const testing::TestParamInfo<flag_set> &info) {
                             return info.param.name;
                         });

// The list is there, and each set names its tests alone.
TEST(whole_file, flag_sets_are_listed) {
    const std::vector<flag_set> sets = flag_sets();
    EXPECT_FALSE(sets.empty()) << FACTSGEN_FLAG_SETS << " lists no flag set, or cannot be read";
    std::set<std::string> names;
    for (const flag_set &set : sets) {
        EXPECT_FALSE(set.name.empty()) << "a flag set without a name";
        EXPECT_TRUE(names.insert(set.name).second) << "two flag sets are named " << set.name;
        for (char c : set.name) {
            EXPECT_TRUE(islower(static_cast<unsigned char>(c)) || c == '_')
                << "a flag set's name is lower case and underscores: " << set.name;
        }
    }
}

} // namespace
