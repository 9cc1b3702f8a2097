// Seeded lines for the randomized tests, drawn by tests/data/lines.awk, the
// generator the shell tests and the benchmarks use: fields where a number is
// expected and single lines for the parser, whole files of mixed lines for
// the binary. Awk runs on the machine that builds, also when the tests run
// under an emulator, and the same seed gives the same bytes under every awk.
#ifndef FACTSGEN_LINE_GENERATOR_HPP
#define FACTSGEN_LINE_GENERATOR_HPP

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// A record's fields in order: a field or a file alone, or a parser line's
// delimiter and then the line.
using generated_record = std::vector<std::string>;

// The bytes a field of the generator's output stands for: a backslash and
// three octal digits is the byte of that code, every other byte is itself.
inline std::string decoded_field(const std::string &text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

inline generated_record decoded_record(const std::string &line) {
    generated_record fields;
    size_t start = 0;
    for (size_t blank; (blank = line.find(' ', start)) != std::string::npos; start = blank + 1) {
        fields.push_back(decoded_field(line.substr(start, blank - start)));
    }
    fields.push_back(decoded_field(line.substr(start)));
    return fields;
}

inline std::string shell_quoted(const std::string &word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// count records of kind (field, parser_line or file), record i drawn from
// seed + i alone. A generator that cannot start, fails or stops short fails
// the test; what it gave is returned all the same.
inline std::vector<generated_record> generated_records(const std::string &kind, uint64_t seed,
                                                       size_t count) {
    // The generator's seeds repeat with this period; reduced here, seed + i
    // stays exact in awk's arithmetic.
    const uint64_t period = 2147483646;
    std::string command = "awk -v kind=" + kind + " -v seed=" + std::to_string(seed % period) +
                          " -v n=" + std::to_string(count) + " -f " +
                          shell_quoted(FACTSGEN_LINES_AWK);
    std::vector<generated_record> records;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return records;
    }
    char *line = nullptr;
    size_t size = 0;
    for (ssize_t n; (n = getline(&line, &size, pipe)) > 0;) {
        std::string text(line, static_cast<size_t>(n));
        if (text.back() == '\n') {
            text.pop_back();
        }
        records.push_back(decoded_record(text));
    }
    free(line);
    int status = pclose(pipe);
    if (status != 0 || records.size() != count) {
        ADD_FAILURE() << command << " gave " << records.size() << " of " << count
                      << " records, status " << status;
    }
    return records;
}

#endif
