// The hand-written number reader and line parser against the C library.
//
// read_number and parse_line avoid strtol and isspace for speed; here they
// meet strtol, and the reference model built on both, on many generated
// fields and lines: signs, every kind of white space, leading zeros,
// overflow, bytes of 128 and above, NULs. The run is seeded: set
// FACTSGEN_SEED to repeat the one a failure names.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "line_generator.hpp"
#include "parse_line_model.hpp"
#include "translation.hpp"
#include "translation_internal.hpp"

namespace {

TEST(parse_line_scanner, read_number_matches_strtol) {
    uint64_t seed = test_seed();
    SCOPED_TRACE("FACTSGEN_SEED=" + std::to_string(seed));
    for (const std::string &text : generated_fields(seed, 300000)) {
        char *expected_end;
        long expected = strtol(text.c_str(), &expected_end, 10);
        long value = LONG_MIN;
        const char *end = read_number(text.c_str(), &value);
        ASSERT_EQ(end - text.c_str(), expected_end - text.c_str())
            << "field " << testing::PrintToString(text);
        if (end != text.c_str()) {
            // Beyond 255 either way only the side of the range is kept.
            if (expected < -255) {
                ASSERT_LT(value, -255) << "field " << testing::PrintToString(text);
            } else if (expected > 255) {
                ASSERT_GT(value, 255) << "field " << testing::PrintToString(text);
            } else {
                ASSERT_EQ(value, expected) << "field " << testing::PrintToString(text);
            }
        }
    }
}

TEST(parse_line_scanner, parse_line_matches_the_strtol_grammar) {
    uint64_t seed = test_seed();
    SCOPED_TRACE("FACTSGEN_SEED=" + std::to_string(seed));
    // Each line comes with its delimiter: mostly the comma, now and then one
    // that a number or white space could swallow.
    int written = 0;
    for (generated_line &record : generated_lines(seed, 200000)) {
        std::string &delim = record.delim;
        std::string &line = record.line;
        model_result expected = model_parse_line(line.c_str(), delim.c_str());

        model_result got = run_parse_line(line.data(), delim.data());
        ASSERT_EQ(got.result, expected.result) << "line " << testing::PrintToString(line)
                                               << " delimiter " << testing::PrintToString(delim);
        ASSERT_EQ(got.written, expected.written) << "line " << testing::PrintToString(line);
        written += got.result == parse_ok;
    }
    // The lines are meant to reach the fact writer often; if they no longer
    // do, the comparison above has become weak.
    EXPECT_GT(written, 20000);
}

} // namespace
