// The built binary's cases: the rows of factsgen's table, each a test of
// its own, and cases on generated data run through the same check.
#include <sys/resource.h>

#include <string>

#include <gtest/gtest.h>

#include "factsgen_cases.hpp"
#include "parse_line_model.hpp"
#include "test_constants.hpp"

namespace {

class table : public testing::TestWithParam<run_row> {};

TEST_P(table, row) {
    check_run(factsgen_program(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(cases, table, testing::ValuesIn(factsgen_rows()),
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
        check_run(factsgen_program(), row);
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
    check_run(factsgen_program(), {"", input(lines + "1,2,3,256\n1,2,3,4\n"), plain_args,
                                   failure(too_large_at(100001)), holds(facts)});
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
    check_run(factsgen_program(), {"",
                                   input(lines),
                                   plain_args,
                                   failure(expected_line("fwrite", {"out.pl", "File too large"})),
                                   beginning_of(facts, limit),
                                   {{{RLIMIT_FSIZE, limit}}}});
}

// getline also gives up on a line that its buffer cannot grow to hold; that
// is a failed read, not the end of the input.
TEST(cases, line_longer_than_memory_allows) {
    if (std::string why = address_limit_unbound(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string data = "1,2,3,4\n";
    check_run(factsgen_program(),
              {"",
               input(data + "%" + std::string(30u << 20, 'c') + "\n" + data),
               plain_args,
               failure(expected_line("getline", {"in.csv", "Cannot allocate memory"})),
               holds(fact_1234),
               {{{RLIMIT_AS, 20u << 20}}}});
}

} // namespace
