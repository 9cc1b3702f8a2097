// The records of line_generator.hpp. std::minstd_rand is Park and Miller's
// generator (multiplier 48271, modulus 2^31 - 1), the one that
// tests/data/lines.awk draws data files with, and the draws are scaled as
// there, in double precision, so that a seed that a failure names gives the
// same record on every machine. No expression draws twice, so that the
// order of the draws is the order of the code.
#include "line_generator.hpp"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using list = std::vector<std::string>;

constexpr uint64_t modulus = 2147483647;

// Below k, from the top bits of the next draw.
int below(std::minstd_rand &random, int k) {
    return static_cast<int>(static_cast<double>(random()) / static_cast<double>(modulus) * k);
}

bool chance(std::minstd_rand &random, int percent) {
    return below(random, 100) < percent;
}

bool one_in(std::minstd_rand &random, int k) {
    return below(random, k) == 0;
}

const std::string &pick(std::minstd_rand &random, const list &choices) {
    return choices[static_cast<size_t>(below(random, static_cast<int>(choices.size())))];
}

// Neighbouring seeds start close together; a few draws spread them apart.
std::minstd_rand seeded(uint64_t seed) {
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(seed % (modulus - 1) + 1));
    random.discard(4);
    return random;
}

const list signs{"", "", "", "", "+", "-", "+-", "--", "-+"};
const list usual_bytes{",", ":", ";", "x", "\0"s, "\n", " ", "%", "5"};
const list good_numbers{"0",   "1",   "2",    "9",   "10",   "99",   "100",
                        "127", "128", "200",  "254", "255",  "-0",   "+0",
                        "+1",  "007", "0255", "000", "+255", "-000", "00000000000000000000001"};
// "\2401" is NBSP and a 1.
const list bad_numbers{"256",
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
                       "\2401"};
const list wrong_delims{";", "", ",,", ", ,", "."};
const list tails{",5", " % note", "x", "\0"s, "1"};
const list comment_bodies{"",         " a comment",          "%",
                          " 1,2,3,4", "\t'quoted', lit(0).", "\xc3\xa9t\xc3\xa9"};
const list singles{"%", "x", "7", " ", "\r"};
const list blank_lines{"\n", "a\0rest\n"s, "%\0\n"s};
const list failing_lines{"\0%\n"s, "\r\n", " \t\n", "  % not a comment\n"};
// Mostly the comma; also delimiters that a number or white space could
// swallow, which the quick reading of plain lines must leave alone.
const list delims{",",    ",", ",", ",", ",", "::", ";,", " ,",
                  "\xa0", "+", "-", "0", "7", " ",  "\t", "\n"};
const char blanks[] = {' ', '\t', '\n', '\v', '\f', '\r'};

std::string zeros(int count) {
    return std::string(static_cast<size_t>(count), '0');
}

// Up to three characters of white space of every kind, line feeds only where
// asked; with look_alikes, now and then a byte that is white space elsewhere
// but not to isspace (NBSP, NEL).
std::string white_space(std::minstd_rand &random, bool line_feeds, bool look_alikes) {
    std::string out;
    for (int k = below(random, 4); k > 0; --k) {
        char c = blanks[below(random, 6)];
        if (c == '\n' && !line_feeds) {
            c = ' ';
        }
        if (look_alikes && chance(random, 3)) {
            c = chance(random, 50) ? '\xa0' : '\x85';
        }
        out += c;
    }
    return out;
}

// A line feed, now and then CR LF; where the line may lack one (the last line
// of a file), sometimes nothing.
std::string ending(std::minstd_rand &random, bool may_lack) {
    if (may_lack && one_in(random, 4)) {
        return "";
    }
    return one_in(random, 5) ? "\r\n" : "\n";
}

std::string digits(std::minstd_rand &random) {
    std::string out = zeros(chance(random, 20) ? below(random, 30) : 0);
    for (int count = chance(random, 80) ? 1 + below(random, 3) : below(random, 26); count > 0;
         --count) {
        out += static_cast<char>('0' + below(random, 10));
    }
    return out;
}

// Any byte at all, biased towards the ones that end or extend a number.
std::string any_byte(std::minstd_rand &random) {
    if (chance(random, 50)) {
        return pick(random, usual_bytes);
    }
    return std::string(1, static_cast<char>(below(random, 256)));
}

std::string field(std::minstd_rand &random) {
    std::string out = white_space(random, true, true);
    out += pick(random, signs);
    if (chance(random, 5)) {
        out += white_space(random, true, true);
    }
    if (!chance(random, 8)) {
        out += digits(random);
    }
    if (chance(random, 20)) {
        out += any_byte(random);
    }
    return out;
}

// A plain number, now and then just past 255 or with leading zeros.
std::string plain_number(std::minstd_rand &random) {
    std::string out = chance(random, 5) ? zeros(1 + below(random, 3)) : "";
    return out + std::to_string(chance(random, 10) ? 250 + below(random, 10) : below(random, 300));
}

// Numbers at the edges of the range and of the conversion, mostly valid.
std::string number(std::minstd_rand &random, bool valid) {
    if (!valid) {
        return pick(random, bad_numbers);
    }
    return one_in(random, 3) ? std::to_string(below(random, 256)) : pick(random, good_numbers);
}

// Numbers and delimiters only, as most data files are.
std::string plain_line(std::minstd_rand &random, const std::string &delim) {
    std::string out = plain_number(random);
    for (int i = 1; i < 4; ++i) {
        out += delim;
        out += plain_number(random);
    }
    bool may_lack = chance(random, 10);
    return out + ending(random, may_lack);
}

// One line for the parser alone: mostly well-formed, so that the fact writer
// gets its share, else anything around and instead of the numbers and
// delimiters.
std::string parser_line(std::minstd_rand &random, const std::string &delim) {
    if (chance(random, 40)) {
        return plain_line(random, delim);
    }
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            out += white_space(random, false, true);
            out += chance(random, 95) ? delim : any_byte(random);
        }
        if (chance(random, 85)) {
            out += white_space(random, true, true);
            if (chance(random, 5)) {
                out += '+';
            }
            out += std::to_string(below(random, 300));
        } else {
            out += field(random);
        }
    }
    out += white_space(random, false, true);
    if (chance(random, 10)) {
        out += any_byte(random);
    }
    if (!chance(random, 3)) {
        out += '\n';
    }
    if (chance(random, 20)) {
        out += any_byte(random);
    }
    return out;
}

// A data line of a file, comma-separated; an invalid one is wrong in one
// field or delimiter, or in what follows the last number.
std::string data_line(std::minstd_rand &random, bool valid, bool last) {
    int broken = valid ? 4 : below(random, 4);
    std::string line = white_space(random, false, false);
    for (int k = 0; k < 4; ++k) {
        line += number(random, k != broken);
        line += white_space(random, false, false);
        if (k < 3) {
            line += !valid && k == broken && one_in(random, 3) ? pick(random, wrong_delims) : ",";
            line += white_space(random, false, false);
        }
    }
    if (!valid && one_in(random, 3)) {
        line += pick(random, tails);
    }
    return line + ending(random, last);
}

std::string comment_line(std::minstd_rand &random, bool last) {
    std::string line = "%" + pick(random, comment_bodies);
    if (one_in(random, 4)) {
        line += "\0after a NUL"s;
    }
    return line + ending(random, last);
}

// Lines whose text is one character, and lines that only look like junk but
// are data lines that fail.
std::string odd_line(std::minstd_rand &random, bool last, bool may_fail) {
    if (last && one_in(random, 2)) {
        return pick(random, singles);
    }
    if (may_fail && one_in(random, 2)) {
        return pick(random, failing_lines);
    }
    return pick(random, blank_lines);
}

// Half the files hold only lines that translate; the others now and then a
// line that must stop the run.
std::string file(std::minstd_rand &random) {
    int lines = below(random, 40);
    bool with_faults = one_in(random, 2);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        bool last = i + 1 == lines;
        int line_kind = below(random, 20);
        if (line_kind < 13) {
            bool valid = !(with_faults && one_in(random, 12));
            text += data_line(random, valid, last);
        } else if (line_kind < 17) {
            text += comment_line(random, last);
        } else {
            bool may_fail = with_faults && one_in(random, 4);
            text += odd_line(random, last, may_fail);
        }
    }
    return text;
}

// count records, record i drawn by make from seed + i alone. The seeds
// repeat with the generator's period; reduced first, seed + i cannot wrap.
template <typename record, typename maker>
std::vector<record> generated(uint64_t seed, size_t count, maker make) {
    std::vector<record> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::minstd_rand random = seeded(seed % (modulus - 1) + i);
        records.push_back(make(random));
    }
    return records;
}

} // namespace

std::vector<std::string> generated_fields(uint64_t seed, size_t count) {
    return generated<std::string>(seed, count, field);
}

std::vector<generated_line> generated_lines(uint64_t seed, size_t count) {
    return generated<generated_line>(seed, count, [](std::minstd_rand &random) {
        const std::string &delim = pick(random, delims);
        return generated_line{delim, parser_line(random, delim)};
    });
}

std::vector<std::string> generated_files(uint64_t seed, size_t count) {
    return generated<std::string>(seed, count, file);
}
