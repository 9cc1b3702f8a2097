// The listing of failing lines, those that fail alike in one entry.
#ifndef FACTSGEN_LINES_GROUPS_HPP
#define FACTSGEN_LINES_GROUPS_HPP

#include <cstddef>

#include "mend.hpp"

// Adds failing line number lineno, its text and its mend, to the listing.
void add_failing_line(long long lineno, const char *text, size_t size, const mend_result &mend);

// Prints one entry for each group of lines that fail the same way and take
// the same mend, those to mend first, then those for a person, each in the
// order of its first line; then a line of totals. Returns whether any line
// failed.
bool print_listing(const char *path);

#endif
