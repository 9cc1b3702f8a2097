// A plain reference translator for one data line, and the check that holds
// parse_line to it. Shared by the unit, randomized, replay and renderer call
// tests, the fuzz target and the micro-benchmarks, so a finding replays
// through exactly the code that found it.
#ifndef FACTSGEN_PARSE_LINE_MODEL_HPP
#define FACTSGEN_PARSE_LINE_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <string>

struct model_result {
    int result;
    std::string written; // the fact line, or nothing when result is not 0
};

// What parse_line(line, delim, stream) must return and write, computed the
// slow and obvious way: strtol, isspace and string building.
model_result model_parse_line(const char *line, const char *delim);

// parse_line itself, writing into a memory stream: what it returned and
// wrote. A stream that fails gives result 1, which parse_line never returns.
model_result run_parse_line(char *line, char *delim);

// The Peano numeral of n: "s(" n times, 0, ")" n times.
std::string model_numeral(long n);

// Bytes as readable text: printable ASCII as it is, every other byte as \xNN,
// a line feed as \n followed by a real line break.
std::string printable(const char *bytes, size_t n);
std::string printable(const std::string &bytes);

// Decodes a fuzz input into a delimiter and a line, runs parse_line on them,
// and compares everything with the model. The low three bits of the first
// byte give the delimiter's length (so an ASCII digit 0-7 reads as itself),
// the next bytes are the delimiter, the rest is the line. With bit 3 of the
// first byte set (the digits 8 and 9 among others), a long delimiter: the
// next two bytes give its length, low byte first, up to 8,191, the bytes
// after them a pattern that is repeated to that length, and in the rest,
// the line, every byte 0xff stands for the whole delimiter. Returns "" when
// parse_line behaved, otherwise a description of what went wrong.
std::string check_parse_line(const uint8_t *data, size_t size);

// The seed of the generated tests: FACTSGEN_SEED when it is set, else 1.
uint64_t test_seed();

#endif
