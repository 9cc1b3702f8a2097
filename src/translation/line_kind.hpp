// What a line of an input file is to factsgen, told by its first bytes.
#ifndef FACTSGEN_LINE_KIND_HPP
#define FACTSGEN_LINE_KIND_HPP

enum class line_kind { blank, comment, data };

// Told apart on the text up to the first NUL: a line of one character (a
// lone line feed, or a last line of one character without one) is blank, a
// line whose first character is % a comment, any other a data line.
inline line_kind kind_of_line(const char *line) {
    if (line[0] != '\0' && line[1] == '\0') {
        return line_kind::blank;
    }
    return line[0] == '%' ? line_kind::comment : line_kind::data;
}

#endif
