// The data-line grammar and the fact writer.
#include <cstring>

#include "translation.hpp"

namespace {

// White space as isspace() reports it in the POSIX locale.
bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space that stays inside the line: everything but the line feed.
const char *skip_blanks(const char *p) {
    while (*p != '\n' && is_space(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

// The value of a decimal digit; anything else gives more than 9.
unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// The delimiter at p, compared over its full length; the usual one-character
// delimiter without a call.
bool starts_with(const char *p, const char *delim, size_t delim_size) {
    if (delim_size == 1) {
        return *p == *delim;
    }
    return strncmp(p, delim, delim_size) == 0;
}

size_t numeral_size(long value) {
    return 3 * static_cast<size_t>(value) + 1;
}

// The numeral of a value from 1 to 255, rebuilt in str.
void build_numeral(long value) {
    str[0] = '\0';
    get_peano_representation(static_cast<unsigned char>(value));
}

// A fact is assembled here and handed to the stream in one call; with a
// one-character delimiter even four 255s (3,074 bytes) fit. Short numerals
// are copied as one 16-byte block, which may reach past the fact's end:
// both str and the slack at the end of the block have room for that.
constexpr size_t block_size = 4096;
constexpr size_t copy_chunk = 16;
static_assert(copy_chunk <= sizeof str, "a short copy stays inside str");

char *put_argument(char *out, long value) {
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    build_numeral(value);
    size_t n = numeral_size(value);
    if (n <= copy_chunk) {
        memcpy(out, str, copy_chunk);
    } else {
        memcpy(out, str, n);
    }
    return out + n;
}

char *put_text(char *out, const char *text, size_t n) {
    if (n == 1) {
        *out = *text;
    } else {
        memcpy(out, text, n);
    }
    return out + n;
}

void write_fact_in_one_block(const long *parsed_values, const char *delim, size_t delim_size,
                             FILE *fout) {
    char block[block_size];
    char *out = put_text(block, "lit(", 4);
    for (int i = 0; i < 4; ++i) {
        out = put_argument(out, parsed_values[i]);
        out = i < 3 ? put_text(out, delim, delim_size) : put_text(out, ").\n", 3);
    }
    fwrite_unlocked(block, 1, static_cast<size_t>(out - block), fout);
}

// Only a delimiter of hundreds of characters gets here.
void write_fact_in_pieces(const long *parsed_values, const char *delim, size_t delim_size,
                          FILE *fout) {
    fwrite_unlocked("lit(", 1, 4, fout);
    for (int i = 0; i < 4; ++i) {
        if (parsed_values[i] == 0) {
            fputc_unlocked('0', fout);
        } else {
            build_numeral(parsed_values[i]);
            fwrite_unlocked(str, 1, numeral_size(parsed_values[i]), fout);
        }
        if (i < 3) {
            fwrite_unlocked(delim, 1, delim_size, fout);
        }
    }
    fwrite_unlocked(").\n", 1, 3, fout);
}

// Even four 255s fit the block with a delimiter up to this long.
constexpr size_t longest_block_delimiter =
    (block_size - copy_chunk - 4 - 4 * peano_max_length - 3) / 3;

void write_fact(const long *parsed_values, const char *delim, size_t delim_size, FILE *fout) {
    if (delim_size <= longest_block_delimiter) {
        write_fact_in_one_block(parsed_values, delim, delim_size, fout);
    } else {
        write_fact_in_pieces(parsed_values, delim, delim_size, fout);
    }
}

} // namespace

const char *scan_number(const char *p, long *value) {
    // Almost every field is a plain number of one to three digits.
    unsigned first = digit_value(p[0]);
    if (first <= 9) {
        unsigned second = digit_value(p[1]);
        if (second > 9) {
            *value = first;
            return p + 1;
        }
        unsigned third = digit_value(p[2]);
        if (third > 9) {
            *value = first * 10 + second;
            return p + 2;
        }
        if (digit_value(p[3]) > 9) {
            unsigned magnitude = first * 100 + second * 10 + third;
            *value = magnitude > 256 ? 256 : magnitude;
            return p + 3;
        }
    }

    const char *q = p;
    while (is_space(static_cast<unsigned char>(*q))) {
        ++q;
    }
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') {
        ++q;
    }
    if (digit_value(*q) > 9) {
        return p;
    }
    // Past 255 only the side of the range matters, so the magnitude stops
    // growing there and cannot overflow, however many digits follow.
    long magnitude = 0;
    for (; digit_value(*q) <= 9; ++q) {
        if (magnitude <= 255) {
            magnitude = magnitude * 10 + digit_value(*q);
        }
    }
    if (magnitude > 255) {
        magnitude = 256;
    }
    *value = negative ? -magnitude : magnitude;
    return q;
}

namespace {

// Reads the numbers of a line by the full grammar into parsed_values;
// returns 0 or the result code of the first fault.
int read_values(const char *line, const char *delim, size_t delim_size, long *parsed_values) {
    const char *startptr = line;
    for (int tokens_found = 0;;) {
        long *value = &parsed_values[tokens_found];
        const char *endptr = scan_number(startptr, value);
        if (endptr == startptr) {
            return parse_syntax_error;
        }
        if (*value < 0) {
            return parse_negative;
        }
        if (*value > 255) {
            return parse_too_large;
        }
        startptr = skip_blanks(endptr);
        if (++tokens_found == 4) {
            break;
        }
        if (!starts_with(startptr, delim, delim_size)) {
            return parse_syntax_error;
        }
        startptr += delim_size;
    }
    return *startptr == '\n' ? parse_ok : parse_syntax_error;
}

// One to three digits worth at most 255 at *p, then the character after,
// which is not a digit; on success moves *p past that character.
bool read_plain_number(const char **p, char after, long *value) {
    const char *q = *p;
    unsigned number = digit_value(q[0]);
    if (number > 9) {
        return false;
    }
    for (int digits = 1; digits <= 3; ++digits) {
        if (q[digits] == after) {
            *value = number;
            *p = q + digits + 1;
            return number <= 255;
        }
        unsigned next = digit_value(q[digits]);
        if (digits == 3 || next > 9) {
            return false;
        }
        number = number * 10 + next;
    }
    return false;
}

// The usual line: four plain numbers, the one-character delimiter between
// them, the line feed right after the last. Anything else is left to
// read_values, which reads such a line the same way; the delimiter must be
// neither white space nor a digit, or that would not hold.
bool read_plain_values(const char *line, const char *delim, size_t delim_size,
                       long *parsed_values) {
    char d = delim[0];
    if (delim_size != 1 || is_space(static_cast<unsigned char>(d)) || digit_value(d) <= 9) {
        return false;
    }
    const char *p = line;
    return read_plain_number(&p, d, &parsed_values[0]) &&
           read_plain_number(&p, d, &parsed_values[1]) &&
           read_plain_number(&p, d, &parsed_values[2]) &&
           read_plain_number(&p, '\n', &parsed_values[3]);
}

} // namespace

int parse_line(char *line, char *delim, FILE *fout) {
    if (fout == nullptr) {
        return parse_null_output;
    }
    if (line == nullptr || delim == nullptr) {
        return parse_null_argument;
    }
    if (delim[0] == '\0') {
        return parse_empty_delimiter;
    }
    size_t delim_size = delim[1] == '\0' ? 1 : strlen(delim);

    // Nothing is written until the whole line has been checked, so a bad
    // line leaves the output as it was.
    long parsed_values[4];
    if (!read_plain_values(line, delim, delim_size, parsed_values)) {
        int result = read_values(line, delim, delim_size, parsed_values);
        if (result != parse_ok) {
            return result;
        }
    }
    write_fact(parsed_values, delim, delim_size, fout);
    return parse_ok;
}
