// What the tests expect to see again and again: the tool's banner, closing
// message, usage line and messages for a failing line, and the facts of two
// sample lines.
#ifndef FACTSGEN_TEST_CONSTANTS_HPP
#define FACTSGEN_TEST_CONSTANTS_HPP

#include <string>

// The two banner lines every run prints first.
inline const std::string banner = "Facts base generator for the number detection assignment.\n"
                                  "Written by the factsgen developers.\n";
inline const std::string success_message = "The output file was successfully generated.\n";

// The usage line of a run started under the given program name.
inline std::string usage_line(const std::string &program) {
    return "Usage: " + program + " <input_file> <output_file> [--discard-junk]\n";
}

// The message for a line that fails at the given line number: one that is
// not four numbers, one with a number above 255, one with a negative number.
inline std::string parse_error_at(unsigned long long line) {
    return "parse_line: parse error at line " + std::to_string(line) + ".\n";
}
inline std::string too_large_at(unsigned long long line) {
    return "parse_line: token out of range (>255) found at line " + std::to_string(line) + ".\n";
}
inline std::string negative_at(unsigned long long line) {
    return "parse_line: invalid (negative) token found at line " + std::to_string(line) + ".\n";
}

// The facts of the lines 3,0,1,2 and 1,2,3,4.
inline const std::string fact_3012 = "lit(s(s(s(0))),0,s(0),s(s(0))).\n";
inline const std::string fact_1234 = "lit(s(0),s(s(0)),s(s(s(0))),s(s(s(s(0))))).\n";

#endif
