// The mends of a failing line that need no guess at the data.
#ifndef FACTSGEN_LINES_MEND_HPP
#define FACTSGEN_LINES_MEND_HPP

#include <cstddef>
#include <string>

// Each mend a line may take, a bit of a set; mend_names lists them in this
// order.
enum mend : unsigned {
    mend_byte_order_mark = 1u << 0,
    mend_header = 1u << 1,
    mend_carriage_return = 1u << 2,
    mend_blanks = 1u << 3,
    mend_separators_only = 1u << 4,
    mend_indented_comment = 1u << 5,
    mend_comment_after = 1u << 6,
    mend_quotes = 1u << 7,
    mend_semicolons = 1u << 8,
    mend_tabs = 1u << 9,
    mend_trailing_separator = 1u << 10,
    mend_line_feed = 1u << 11,
};
constexpr int mend_count = 12;
extern const char *const mend_names[mend_count];

// The mends of a set, by name, separated by ", ".
std::string names_of(unsigned mends);

// What a failing line becomes: its mends and new text, and, where that is
// not a good line, the reason a person must look at it.
struct mend_result {
    unsigned mends;     // 0 when the line is left as it is
    std::string text;   // the mended line, with its line feed, if any
    std::string reason; // empty when the mended line is good
};

// The mend of a line factsgen fails on (text NUL-terminated after size
// bytes; first_line for line 1). A mend that makes a data line applies only
// when factsgen takes the result and its four numbers are those the line
// shows, in order; a line that holds a number becomes a comment or an empty
// line only when its first character other than a blank is %.
mend_result mend_line(const char *text, size_t size, bool first_line);

// Whether the line is a Prolog fact, as in a facts base.
bool is_fact(const char *text, size_t size);

#endif
