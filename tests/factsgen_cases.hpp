// factsgen's table of cases: the rows that the built binary runs through
// the row harness, and what its rows leave unsaid. The rows are also what
// the man page's lists of messages and statuses are checked against.
#ifndef FACTSGEN_FACTSGEN_CASES_HPP
#define FACTSGEN_FACTSGEN_CASES_HPP

#include <string>
#include <vector>

#include "row_harness.hpp"

// The binary as built (or as FACTSGEN_BINARY names it): its output is the
// second argument, and every run leaves the input as it was.
const program_under_test &factsgen_program();

// Every row of the table.
std::vector<run_row> factsgen_rows();

inline outcome success() {
    return {0, "", std::nullopt};
}

inline outcome failure(const std::string &message) {
    return {255, message, std::nullopt};
}

inline const std::vector<std::string> plain_args{"in.csv", "out.pl"};
inline const std::vector<std::string> junk_args{"in.csv", "out.pl", "--discard-junk"};

#endif
