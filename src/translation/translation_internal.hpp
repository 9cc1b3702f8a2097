// The reading the translator is built on, for its tests and for
// factsgen-lines, which tells why a line fails and checks its mends with it.
#ifndef FACTSGEN_TRANSLATION_INTERNAL_HPP
#define FACTSGEN_TRANSLATION_INTERNAL_HPP

// Reads one number at p exactly as base-10 strtol does in the POSIX locale
// (white space, an optional sign, one or more digits) and returns the first
// character after it, or p itself when there is no number. *value receives
// the number when it lies between -255 and 255; beyond that, only the side
// matters: it receives some value below -255 or above 255.
const char *read_number(const char *p, long *value);

// How a data line was read: its four numbers, or where the reading failed.
struct line_reading {
    long values[4];
    int field;         // on a fault, the field it is in, from 1
    const char *stop;  // on a syntax error, where the reading stopped
    bool after_number; // whether that field's number was read
};

// Reads line as parse_line does, with a non-empty delimiter, and writes
// nothing. Returns parse_ok or the result code of the first fault.
int read_data_line(const char *line, const char *delim, line_reading *reading);

#endif
