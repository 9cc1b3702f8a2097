// Translation of one data line into one Prolog fact.
//
// A data line holds four numbers from 0 to 255 separated by a delimiter; its
// fact is lit(A,B,C,D). with every number written as a Peano numeral.
#ifndef FACTSGEN_TRANSLATION_HPP
#define FACTSGEN_TRANSLATION_HPP

#include <cstdio>

// The longest numeral, that of 255, has 3 * 255 + 1 = 766 characters.
constexpr int peano_max_length = 766;

// The numeral most recently built by get_peano_representation.
extern char str[peano_max_length + 1];

// Result codes of parse_line.
constexpr int parse_ok = 0;
constexpr int parse_null_output = -1;
constexpr int parse_null_argument = -2;
constexpr int parse_empty_delimiter = -3;
constexpr int parse_syntax_error = -4;
constexpr int parse_negative = -5;
constexpr int parse_too_large = -6;

// Checks one line and, when the whole line is well formed, writes its fact
// to fout. Writes either the complete fact line or nothing; returns one of
// the result codes above.
int parse_line(char *line, char *delim, FILE *fout);

// Reads one number at p exactly as base-10 strtol does in the POSIX locale
// (white space, an optional sign, one or more digits) and returns the first
// character after it, or p itself when there is no number. *value receives
// the number clamped to -256..256: beyond 255 either way only the side of the
// range matters.
const char *scan_number(const char *p, long *value);

// Writes the Peano numeral of arabic_number into str, which must be empty on
// entry. Returns str.
void *get_peano_representation(unsigned char arabic_number);

#endif
