// What is wrong with a line, in words, and the line as a person can read it.
#ifndef FACTSGEN_LINES_DIAGNOSIS_HPP
#define FACTSGEN_LINES_DIAGNOSIS_HPP

#include <cstddef>
#include <string>

// Whether factsgen takes the line as it is: a blank line, a comment line or
// a good data line. text is NUL-terminated after its size bytes.
bool line_is_good(const char *text);

// Why factsgen fails on a line it does not take: which field or separator,
// a value out of range, something after the fourth number.
std::string cause_of(const char *text, size_t size);

// Whether the size bytes at p begin with a UTF-8 byte order mark.
bool begins_with_mark(const char *p, size_t size);

// The line with what cannot be seen made visible: \t, \r, \0, \\, the byte
// order mark as \ufeff, any other byte outside printable ASCII as \xNN, and
// $ at its end (a line feed is not shown).
std::string shown(const char *text, size_t size);

#endif
