// Seeded lines for the randomized tests: fields where a number is expected,
// single lines for the parser with their delimiter, and whole files of mixed
// lines for the binary. Record i is drawn from seed + i alone, so that one
// record can be drawn again by itself.
//
// Mostly plain numbers and delimiters; now and then every kind of white
// space, signs, leading zeros, values past 255 and past a long, bytes of 128
// and above, NULs, CR LF endings and no last line feed.
#ifndef FACTSGEN_LINE_GENERATOR_HPP
#define FACTSGEN_LINE_GENERATOR_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A line for the parser and the delimiter it is meant for.
struct generated_line {
    std::string delim;
    std::string line;
};

// A field as it may stand where a number is expected.
std::vector<std::string> generated_fields(uint64_t seed, size_t count);

// A delimiter, mostly the comma, now and then one that a number or white
// space could swallow, and a line for the parser of that delimiter.
std::vector<generated_line> generated_lines(uint64_t seed, size_t count);

// A whole input file of up to 39 comma-separated lines of every kind: data
// lines, comments, blank lines and ones that only look like junk.
std::vector<std::string> generated_files(uint64_t seed, size_t count);

#endif
