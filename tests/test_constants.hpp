// What the tests expect to see again and again: the tool's banner, closing
// message, usage line and messages, read from tests/expected_texts (the
// path in FACTSGEN_EXPECTED_TEXTS), and the facts of two sample lines.
#ifndef FACTSGEN_TEST_CONSTANTS_HPP
#define FACTSGEN_TEST_CONSTANTS_HPP

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

// Ends the test program: a text that the file lacks, or fills that do not
// match it, is a fault of the tests, and no comparison with it can mean
// anything.
inline void texts_fault(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", FACTSGEN_EXPECTED_TEXTS, what.c_str());
    std::abort();
}

// The file's texts by name: a name, a tab and the text a line; other lines
// are comments. The first of two texts of one name counts, as in
// expected_text.sh.
inline const std::map<std::string, std::string> &expected_texts() {
    static const std::map<std::string, std::string> texts = [] {
        std::map<std::string, std::string> read;
        std::ifstream file(FACTSGEN_EXPECTED_TEXTS);
        if (!file) {
            texts_fault("cannot be read");
        }
        for (std::string line; std::getline(file, line);) {
            const size_t tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos) {
                continue;
            }
            read.emplace(line.substr(0, tab), line.substr(tab + 1));
        }
        return read;
    }();
    return texts;
}

// The text of that name, each %s filled in turn, and its line feed.
inline std::string expected_line(const std::string &name,
                                 std::initializer_list<std::string> fills = {}) {
    const auto found = expected_texts().find(name);
    if (found == expected_texts().end()) {
        texts_fault("no text named " + name);
    }
    const std::string &text = found->second;
    std::string line;
    size_t at = 0;
    for (const std::string &fill : fills) {
        const size_t mark = text.find("%s", at);
        if (mark == std::string::npos) {
            texts_fault(name + ": more fills than %s");
        }
        line += text.substr(at, mark - at) + fill;
        at = mark + 2;
    }
    if (text.find("%s", at) != std::string::npos) {
        texts_fault(name + ": fewer fills than %s");
    }
    return line + text.substr(at) + "\n";
}

// The two banner lines every run prints first.
inline const std::string banner = expected_line("banner_title") + expected_line("banner_authors");
inline const std::string success_message = expected_line("success");

// The usage line of a run started under the given program name.
inline std::string usage_line(const std::string &program) {
    return expected_line("usage", {program});
}

// The message for a line that fails at the given line number: one that is
// not four numbers, one with a number above 255, one with a negative number.
inline std::string parse_error_at(unsigned long long line) {
    return expected_line("parse_error", {std::to_string(line)});
}
inline std::string too_large_at(unsigned long long line) {
    return expected_line("too_large", {std::to_string(line)});
}
inline std::string negative_at(unsigned long long line) {
    return expected_line("negative", {std::to_string(line)});
}

// The facts of the lines 3,0,1,2 and 1,2,3,4.
inline const std::string fact_3012 = "lit(s(s(s(0))),0,s(0),s(s(0))).\n";
inline const std::string fact_1234 = "lit(s(0),s(s(0)),s(s(s(0))),s(s(s(s(0))))).\n";

#endif
