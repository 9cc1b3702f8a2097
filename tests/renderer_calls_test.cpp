// parse_line with a numeral renderer of this file's own, which records every
// call: linked with the fact writer's source alone, not with the translator's
// renderer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translation.hpp"

char str[767];

namespace {

struct call {
    int value;
    bool str_empty; // str was emptied before the call
};
std::vector<call> calls;

std::string numeral(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "s(";
    }
    text += "0";
    return text + std::string(static_cast<size_t>(n), ')');
}

} // namespace

// Leaves the numeral terminated in str, as the real renderer does.
void *get_peano_representation(unsigned char arabic_number) {
    calls.push_back({arabic_number, str[0] == '\0'});
    strcpy(str, numeral(arabic_number).c_str());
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

TEST(renderer_calls, once_for_every_argument_not_zero) {
    for (const calls_case &c : calls_cases) {
        SCOPED_TRACE(std::string("line ") + c.line);
        calls.clear();
        strcpy(str, "stale");
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        std::string line = c.line;
        std::string delim = c.delim;
        int result = parse_line(line.data(), delim.data(), out);
        ASSERT_EQ(fclose(out), 0);
        std::string written(text, size);
        free(text);

        std::vector<int> values;
        for (const call &made : calls) {
            values.push_back(made.value);
            EXPECT_TRUE(made.str_empty) << "str not emptied before the call for " << made.value;
        }
        EXPECT_EQ(values, c.values);
        if (result != parse_ok) {
            EXPECT_EQ(written, "");
        }
    }
}

} // namespace
