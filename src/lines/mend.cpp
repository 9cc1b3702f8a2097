#include "mend.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnosis.hpp"
#include "translation.hpp"
#include "translation_internal.hpp"

const char *const mend_names[mend_count] = {
    "byte order mark",
    "header row",
    "carriage return",
    "blanks",
    "separators only",
    "indented comment",
    "comment after the numbers",
    "quotes",
    "semicolons",
    "tabs",
    "trailing separator",
    "line feed at the end",
};

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool has_digit(const std::string &s) {
    for (char c : s) {
        if (is_digit(c)) {
            return true;
        }
    }
    return false;
}

bool only_of(const std::string &s, const char *characters) {
    return s.find_first_not_of(characters) == std::string::npos;
}

void trim_end_blanks(std::string &s) {
    s.erase(s.find_last_not_of(" \t") + 1);
}

mend_result left(std::string reason) {
    return {0, "", std::move(reason)};
}

// The numbers the text shows, each read as the grammar reads a number, from
// each sign or digit that begins one; returns how many (at most 5 counted).
int numbers_shown(const std::string &s, long numbers[4]) {
    int count = 0;
    const char *p = s.c_str();
    const char *end = p + s.size();
    while (p < end && count < 5) {
        bool sign = (*p == '+' || *p == '-') && p + 1 < end && is_digit(p[1]);
        if (!is_digit(*p) && !sign) {
            ++p;
            continue;
        }
        long value = 0;
        p = read_number(p, &value);
        if (count < 4) {
            numbers[count] = value;
        }
        ++count;
    }
    return count;
}

// A field in double quotes loses them, its blanks kept.
bool unquote(std::string &field) {
    size_t first = field.find_first_not_of(" \t\r");
    size_t last = field.find_last_not_of(" \t\r");
    if (first == std::string::npos || last == first || field[first] != '"' || field[last] != '"') {
        return false;
    }
    field.erase(last, 1);
    field.erase(first, 1);
    return true;
}

std::vector<std::string> split(const std::string &s, char separator) {
    std::vector<std::string> fields(1);
    for (char c : s) {
        if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The data line s may stand for: its separators made commas, its quotes
// and a trailing separator gone; kept only when factsgen takes it with the
// numbers s shows.
mend_result mend_data(const std::string &s, unsigned mends, bool line_feed) {
    bool comma = s.find(',') != std::string::npos;
    bool semicolon = s.find(';') != std::string::npos;
    if (comma && semicolon) {
        return left("both ',' and ';' stand between the numbers: it can be read two ways");
    }
    char separator = semicolon ? ';' : comma ? ',' : '\t';
    std::vector<std::string> fields = split(s, separator);
    std::string tail;
    if (fields.size() == 5 && only_of(fields[4], " \t\r")) {
        if (separator == '\t') {
            tail = "\t" + fields[4];
        } else {
            trim_end_blanks(fields[3]);
            tail = fields[4];
            mends |= mend_trailing_separator;
        }
        fields.pop_back();
    }
    if (fields.size() != 4) {
        return left(fields.size() > 4 ? "a fifth field: a note or a number with no place"
                                      : "fewer than four fields");
    }
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (unquote(fields[i])) {
            mends |= mend_quotes;
        }
        body += (i == 0 ? "" : ",") + fields[i];
    }
    if (separator == ';') {
        mends |= mend_semicolons;
    } else if (separator == '\t') {
        mends |= mend_tabs;
    }
    if (!line_feed) {
        mends |= mend_line_feed;
    }
    std::string text = body + tail + "\n";
    line_reading reading;
    if (read_data_line(text.c_str(), ",", &reading) != parse_ok) {
        return left(cause_of(text.c_str(), text.size()));
    }
    long numbers[4];
    if (numbers_shown(s, numbers) != 4 || memcmp(numbers, reading.values, sizeof numbers) != 0) {
        return left("the numbers it shows would not be the numbers read");
    }
    return {mends, text, ""};
}

// A line without a number: an empty line when it holds nothing else, a
// header row on line 1.
mend_result mend_no_number(const std::string &s, unsigned mends, bool first_line,
                           const char *feed) {
    if (only_of(s, " \t\r")) {
        // Never empty: an empty line is good, and so is one after a mark.
        mends |= s == "\r" ? mend_carriage_return : mend_blanks;
        return {mends, feed, ""};
    }
    if (only_of(s, " \t\r,;")) {
        return {mends | mend_separators_only, feed, ""};
    }
    if (first_line) {
        return {mends | mend_header, "% " + s + feed, ""};
    }
    return left("no number, and only line 1 can be a header row");
}

// Line 1 without its byte order mark, or any other line.
mend_result mend_unmarked(std::string s, unsigned mends, bool first_line, bool line_feed) {
    const char *feed = line_feed ? "\n" : "";
    if (mends != 0 && line_is_good((s + feed).c_str())) {
        return {mends, s + feed, ""};
    }
    if (s.find('\0') != std::string::npos) {
        return left("a NUL byte, which no text file holds");
    }
    // At the terminator when s holds only blanks.
    size_t first = std::min(s.find_first_not_of(" \t"), s.size());
    if (s[first] == '%') {
        return {mends | mend_indented_comment, s.substr(first) + feed, ""};
    }
    if (!has_digit(s)) {
        return mend_no_number(s, mends, first_line, feed);
    }
    if (is_fact(s.c_str(), s.size())) {
        return left("a Prolog fact, not a data line");
    }
    size_t percent = s.find('%');
    if (percent != std::string::npos) {
        s.erase(percent);
        trim_end_blanks(s);
        mends |= mend_comment_after;
    }
    mend_result result = mend_data(s, mends, line_feed);
    // A mistyped first row (I,2,3,4) looks like a header but holds data; a
    // line that begins with a letter is never mended.
    bool letter = (s[first] | 0x20) >= 'a' && (s[first] | 0x20) <= 'z';
    if (first_line && letter) {
        result.reason = "line 1 holds a number, so it is no header row; " + result.reason;
    }
    return result;
}

} // namespace

std::string names_of(unsigned mends) {
    std::string names;
    for (int i = 0; i < mend_count; ++i) {
        if ((mends & (1u << i)) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(mend_names[i]);
        }
    }
    return names;
}

bool is_fact(const char *text, size_t size) {
    std::string s(text, size);
    size_t first = s.find_first_not_of(" \t");
    return first != std::string::npos && s.compare(first, 4, "lit(") == 0;
}

mend_result mend_line(const char *text, size_t size, bool first_line) {
    bool line_feed = size > 0 && text[size - 1] == '\n';
    std::string s(text, size - (line_feed ? 1 : 0));
    unsigned mends = 0;
    // A doubled mark goes too, so that a second run finds nothing to mend.
    while (first_line && begins_with_mark(s.data(), s.size())) {
        s.erase(0, 3);
        mends |= mend_byte_order_mark;
    }
    mend_result result = mend_unmarked(s, mends, first_line, line_feed);
    // The mark goes also from a line left for a person.
    if (result.mends == 0 && mends != 0) {
        result.mends = mends;
        result.text = s + (line_feed ? "\n" : "");
    }
    return result;
}
