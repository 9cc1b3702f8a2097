// The built binary's cases: the rows of factsgen's table, each a test of
// its own, and cases on generated data run through the same check.
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "factsgen_cases.hpp"
#include "parse_line_model.hpp"
#include "test_constants.hpp"

namespace {

class table : public testing::TestWithParam<run_row> {};

TEST_P(table, row) {
    check_run(factsgen_program(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(cases, table, testing::ValuesIn(factsgen_rows()),
                         [](const testing::TestParamInfo<run_row> &info) {
                             return info.param.name;
                         });

// ---- cases on generated data, through the same check -----------------------

// Each long line is made only for its own run, so that the test holds one at
// a time and not hundreds of megabytes.
TEST(cases, line_of_50_megabytes_then_a_data_line) {
    const size_t size = 50u << 20;
    const std::string last_line = "1,2,3,4\n";
    const struct {
        std::string before;
        char fill;
        std::string after;
        outcome result;
        bool copied;     // the long line itself is in the output
        int facts_after; // facts in the output after it
    } long_lines[] = {
        // A comment is copied whole.
        {"%", 'c', "\n", success(), true, 1},
        // White space before a number is part of the number.
        {"1,2,3,", ' ', "4\n", success(), false, 2},
        // A bad long line stops the run with nothing of it written.
        {"", '7', "\n", failure(too_large_at(1)), false, 0},
        {"1,2,3,4", '\t', "x\n", failure(parse_error_at(1)), false, 0},
    };
    for (const auto &c : long_lines) {
        SCOPED_TRACE(testing::PrintToString(c.before) + ", 50 MB of " +
                     testing::PrintToString(c.fill) + ", " + testing::PrintToString(c.after));
        run_row row{"", input(c.before + std::string(size, c.fill) + c.after + last_line),
                    plain_args, c.result, holds("")};
        if (c.copied) {
            row.output.text =
                row.files.input->substr(0, row.files.input->size() - last_line.size());
        }
        row.output.text += repeated(fact_1234, c.facts_after);
        check_run(factsgen_program(), row);
    }
}

TEST(cases, bad_line_after_100000_good_ones) {
    std::string lines;
    std::string facts;
    for (int i = 0; i < 100000; ++i) {
        int a = i % 256;
        int b = (i / 256) % 4;
        const std::string line = std::to_string(a) + "," + std::to_string(b) + ",0,1\n";
        lines += line;
        facts += model_parse_line(line.c_str(), ",").written;
    }
    check_run(factsgen_program(), {"", input(lines + "1,2,3,256\n1,2,3,4\n"), plain_args,
                                   failure(too_large_at(100001)), holds(facts)});
}

// A file size limit fails the write that would pass it. The run ends with
// that write's message, not killed without a word by the signal the limit
// raises, and the facts base holds what fitted: a beginning of the whole.
TEST(cases, file_size_limit) {
    std::string lines;
    std::string facts;
    for (int i = 0; i < 1000; ++i) {
        int a = 255 - i % 256;
        const std::string line = std::to_string(a) + ",1,2," + std::to_string(i % 7) + "\n";
        lines += line;
        facts += model_parse_line(line.c_str(), ",").written;
    }
    const unsigned long long limit = 100 << 10;
    ASSERT_GT(facts.size(), 2 * limit)
        << "the facts base must pass the limit by more than a buffer";
    check_run(factsgen_program(), {"",
                                   input(lines),
                                   plain_args,
                                   failure(expected_line("fwrite", {"out.pl", "File too large"})),
                                   beginning_of(facts, limit),
                                   {{{RLIMIT_FSIZE, limit}}}});
}

// getline also gives up on a line that its buffer cannot grow to hold; that
// is a failed read, not the end of the input.
TEST(cases, line_longer_than_memory_allows) {
    if (FACTSGEN_SANITIZED) {
        GTEST_SKIP() << "a sanitizer build needs more address space than the limit leaves";
    }
    if (getenv("FACTSGEN_WRAPPER") != nullptr) {
        GTEST_SKIP() << "a wrapper such as valgrind needs more address space than the limit leaves";
    }
    // qemu-user keeps the test's own address-space limit from the kernel, and
    // could not start under one set from outside.
    SKIP_UNDER_EMULATOR("an address-space limit does not bind the program it runs");
    const std::string data = "1,2,3,4\n";
    check_run(factsgen_program(),
              {"",
               input(data + "%" + std::string(30u << 20, 'c') + "\n" + data),
               plain_args,
               failure(expected_line("getline", {"in.csv", "Cannot allocate memory"})),
               holds(fact_1234),
               {{{RLIMIT_AS, 20u << 20}}}});
}

// ---- the man page against the rows ------------------------------------------

// One entry of a list in the man page: the line after .TP or .TQ, as text
// that is literal where it is bold and a placeholder where it is italic.
struct entry_part {
    bool placeholder;
    std::string text;
};
using entry = std::vector<entry_part>;

std::string unescaped(std::string word) {
    for (size_t at; (at = word.find("\\-")) != std::string::npos;) {
        word.replace(at, 2, "-");
    }
    for (size_t at; (at = word.find("\\%")) != std::string::npos;) {
        word.erase(at, 2);
    }
    return word;
}

// .B and .BI take words that are quoted or end at a blank; .BI sets every
// second one in italic, .I all of them.
entry entry_of(const std::string &line) {
    const std::string macro = line.substr(0, line.find(' '));
    std::string rest = line.size() > macro.size() ? line.substr(macro.size() + 1) : "";
    entry parts;
    while (!rest.empty()) {
        bool quoted = rest[0] == '"';
        size_t end = std::min(rest.find(quoted ? '"' : ' ', quoted ? 1 : 0), rest.size());
        std::string word = quoted ? rest.substr(1, end - 1) : rest.substr(0, end);
        rest.erase(0, std::min(rest.find_first_not_of(' ', end + (quoted ? 1 : 0)), rest.size()));
        bool italic = (macro == ".BI" && parts.size() % 2 == 1) || macro == ".I";
        parts.push_back({italic, unescaped(word)});
    }
    return parts;
}

std::vector<std::string> page_lines() {
    std::ifstream page(FACTSGEN_MAN_PAGE);
    EXPECT_TRUE(page) << FACTSGEN_MAN_PAGE << " cannot be read";
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<entry> entries_of(const std::string &section) {
    std::vector<entry> entries;
    bool inside = false;
    bool head = false;
    for (const std::string &line : page_lines()) {
        if (line.rfind(".SH ", 0) == 0) {
            inside = line.substr(4) == section;
        } else if (inside && (line.rfind(".TP", 0) == 0 || line.rfind(".TQ", 0) == 0)) {
            head = true;
        } else if (inside && head) {
            entries.push_back(entry_of(line));
            head = false;
        }
    }
    EXPECT_FALSE(entries.empty()) << FACTSGEN_MAN_PAGE << " lists nothing under " << section;
    return entries;
}

// The texts the system gives for its error numbers, as strerror has them.
const std::vector<std::string> &error_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> known;
        for (int error = 1; error < 256; ++error) {
            const std::string text = strerror(error);
            if (text.rfind("Unknown error", 0) != 0) {
                known.push_back(text);
            }
        }
        return known;
    }();
    return texts;
}

// A placeholder named reason stands for one of the system's error texts, so
// that an entry for a reason of the tool's own is not lost in the entry for
// a failed call; any other placeholder for any text of one character or
// more.
bool matches(const entry &e, size_t part, const std::string &text, size_t at) {
    if (part == e.size()) {
        return at == text.size();
    }
    if (!e[part].placeholder) {
        return text.compare(at, e[part].text.size(), e[part].text) == 0 &&
               matches(e, part + 1, text, at + e[part].text.size());
    }
    if (e[part].text == "reason") {
        for (const std::string &reason : error_texts()) {
            if (text.compare(at, reason.size(), reason) == 0 &&
                matches(e, part + 1, text, at + reason.size())) {
                return true;
            }
        }
        return false;
    }
    for (size_t end = at + 1; end <= text.size(); ++end) {
        if (matches(e, part + 1, text, end)) {
            return true;
        }
    }
    return false;
}

bool matches(const entry &e, const std::string &text) {
    return matches(e, 0, text, 0);
}

// The entry as a reader sees it, a placeholder in <>.
std::string plain(const entry &e) {
    std::string text;
    for (const entry_part &p : e) {
        text += p.placeholder ? "<" + p.text + ">" : p.text;
    }
    return text;
}

std::string message_of(const run_row &row) {
    const std::string &err = row.result.err;
    return err.empty() || err.back() != '\n' ? err : err.substr(0, err.size() - 1);
}

// The entry a message is listed under: of the entries it matches, the one
// with the most literal text; none when it matches none, or two alike.
std::optional<size_t> entry_for(const std::vector<entry> &listed, const std::string &message) {
    std::optional<size_t> best;
    size_t best_literal = 0;
    bool tie = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!matches(listed[i], message)) {
            continue;
        }
        size_t literal = 0;
        for (const entry_part &p : listed[i]) {
            literal += p.placeholder ? 0 : p.text.size();
        }
        if (best && literal == best_literal) {
            tie = true;
        } else if (!best || literal > best_literal) {
            best = i;
            best_literal = literal;
            tie = false;
        }
    }
    return tie ? std::nullopt : best;
}

// Every row's message is listed in DIAGNOSTICS, and every entry there is the
// one a row that ends with 255 is listed under: an entry that goes missing
// leaves its rows unlisted, as no other entry matches them as well.
TEST(man_page, diagnostics_are_the_messages_of_the_rows) {
    const std::vector<entry> listed = entries_of("DIAGNOSTICS");
    std::vector<bool> printed(listed.size(), false);
    for (const run_row &row : factsgen_rows()) {
        if (row.result.err.empty()) {
            continue;
        }
        const std::optional<size_t> at = entry_for(listed, message_of(row));
        EXPECT_TRUE(at) << "row " << row.name << " prints '" << message_of(row)
                        << "', which DIAGNOSTICS does not list under one entry of its own";
        if (at && row.result.status == 255) {
            printed[*at] = true;
        }
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_TRUE(printed[i]) << "DIAGNOSTICS lists '" << plain(listed[i])
                                << "', which no row prints with status 255";
    }
}

// EXIT STATUS lists exactly the statuses the rows end with.
TEST(man_page, exit_statuses_are_those_of_the_rows) {
    std::set<std::string> listed;
    for (const entry &e : entries_of("EXIT STATUS")) {
        listed.insert(plain(e));
    }
    std::set<std::string> seen;
    for (const run_row &row : factsgen_rows()) {
        seen.insert(std::to_string(row.result.status));
    }
    EXPECT_EQ(listed, seen);
}

// What EXAMPLES shows a good run printing is the banner and closing message
// that the rows expect.
TEST(man_page, examples_show_what_the_tool_prints) {
    std::string shown;
    bool on = false;
    bool seen = false;
    for (const std::string &line : page_lines()) {
        if (line == "$ factsgen readings.csv readings.pl") {
            on = seen = true;
        } else if (on && (line.rfind("$", 0) == 0 || line == ".EE")) {
            on = false;
        } else if (on) {
            shown += line + "\n";
        }
    }
    EXPECT_TRUE(seen) << "EXAMPLES does not show 'factsgen readings.csv readings.pl'";
    EXPECT_EQ(shown, banner + success_message);
}

} // namespace
