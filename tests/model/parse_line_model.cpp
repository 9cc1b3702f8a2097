/*
 * Compares parse_line with a slow reference parser built on strtol and isspace. A fuzz input is
 * decoded into a delimiter and a line, both parsers read the same two buffers, and each
 * disagreement in result code or written bytes becomes a line of the returned report; an empty
 * report means they agree. The reference writes nothing unless all four numbers are accepted, so a
 * failing line must leave the output empty. The runner, the reference parser and the seed lookup
 * can also be called on their own.
 */
#include "parse_line_model.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "translation.hpp"

namespace {

// White space that stays inside the line: everything but the line feed.
const char *skip_blanks(const char *p) {
    // The cast matters because isspace is undefined for negative char values, which bytes of 128
    // and above may be. A NUL is not white space, so the loop also ends at the terminator.
    while (*p != '\n' && isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

bool allowed_result(int result, bool empty_delimiter) {
    if (empty_delimiter) {
        return result == parse_empty_delimiter;
    }
    return result == parse_ok || result == parse_syntax_error || result == parse_negative ||
           result == parse_too_large;
}

// A buffer of exactly the size of bytes and a terminator, so that any read
// past the terminator lands outside the allocation.
std::unique_ptr<char[]> exact_copy(const std::string &bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

} // namespace

std::string printable(const char *bytes, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // A line feed is shown as an escape followed by a real break. The backslash itself goes
        // out as \x5c, so an escape in the text cannot be mistaken for input bytes.
        if (c == '\n') {
            text += "\\n\n";
        } else if (c >= 0x20 && c < 0x7f && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char code[8];
            snprintf(code, sizeof code, "\\x%02x", c);
            text += code;
        }
    }
    return text;
}

std::string printable(const std::string &bytes) {
    return printable(bytes.data(), bytes.size());
}

model_result run_parse_line(char *line, char *delim) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    if (out == nullptr) {
        return {1, ""};
    }
    int result = parse_line(line, delim, out);
    // The stream must be closed before buffer and size are read, since only a flush or close
    // brings them up to date. The buffer is then ours to free.
    bool closed = fclose(out) == 0;
    std::string written(buffer, size);
    free(buffer);
    return {closed ? result : 1, written};
}

// Nests one s( per unit: 2 gives s(s(0)).
std::string model_numeral(long n) {
    if (n == 0) {
        return "0";
    }
    std::string numeral;
    for (long i = 0; i < n; ++i) {
        numeral += "s(";
    }
    numeral += "0";
    for (long i = 0; i < n; ++i) {
        numeral += ")";
    }
    return numeral;
}

model_result model_parse_line(const char *line, const char *delim) {
    size_t delim_size = strlen(delim);
    if (delim_size == 0) {
        return {parse_empty_delimiter, ""};
    }
    long values[4];
    const char *p = line;
    for (int k = 0; k < 4; ++k) {
        char *end;
        // strtol skips leading white space, line feeds included, and clamps an overflowing number
        // to LONG_MIN or LONG_MAX, so the range checks below still classify it correctly.
        values[k] = strtol(p, &end, 10);
        if (end == p) {
            return {parse_syntax_error, ""};
        }
        // The range is checked before what follows the number, so "256x" is too large, not a
        // syntax error.
        if (values[k] < 0) {
            return {parse_negative, ""};
        }
        if (values[k] > 255) {
            return {parse_too_large, ""};
        }
        p = skip_blanks(end);
        if (k == 3) {
            // The fourth number needs a line feed after it; a line ending at its terminator is a
            // syntax error, and anything beyond the line feed is ignored.
            if (*p != '\n') {
                return {parse_syntax_error, ""};
            }
        } else {
            // Blanks are already skipped here, so a delimiter starting with a space or tab never
            // matches. strncmp stops at the line's terminator.
            if (strncmp(p, delim, delim_size) != 0) {
                return {parse_syntax_error, ""};
            }
            p += delim_size;
        }
    }
    std::string fact = "lit(";
    for (int k = 0; k < 4; ++k) {
        fact += model_numeral(values[k]);
        fact += k < 3 ? std::string(delim) : std::string(").\n");
    }
    return {parse_ok, fact};
}

namespace {

// A delimiter and a line decoded from a fuzz input; see check_parse_line.
struct fuzz_case {
    std::string delim;
    std::string line;
};

constexpr uint8_t long_delimiter_bit = 8;
constexpr uint8_t long_delimiter_mark = 0xff;
constexpr size_t longest_delimiter = 8191;

// The first byte's low three bits give the pattern length, and bit 8 asks for a long delimiter,
// whose length follows in two bytes, low byte first. Bytes 0x0a 0x05 0x00 'a' 'b' '1' 0xff give
// the delimiter "ababa" and the line "1ababa". Input that ends early just yields shorter pieces.
fuzz_case decode_fuzz_input(const uint8_t *data, size_t size) {
    if (size == 0) {
        return {"", ""};
    }
    size_t used = 1;
    bool long_delimiter = (data[0] & long_delimiter_bit) != 0;
    size_t delim_size = 0;
    if (long_delimiter) {
        for (size_t i = 0; i < 2 && used < size; ++i, ++used) {
            delim_size |= static_cast<size_t>(data[used]) << (8 * i);
        }
        delim_size %= longest_delimiter + 1;
    }
    size_t pattern_size = std::min<size_t>(data[0] & 7u, size - used);
    std::string pattern(reinterpret_cast<const char *>(data + used), pattern_size);
    used += pattern_size;
    std::string rest(reinterpret_cast<const char *>(data + used), size - used);
    if (!long_delimiter || pattern.empty()) {
        return {pattern, rest};
    }
    fuzz_case decoded;
    for (size_t i = 0; i < delim_size; ++i) {
        decoded.delim += pattern[i % pattern.size()];
    }
    for (char c : rest) {
        if (static_cast<uint8_t>(c) == long_delimiter_mark) {
            decoded.line += decoded.delim;
        } else {
            decoded.line += c;
        }
    }
    return decoded;
}

} // namespace

std::string check_parse_line(const uint8_t *data, size_t size) {
    fuzz_case decoded = decode_fuzz_input(data, size);
    std::unique_ptr<char[]> delim = exact_copy(decoded.delim);
    std::unique_ptr<char[]> line = exact_copy(decoded.line);

    model_result got = run_parse_line(line.get(), delim.get());
    int result = got.result;
    const std::string &written = got.written;

    // The reference runs on the buffers parse_line has already had; the comparisons with the
    // decoded bytes below reveal any change made to them.
    model_result expected = model_parse_line(line.get(), delim.get());
    std::string problem;
    if (!allowed_result(result, delim[0] == '\0')) {
        problem += "result " + std::to_string(result) + " is not one parse_line may return\n";
    }
    if (result != parse_ok && !written.empty()) {
        problem += "wrote " + std::to_string(written.size()) + " bytes for a failing line\n";
    }
    if (result != expected.result) {
        problem += "result " + std::to_string(result) + ", model " +
                   std::to_string(expected.result) + "\n";
    }
    if (written != expected.written) {
        problem +=
            "wrote \"" + printable(written) + "\", model \"" + printable(expected.written) + "\"\n";
    }
    if (memcmp(line.get(), decoded.line.data(), decoded.line.size()) != 0) {
        problem += "the line was changed\n";
    }
    if (memcmp(delim.get(), decoded.delim.data(), decoded.delim.size()) != 0) {
        problem += "the delimiter was changed\n";
    }
    if (!problem.empty()) {
        problem = "delimiter \"" + printable(delim.get(), strlen(delim.get())) + "\", line \"" +
                  printable(line.get(), decoded.line.size()) + "\"\n" + problem;
    }
    return problem;
}

uint64_t test_seed() {
    const char *value = getenv("FACTSGEN_SEED");
    // Unset or empty gives seed 1, so a plain run is repeatable.
    return value != nullptr && *value != '\0' ? strtoull(value, nullptr, 10) : 1;
}
