// parse_line, called directly.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expect_bytes.hpp"
#include "parse_line_model.hpp"
#include "test_constants.hpp"
#include "translation.hpp"

namespace {

// Runs parse_line on text (which may hold NULs) into a memory stream.
model_result parse(const std::string &text, const std::string &delim = ",") {
    std::string line = text;
    std::string d = delim;
    model_result got = run_parse_line(line.data(), d.data());
    EXPECT_EQ(line, text) << "the line must not be changed";
    EXPECT_EQ(d, delim) << "the delimiter must not be changed";
    // Also as the fuzzer runs it: held to the model, in buffers of exactly
    // the line's and the delimiter's size.
    if (delim.size() <= 7) {
        std::string input = std::to_string(delim.size()) + delim + text;
        EXPECT_EQ(check_parse_line(reinterpret_cast<const uint8_t *>(input.data()), input.size()),
                  "");
    }
    return got;
}

struct line_case {
    const char *line;
    int result;
    std::string fact; // written only when result is 0
};

const line_case line_cases[] = {
    {"3,0,1,2\n", parse_ok, fact_3012},
    {" 3 , 0 ,1 ,2  \n", parse_ok, fact_3012},
    {"3,0,1,2\r\n", parse_ok, fact_3012},
    {"3,0,1,2", parse_syntax_error, ""},
    {"1,\t2,3,4\n", parse_ok, fact_1234},
    {"1,2,3,4\t\n", parse_ok, fact_1234},
    {"1,2,3,4\v\f\r \n", parse_ok, fact_1234},
    {"\v\f\r 1,2,3,4\n", parse_ok, fact_1234},
    {"+3,-0,007,2\n", parse_ok, "lit(s(s(s(0))),0," + model_numeral(7) + ",s(s(0))).\n"},
    {"0,0,0,0\n", parse_ok, "lit(0,0,0,0).\n"},
    {"3,0,1,2\nrest is not looked at", parse_ok, fact_3012},
    {"3,0,1\n", parse_syntax_error, ""},
    {"3,0,1,2,5\n", parse_syntax_error, ""},
    {"3,,1,2\n", parse_syntax_error, ""},
    {"1, ,2,3\n", parse_syntax_error, ""},
    {"1,2,3,-\n", parse_syntax_error, ""},
    {"1,+,2,3\n", parse_syntax_error, ""},
    {"- 1,0,0,0\n", parse_syntax_error, ""},
    {"+-1,0,0,0\n", parse_syntax_error, ""},
    {"256,0,0,0\n", parse_too_large, ""},
    {"-1,0,0,0\n", parse_negative, ""},
    {"300,-1,0,0\n", parse_too_large, ""},
    {"0,0,0,256\n", parse_too_large, ""},
    {"0,0,-7,x\n", parse_negative, ""},
    {"12345678901234567890,0,0,0\n", parse_too_large, ""},
    {"-12345678901234567890,0,0,0\n", parse_negative, ""},
    {"0000000000000000000000255,0,0,0\n", parse_ok, "lit(" + model_numeral(255) + ",0,0,0).\n"},
    {"0x1,0,0,0\n", parse_syntax_error, ""},
    {":,0,0,0\n", parse_syntax_error, ""}, // the character after 9 is no digit
    {"1;2;3;4\n", parse_syntax_error, ""},
    {"3,0,1,2 % comment\n", parse_syntax_error, ""},
    {"a,0,0,0\n", parse_syntax_error, ""},
    {"\n", parse_syntax_error, ""},
    {"", parse_syntax_error, ""},
    {"1,2\n,3,4\n", parse_syntax_error, ""},
    {"1\n,2,3,4\n", parse_syntax_error, ""},
    {"1,\n2,3,4\n", parse_ok, fact_1234}, // strtol skips the line feed before a number
    {"1,2,3,\xa0"
     "4\n",
     parse_syntax_error, ""}, // bytes of 128 and above are not white space
    {"255,255,255,255\n", parse_ok,
     "lit(" + model_numeral(255) + "," + model_numeral(255) + "," + model_numeral(255) + "," +
         model_numeral(255) + ").\n"},
};

TEST(parse_line, line_table) {
    for (const line_case &c : line_cases) {
        SCOPED_TRACE("line " + testing::PrintToString(std::string(c.line)));
        model_result p = parse(c.line);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.written, c.fact);
    }
}

TEST(parse_line, nul_ends_the_text) {
    EXPECT_EQ(parse(std::string("1,2,3,4\0\n", 9)).result, parse_syntax_error);
    EXPECT_EQ(parse(std::string("1,2,3,4\n\0junk", 13)).written, fact_1234);
}

TEST(parse_line, multi_character_delimiter) {
    EXPECT_EQ(parse("3::0:: 1 ::2\n", "::").written, "lit(s(s(s(0)))::0::s(0)::s(s(0))).\n");
    EXPECT_EQ(parse("3:0::1::2\n", "::").result, parse_syntax_error);
    EXPECT_EQ(parse("3::0::1::\n", "::").result, parse_syntax_error);
    EXPECT_EQ(parse("3::0::1:", "::").result, parse_syntax_error);
    // A delimiter longer than the fact writer's block is still written whole.
    std::string wide(5000, '#');
    model_result p = parse("1" + wide + "2" + wide + "3" + wide + "4\n", wide);
    EXPECT_EQ(p.written,
              "lit(s(0)" + wide + "s(s(0))" + wide + "s(s(s(0)))" + wide + "s(s(s(s(0))))).\n");
}

// A digit as the delimiter does not end a number: the digits run on into it.
TEST(parse_line, digit_delimiter_is_read_into_the_number) {
    EXPECT_EQ(parse("1929394\n", "9").result, parse_too_large);
    EXPECT_EQ(parse("1 9 2 9 3 9 4\n", "9").written,
              "lit(s(0)9s(s(0))9s(s(s(0)))9s(s(s(s(0))))).\n");
}

TEST(parse_line, delimiter_starting_with_white_space_never_matches) {
    EXPECT_EQ(parse("1 ;2 ;3 ;4\n", " ;").result, parse_syntax_error);
    EXPECT_EQ(parse("-1 ;2 ;3 ;4\n", " ;").result, parse_negative);
    EXPECT_EQ(parse("x ;2 ;3 ;4\n", " ;").result, parse_syntax_error);
}

TEST(parse_line, argument_checks) {
    char line[] = "1,2,3,4\n";
    char comma[] = ",";
    char empty[] = "";
    EXPECT_EQ(parse_line(nullptr, nullptr, nullptr), parse_null_output);
    EXPECT_EQ(parse_line(line, comma, nullptr), parse_null_output);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(parse_line(nullptr, comma, out), parse_null_argument);
    EXPECT_EQ(parse_line(line, nullptr, out), parse_null_argument);
    EXPECT_EQ(parse_line(nullptr, empty, out), parse_null_argument);
    EXPECT_EQ(parse_line(line, empty, out), parse_empty_delimiter);
    char bad[] = "x";
    EXPECT_EQ(parse_line(bad, empty, out), parse_empty_delimiter)
        << "checked before the line is looked at";
    EXPECT_EQ(ftell(out), 0);
    fclose(out);
}

// A 0 is written without the renderer, so str keeps the numeral of the last
// argument that was not 0: for a line of zeros, that of the line before.
TEST(parse_line, str_holds_the_last_numeral_not_zero) {
    const struct {
        const char *line;
        int last;
    } cases[] = {
        {"200,3,7,0\n", 7}, {"5,0,0,0\n", 5},     {"9,0,0,0\n", 9},
        {"0,0,0,0\n", 9},   {"0,0,0,255\n", 255}, {"0,18,0,0\n", 18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(parse(c.line).result, parse_ok);
        EXPECT_EQ(std::string(str), model_numeral(c.last));
    }
}

// The lines of one delimiter, written one after the other into a file
// stream, so that facts start at many places of the stream's buffer; returns
// what reached the file, or a note of what went wrong.
std::string write_lines(const std::vector<std::string> &lines, std::string delim) {
    FILE *out = tmpfile();
    if (out == nullptr) {
        return "no temporary file";
    }
    std::string problem;
    for (std::string line : lines) {
        int result = parse_line(line.data(), delim.data(), out);
        if (result != parse_ok) {
            problem += "result " + std::to_string(result) + " for a line of " +
                       std::to_string(line.size()) + " bytes\n";
        }
    }
    std::string written;
    if (fflush(out) == 0 && fseek(out, 0, SEEK_SET) == 0) {
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, out)) > 0) {
            written.append(chunk, n);
        }
    }
    fclose(out);
    return problem.empty() ? written : problem;
}

// Every delimiter length from one character to past the fact writer's block
// of 4,096 bytes: facts of the widest numerals, of short ones between wide
// ones and of mixed ones, whose pieces then fall on every side of the points
// where the writer and the stream hand bytes on.
TEST(parse_line, delimiters_of_every_length) {
    for (size_t size = 1; size <= 5000; ++size) {
        std::string delim(size, size % 2 ? '#' : ':');
        int v = static_cast<int>(size % 256);
        const int value_sets[][4] = {{255, 255, 255, 255}, {255, 255, 255, 3}, {1, 255, 1, 3},
                                     {0, 255, 0, 3},       {0, 1, 255, v},     {v, 4, 0, 255 - v}};
        std::vector<std::string> lines;
        std::string expected;
        for (const auto &values : value_sets) {
            std::string line = std::to_string(values[0]);
            for (int i = 1; i < 4; ++i) {
                line += delim + std::to_string(values[i]);
            }
            line += "\n";
            lines.push_back(line);
            expected += model_parse_line(line.c_str(), delim.c_str()).written;
        }
        expect_bytes(write_lines(lines, delim), expected,
                     "delimiter of " + std::to_string(size) + " bytes");
        // The first length that fails says enough.
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
