/*
 * Judges a data line by the parser factsgen uses and puts what is wrong with it into words.
 * read_data_line leaves in a line_reading the field it was at, whether that field's number had
 * been read, and where it stopped; cause_of turns these into a phrase. Single bytes named in a
 * phrase and whole lines in a listing both go through shown(), so they are escaped alike.
 */
#include "diagnosis.hpp"

#include <cstdio>
#include <cstring>

#include "line_kind.hpp"
#include "translation.hpp"
#include "translation_internal.hpp"

namespace {

const char delimiter[] = ",";

std::string field_name(int field) {
    return "field " + std::to_string(field);
}

// One character of a line, quoted, as shown() would show it.
std::string quoted_character(const char *p) {
    // shown() closes its text with $, which is dropped here before the quotes go on.
    std::string one = shown(p, 1);
    one.pop_back();
    return "'" + one + "'";
}

// What stands where a number or a separator should be.
std::string what_stands(const char *p) {
    return *p == '\0' ? "a NUL byte" : quoted_character(p);
}

std::string syntax_cause(const line_reading &reading, const char *end) {
    const char *p = reading.stop;
    std::string field = field_name(reading.field);
    if (!reading.after_number) {
        // The blanks a number may have before it are not what is wrong.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) {
            ++p;
        }
        // p == end is tested before *p, so only a NUL inside the line reaches what_stands, not the
        // one that terminates it.
        if (p == end || *p == '\n') {
            return reading.field == 1 ? "no number" : "the line ends before " + field;
        }
        return field + " is not a number: it begins with " + what_stands(p);
    }
    if (reading.field == 4) {
        if (p == end) {
            return "no line feed at the end";
        }
        return "something after the fourth number: " + what_stands(p);
    }
    if (p == end || *p == '\n') {
        return "the line ends after " + field;
    }
    return "after " + field + ", " + what_stands(p) + " stands where ',' should be";
}

} // namespace

bool line_is_good(const char *text) {
    if (kind_of_line(text) != line_kind::data) {
        return true;
    }
    line_reading reading;
    return read_data_line(text, delimiter, &reading) == parse_ok;
}

bool begins_with_mark(const char *p, size_t size) {
    return size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0;
}

std::string cause_of(const char *text, size_t size) {
    // Tested before parsing, so a line that begins with the mark gets this cause whatever else is
    // wrong with it.
    if (begins_with_mark(text, size)) {
        return "a byte order mark before the first number";
    }
    line_reading reading;
    switch (read_data_line(text, delimiter, &reading)) {
    case parse_too_large:
        return field_name(reading.field) + " is above 255";
    case parse_negative:
        return field_name(reading.field) + " is below 0";
    // For lines already found bad: any result but the two range errors, even parse_ok, is worded
    // as a syntax error.
    default:
        return syntax_cause(reading, text + size);
    }
}

std::string shown(const char *text, size_t size) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare as large values and print as two hex digits.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + size;
    if (end > p && end[-1] == '\n') {
        --end;
    }
    for (; p < end; ++p) {
        if (begins_with_mark(reinterpret_cast<const char *>(p), static_cast<size_t>(end - p))) {
            out += "\\ufeff";
            // The mark is three bytes: two are skipped here, the third by the loop's ++p.
            p += 2;
        } else if (*p == '\t') {
            out += "\\t";
        } else if (*p == '\r') {
            out += "\\r";
        } else if (*p == '\0') {
            out += "\\0";
        } else if (*p == '\\') {
            out += "\\\\";
        } else if (*p < 0x20 || *p >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "$";
}
