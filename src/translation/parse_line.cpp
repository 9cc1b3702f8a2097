// The data-line grammar and the fact writer.
#include <cstring>

#include "translation.hpp"
#include "translation_internal.hpp"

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

} // namespace

const char *read_number(const char *p, long *value) {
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
    *value = negative ? -magnitude : magnitude;
    return q;
}

namespace {

// One to three digits and right after them the character after: the usual
// field, taken in one step. With after neither a digit nor white space this
// reads exactly what read_number and the blanks and delimiter after it would.
// Returns false, having changed nothing, for any other field.
bool read_plain_field(const char **startptr, char after, long *value) {
    const char *p = *startptr;
    unsigned number = digit_value(p[0]);
    if (number > 9) {
        return false;
    }
    for (int digits = 1; digits <= 3; ++digits) {
        if (p[digits] == after) {
            *value = number;
            *startptr = p + digits + 1;
            return true;
        }
        unsigned next = digit_value(p[digits]);
        if (next > 9) {
            return false;
        }
        number = number * 10 + next;
    }
    return false;
}

// One number of the line and what follows it up to the next number: the
// blanks, then the delimiter, or after the last number the line feed.
// Returns 0 or the result code of the first fault; where a number is not
// followed as it must be, *startptr is left at what stands in the way.
int read_field(const char **startptr, const char *delim, size_t delim_size, bool plain, bool last,
               long *value) {
    if (plain && read_plain_field(startptr, last ? '\n' : delim[0], value)) {
        return *value > 255 ? parse_too_large : parse_ok;
    }
    const char *endptr = read_number(*startptr, value);
    if (endptr == *startptr) {
        return parse_syntax_error;
    }
    if (*value < 0) {
        return parse_negative;
    }
    if (*value > 255) {
        return parse_too_large;
    }
    const char *p = skip_blanks(endptr);
    if (last ? *p != '\n' : strncmp(p, delim, delim_size) != 0) {
        *startptr = p;
        return parse_syntax_error;
    }
    *startptr = p + delim_size;
    return parse_ok;
}

// Reads the numbers of a line into reading; returns 0 or the result code of
// the first fault, which reading then locates.
int read_values(const char *line, const char *delim, size_t delim_size, bool plain,
                line_reading *reading) {
    const char *startptr = line;
    for (int tokens_found = 0; tokens_found < 4; ++tokens_found) {
        const char *field_start = startptr;
        int result = read_field(&startptr, delim, delim_size, plain, tokens_found == 3,
                                &reading->values[tokens_found]);
        if (result != parse_ok) {
            reading->field = tokens_found + 1;
            reading->stop = startptr;
            reading->after_number = startptr != field_start;
            return result;
        }
    }
    return parse_ok;
}

// The quick reading of a field holds for a one-character delimiter that
// neither a number nor the blanks before a delimiter could swallow.
bool plain_delimiter(const char *delim, size_t delim_size) {
    return delim_size == 1 && !is_space(static_cast<unsigned char>(delim[0])) &&
           digit_value(delim[0]) > 9;
}

// A fact is put together in a block and handed to the stream in one call:
// with a one-character delimiter it is at most 4 + 4 * 766 + 3 + 3 = 3,074
// bytes and always fits. A longer delimiter goes to the stream by itself,
// after what the block holds, so that the block then holds at most "lit(",
// one argument and ").\n". A numeral's first chunk is always copied whole,
// which may reach past the fact's end into the block's slack.
constexpr size_t block_size = 4096;
constexpr size_t short_copy = 16;
constexpr size_t longest_argument = 3 * 255 + 1;
static_assert(4 + 4 * longest_argument + 3 + 3 <= block_size,
              "a fact with a one-character delimiter fits the block");
static_assert(short_copy <= sizeof str, "a short copy stays inside str");
// Not on the stack, where the hardened build checks its canary on every
// call; parse_line is not reentrant anyway (str).
char fact_block[block_size + short_copy];

// The argument's text at out, which has room for it and a chunk more: 0 as
// itself, any other value as the numeral the renderer leaves in str.
char *put_argument(char *out, long value) {
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    str[0] = '\0';
    get_peano_representation(static_cast<unsigned char>(value));
    size_t n = 3 * static_cast<size_t>(value) + 1;
    memcpy(out, str, short_copy);
    if (n > short_copy) {
        memcpy(out, str, n);
    }
    return out + n;
}

// A delimiter of one character joins the block; a longer one follows what
// the block holds to the stream, and the block starts again.
char *put_delimiter(char *out, const char *delim, size_t delim_size, FILE *fout) {
    if (delim_size == 1) {
        *out = delim[0];
        return out + 1;
    }
    fwrite_unlocked(fact_block, 1, static_cast<size_t>(out - fact_block), fout);
    fwrite_unlocked(delim, 1, delim_size, fout);
    return fact_block;
}

void write_fact(const long *parsed_values, const char *delim, size_t delim_size, FILE *fout) {
    char *out = fact_block;
    memcpy(out, "lit(", 4);
    out += 4;
    for (int i = 0; i < 3; ++i) {
        out = put_argument(out, parsed_values[i]);
        out = put_delimiter(out, delim, delim_size, fout);
    }
    out = put_argument(out, parsed_values[3]);
    memcpy(out, ").\n", 3);
    out += 3;
    fwrite_unlocked(fact_block, 1, static_cast<size_t>(out - fact_block), fout);
}

} // namespace

// Nothing is written until the whole line has been checked, so a bad line
// leaves the output as it was.
int parse_line(char *line, char *delim, FILE *fout) {
    if (fout == nullptr) {
        return parse_null_output;
    }
    if (line == nullptr || delim == nullptr) {
        return parse_null_argument;
    }
    size_t delim_size = strlen(delim);
    if (delim_size == 0) {
        return parse_empty_delimiter;
    }
    line_reading reading;
    int result = read_values(line, delim, delim_size, plain_delimiter(delim, delim_size), &reading);
    if (result != parse_ok) {
        return result;
    }
    write_fact(reading.values, delim, delim_size, fout);
    return parse_ok;
}

int read_data_line(const char *line, const char *delim, line_reading *reading) {
    size_t delim_size = strlen(delim);
    return read_values(line, delim, delim_size, plain_delimiter(delim, delim_size), reading);
}
