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
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "parse_line_model.hpp"
#include "translation.hpp"
#include "translation_internal.hpp"

namespace {

struct generator {
    std::mt19937_64 random;

    size_t below(size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    }
    bool chance(int percent) {
        return below(100) < static_cast<size_t>(percent);
    }

    // White space of every kind, now and then with a byte that only looks
    // like it elsewhere (NBSP, NEL).
    std::string white_space(bool line_feeds) {
        static const char kinds[] = " \t\n\v\f\r";
        std::string out;
        for (size_t n = below(4); n > 0; --n) {
            char c = kinds[below(6)];
            if (c == '\n' && !line_feeds) {
                c = ' ';
            }
            out += chance(3) ? static_cast<char>(chance(50) ? 0xa0 : 0x85) : c;
        }
        return out;
    }

    std::string digits() {
        std::string out(chance(20) ? below(30) : 0, '0');
        size_t count = chance(80) ? 1 + below(3) : below(26);
        for (size_t i = 0; i < count; ++i) {
            out += static_cast<char>('0' + below(10));
        }
        return out;
    }

    std::string sign() {
        static const char *const signs[] = {"", "", "", "", "+", "-", "+-", "--", "-+"};
        return signs[below(9)];
    }

    // Any byte at all, biased towards the ones that end or extend a number.
    char any_byte() {
        static const char usual[] = {',', ':', ';', 'x', '\0', '\n', ' ', '%', '5'};
        return chance(50) ? usual[below(sizeof usual)] : static_cast<char>(below(256));
    }

    // A field as it may stand where a number is expected.
    std::string field() {
        std::string out = white_space(true) + sign();
        if (chance(5)) {
            out += white_space(true);
        }
        if (!chance(8)) {
            out += digits();
        }
        if (chance(20)) {
            out += any_byte();
        }
        return out;
    }

    // A plain number, now and then just past 255 or with leading zeros.
    std::string plain_number() {
        std::string out = chance(5) ? std::string(1 + below(3), '0') : "";
        return out + std::to_string(chance(10) ? 250 + below(10) : below(300));
    }

    // Numbers and delimiters only, as most data files are.
    std::string plain_line(const std::string &delim) {
        std::string out = plain_number();
        for (int i = 1; i < 4; ++i) {
            out += delim + plain_number();
        }
        return out + (chance(95) ? "\n" : chance(50) ? "\r\n" : "");
    }

    // Mostly well-formed lines, so that the fact writer gets its share.
    std::string line(const std::string &delim) {
        if (chance(40)) {
            return plain_line(delim);
        }
        std::string out;
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                out += white_space(false);
                out += chance(95) ? delim : std::string(1, any_byte());
            }
            if (chance(85)) {
                out += white_space(true) + (chance(5) ? "+" : "") + std::to_string(below(300));
            } else {
                out += field();
            }
        }
        out += white_space(false);
        if (chance(10)) {
            out += any_byte();
        }
        if (!chance(3)) {
            out += '\n';
        }
        if (chance(20)) {
            out += any_byte();
        }
        return out;
    }
};

TEST(fast_path, read_number_matches_strtol) {
    uint64_t seed = test_seed();
    SCOPED_TRACE("FACTSGEN_SEED=" + std::to_string(seed));
    generator g{std::mt19937_64(seed)};
    for (int i = 0; i < 300000; ++i) {
        std::string text = g.field();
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

TEST(fast_path, parse_line_matches_the_strtol_grammar) {
    uint64_t seed = test_seed();
    SCOPED_TRACE("FACTSGEN_SEED=" + std::to_string(seed));
    generator g{std::mt19937_64(seed)};
    // Mostly the comma; also delimiters that a number or white space could
    // swallow, which the quick reading of plain lines must leave alone.
    static const char *const delims[] = {",",    ",", ",", ",", ",", "::", ";,", " ,",
                                         "\xa0", "+", "-", "0", "7", " ",  "\t", "\n"};
    constexpr size_t delim_count = sizeof delims / sizeof delims[0];
    int written = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string delim = delims[g.below(delim_count)];
        std::string line = g.line(delim);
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

// A fact is put together in a block of 4,096 bytes that goes to the stream
// whenever the next piece would not fit, and a delimiter longer than the
// block goes to the stream by itself: the widest facts, and facts of short
// numerals, on both sides of those limits.
TEST(fast_path, facts_that_fill_the_block) {
    for (size_t size : {1, 2, 335, 336, 337, 338, 1000, 1364, 1365, 1366, 4095, 4096, 4097, 5000}) {
        std::string delim(size, '#');
        for (const char *value : {"255", "1", "0"}) {
            SCOPED_TRACE("delimiter of " + std::to_string(size) + ", value " + value);
            std::string line = std::string(value) + delim + "255" + delim + value + delim + "3\n";
            model_result expected = model_parse_line(line.c_str(), delim.c_str());
            ASSERT_EQ(expected.result, parse_ok);

            model_result got = run_parse_line(line.data(), delim.data());
            EXPECT_EQ(got.result, parse_ok);
            EXPECT_TRUE(got.written == expected.written);
        }
    }
}

} // namespace
