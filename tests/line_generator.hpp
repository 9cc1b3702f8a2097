// Seeded data lines for the randomized tests: fields where a number is
// expected and single lines for the parser, whole files of mixed lines for
// the binary. Mostly plain numbers and delimiters; now and then every kind
// of white space, signs, leading zeros, values past 255 and past a long,
// bytes of 128 and above, NULs, CR LF endings and no last line feed. The
// same seed gives the same lines on every machine.
#ifndef FACTSGEN_LINE_GENERATOR_HPP
#define FACTSGEN_LINE_GENERATOR_HPP

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

struct line_generator {
    explicit line_generator(uint64_t seed) : random(seed) {}

    std::mt19937_64 random;

    size_t below(size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    }
    bool chance(int percent) {
        return below(100) < static_cast<size_t>(percent);
    }
    bool one_in(size_t n) {
        return below(n) == 0;
    }
    template <typename T, size_t n> const T &pick(const T (&choices)[n]) {
        return choices[below(n)];
    }

    // Up to three characters of white space of every kind, line feeds only
    // where asked; with look_alikes, now and then a byte that is white space
    // elsewhere but not to isspace (NBSP, NEL).
    std::string white_space(bool line_feeds, bool look_alikes) {
        static const char kinds[] = " \t\n\v\f\r";
        std::string out;
        for (size_t n = below(4); n > 0; --n) {
            char c = kinds[below(6)];
            if (c == '\n' && !line_feeds) {
                c = ' ';
            }
            out += look_alikes && chance(3) ? static_cast<char>(chance(50) ? 0xa0 : 0x85) : c;
        }
        return out;
    }

    // A line feed, now and then CR LF; where the line may lack one (the last
    // line of a file), sometimes nothing.
    std::string ending(bool may_lack) {
        if (may_lack && one_in(4)) {
            return "";
        }
        return one_in(5) ? "\r\n" : "\n";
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
        return pick(signs);
    }

    // Any byte at all, biased towards the ones that end or extend a number.
    char any_byte() {
        static const char usual[] = {',', ':', ';', 'x', '\0', '\n', ' ', '%', '5'};
        return chance(50) ? pick(usual) : static_cast<char>(below(256));
    }

    // A field as it may stand where a number is expected.
    std::string field() {
        std::string out = white_space(true, true) + sign();
        if (chance(5)) {
            out += white_space(true, true);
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

    // Numbers at the edges of the range and of the conversion, mostly valid.
    std::string number(bool valid) {
        static const char *const good[] = {
            "0",   "1",   "2",    "9",   "10",   "99",   "100",
            "127", "128", "200",  "254", "255",  "-0",   "+0",
            "+1",  "007", "0255", "000", "+255", "-000", "00000000000000000000001"};
        static const char *const bad[] = {"256",
                                          "257",
                                          "999",
                                          "1000",
                                          "-1",
                                          "-255",
                                          "-256",
                                          "+-1",
                                          "-",
                                          "+",
                                          "",
                                          "x",
                                          "0x1",
                                          "1e2",
                                          "12345678901234567890",
                                          "-12345678901234567890",
                                          "9223372036854775808",
                                          "- 1",
                                          "\xa0\x31"};
        if (valid) {
            return one_in(3) ? std::to_string(below(256)) : pick(good);
        }
        return pick(bad);
    }

    // Numbers and delimiters only, as most data files are.
    std::string plain_line(const std::string &delim) {
        std::string out = plain_number();
        for (int i = 1; i < 4; ++i) {
            out += delim + plain_number();
        }
        return out + ending(chance(10));
    }

    // One line for the parser alone: mostly well-formed, so that the fact
    // writer gets its share, else anything around and instead of the numbers
    // and delimiters.
    std::string parser_line(const std::string &delim) {
        if (chance(40)) {
            return plain_line(delim);
        }
        std::string out;
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                out += white_space(false, true);
                out += chance(95) ? delim : std::string(1, any_byte());
            }
            if (chance(85)) {
                out +=
                    white_space(true, true) + (chance(5) ? "+" : "") + std::to_string(below(300));
            } else {
                out += field();
            }
        }
        out += white_space(false, true);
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

    // A data line of a file, comma-separated; an invalid one is wrong in one
    // field or delimiter, or in what follows the last number.
    std::string data_line(bool valid, bool last) {
        size_t broken = valid ? 4 : below(4);
        std::string line = white_space(false, false);
        for (size_t k = 0; k < 4; ++k) {
            line += number(k != broken);
            line += white_space(false, false);
            if (k < 3) {
                static const char *const wrong[] = {";", "", ",,", ", ,", "."};
                line += !valid && k == broken && one_in(3) ? pick(wrong) : ",";
                line += white_space(false, false);
            }
        }
        if (!valid && one_in(3)) {
            static const std::string tails[] = {",5", " % note", "x", std::string("\0", 1), "1"};
            line += pick(tails);
        }
        return line + ending(last);
    }

    std::string comment(bool last) {
        static const char *const bodies[] = {
            "", " a comment", "%", " 1,2,3,4", "\t'quoted', lit(0).", "\xc3\xa9t\xc3\xa9"};
        std::string line = std::string("%") + pick(bodies);
        if (one_in(4)) {
            line += std::string("\0", 1) + "after a NUL";
        }
        return line + ending(last);
    }

    // Lines whose text is one character, and lines that only look like junk
    // but are data lines that fail.
    std::string odd_line(bool last, bool may_fail) {
        if (last && one_in(2)) {
            static const char singles[] = "%x7 \r";
            return std::string(1, singles[below(sizeof singles - 1)]);
        }
        static const std::string blank_lines[] = {"\n", std::string("a\0rest\n", 7),
                                                  std::string("%\0\n", 3)};
        static const std::string failing[] = {std::string("\0%\n", 3), "\r\n", " \t\n",
                                              "  % not a comment\n"};
        return may_fail && one_in(2) ? pick(failing) : pick(blank_lines);
    }

    // A whole input file of up to 39 lines. Half the files hold only lines
    // that translate; the others now and then a line that must stop the run.
    std::string file() {
        size_t lines = below(40);
        bool with_faults = one_in(2);
        std::string text;
        for (size_t i = 0; i < lines; ++i) {
            bool last = i + 1 == lines;
            size_t kind = below(20);
            if (kind < 13) {
                text += data_line(!(with_faults && one_in(12)), last);
            } else if (kind < 17) {
                text += comment(last);
            } else {
                text += odd_line(last, with_faults && one_in(4));
            }
        }
        return text;
    }
};

#endif
