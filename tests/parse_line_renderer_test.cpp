// parse_line with a numeral renderer of this file's own, which records every
// call: linked with the fact writer's source and the line model alone, not
// with the translator's renderer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_line_model.hpp"
#include "translation.hpp"

char str[767];

namespace {

struct call {
    int value;
    bool str_empty; // str was emptied before the call
};
std::vector<call> calls;

} // namespace

// Leaves the numeral terminated in str, as the real renderer does.
void *get_peano_representation(unsigned char arabic_number) {
    calls.push_back({arabic_number, str[0] == '\0'});
    strcpy(str, model_numeral(arabic_number).c_str());
    return str;
}

namespace {

struct calls_case {
    const char *line;
    const char *delim;
    std::vector<int> values; // the renderer's arguments, in order
};

const calls_case calls_cases[] = {
    {"3,0,1,2\n", ",", {3, 1, 2}},  {"0,0,0,0\n", ",", {}},           {"0,7,0,0\n", ",", {7}},
    {"255,0,0,5\n", ",", {255, 5}}, {"1,2,3,4\n", ",", {1, 2, 3, 4}}, {"-0,+0,000,0\n", ",", {}},
    {"2::0::0::9\n", "::", {2, 9}}, {"1,2,3,x\n", ",", {}}, // nothing is rendered for a bad line
    {"1,2,3,256\n", ",", {}},
};

TEST(parse_line_renderer, once_for_every_argument_not_zero) {
    for (const calls_case &c : calls_cases) {
        SCOPED_TRACE(std::string("line ") + c.line);
        calls.clear();
        strcpy(str, "stale");
        std::string line = c.line;
        std::string delim = c.delim;
        model_result got = run_parse_line(line.data(), delim.data());
        ASSERT_NE(got.result, 1) << "the memory stream failed";

        std::vector<int> values;
        for (const call &made : calls) {
            values.push_back(made.value);
            EXPECT_TRUE(made.str_empty) << "str not emptied before the call for " << made.value;
        }
        EXPECT_EQ(values, c.values);
        if (got.result != parse_ok) {
            EXPECT_EQ(got.written, "");
        }
        // What reaches the stream, and the result, are still the model's.
        const model_result want = model_parse_line(c.line, c.delim);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.written, want.written);
    }
}

} // namespace
