// Translation of one data line into one Prolog fact.
//
// A data line holds four numbers from 0 to 255 separated by a delimiter; its
// fact is lit(A,B,C,D). with every number written as a Peano numeral.
#ifndef FACTSGEN_TRANSLATION_HPP
#define FACTSGEN_TRANSLATION_HPP

#include <cstdio>

// The numeral most recently built by get_peano_representation: room for the
// longest, that of 255 (3 * 255 + 1 = 766 characters), and its terminator.
extern char str[767];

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

// Writes the Peano numeral of arabic_number into str, which must be empty on
// entry. Returns str.
void *get_peano_representation(unsigned char arabic_number);

#endif
