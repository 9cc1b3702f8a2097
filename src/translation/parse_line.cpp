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

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Facts are assembled here and handed to the stream in one call; with a
// one-character delimiter even four 255s (3,074 bytes) fit.
constexpr size_t block_size = 4096;

void emit(char *block, size_t *used, const char *text, size_t n, FILE *fout) {
    if (*used + n > block_size) {
        fwrite_unlocked(block, 1, *used, fout);
        *used = 0;
    }
    if (n > block_size) {
        fwrite_unlocked(text, 1, n, fout);
        return;
    }
    memcpy(block + *used, text, n);
    *used += n;
}

void write_fact(const long *parsed_values, const char *delim, size_t delim_size, FILE *fout) {
    char block[block_size];
    size_t used = 0;
    emit(block, &used, "lit(", 4, fout);
    for (int i = 0; i < 4; ++i) {
        if (parsed_values[i] == 0) {
            emit(block, &used, "0", 1, fout);
        } else {
            str[0] = '\0';
            get_peano_representation(static_cast<unsigned char>(parsed_values[i]));
            emit(block, &used, str, 3 * static_cast<size_t>(parsed_values[i]) + 1, fout);
        }
        if (i < 3) {
            emit(block, &used, delim, delim_size, fout);
        }
    }
    emit(block, &used, ").\n", 3, fout);
    fwrite_unlocked(block, 1, used, fout);
}

} // namespace

const char *scan_number(const char *p, long *value) {
    const char *q = p;
    while (is_space(static_cast<unsigned char>(*q))) {
        ++q;
    }
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') {
        ++q;
    }
    if (!is_digit(*q)) {
        return p;
    }
    // Past 255 only the side of the range matters, so the magnitude stops
    // growing there and cannot overflow, however many digits follow.
    long magnitude = 0;
    for (; is_digit(*q); ++q) {
        if (magnitude <= 255) {
            magnitude = magnitude * 10 + (*q - '0');
        }
    }
    if (magnitude > 255) {
        magnitude = 256;
    }
    *value = negative ? -magnitude : magnitude;
    return q;
}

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

    // Nothing is written until the whole line has been checked, so a bad
    // line leaves the output as it was.
    long parsed_values[4];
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
        if (strncmp(startptr, delim, delim_size) != 0) {
            return parse_syntax_error;
        }
        startptr += delim_size;
    }
    if (*startptr != '\n') {
        return parse_syntax_error;
    }
    write_fact(parsed_values, delim, delim_size, fout);
    return parse_ok;
}
