// Peano numerals: n applications of s/1 to 0.
#include <array>
#include <cstring>

#include "translation.hpp"

char str[767];

namespace {

constexpr size_t largest = 255;
constexpr size_t longest = 3 * largest + 1;
static_assert(longest < sizeof str, "the numeral of 255 and its terminator fit");

// "s(" 255 times, 0, ")" 255 times: the numeral of n is the 3n + 1
// characters that start 2 * (255 - n) characters in.
constexpr std::array<char, longest> all_numerals() {
    std::array<char, longest> text{};
    for (size_t i = 0; i < largest; ++i) {
        text[2 * i] = 's';
        text[2 * i + 1] = '(';
        text[2 * largest + 1 + i] = ')';
    }
    text[2 * largest] = '0';
    return text;
}
constexpr std::array<char, longest> numerals = all_numerals();

// A numeral shorter than a chunk goes into str with its terminator in one
// store of a whole chunk, taken from a table of them: the fact writer reads
// it back at once as one chunk, and a read that spans the store of the
// numeral and a later one-byte store of the terminator waits for both.
constexpr size_t chunk_size = 16;
constexpr size_t short_count = (chunk_size - 2) / 3 + 1;
static_assert(3 * (short_count - 1) + 1 < chunk_size,
              "the short numerals and terminators fit a chunk");
static_assert(3 * short_count + 1 >= chunk_size, "every numeral not in the table fills a chunk");
typedef std::array<std::array<char, chunk_size>, short_count> chunk_table;
constexpr chunk_table short_numerals() {
    chunk_table table{};
    for (size_t n = 0; n < short_count; ++n) {
        for (size_t i = 0; i < 3 * n + 1; ++i) {
            table[n][i] = numerals[2 * (largest - n) + i];
        }
    }
    return table;
}
alignas(chunk_size) constexpr chunk_table short_table = short_numerals();

} // namespace

void *get_peano_representation(unsigned char arabic_number) {
    size_t n = arabic_number;
    if (n < short_count) {
        memcpy(str, short_table[n].data(), chunk_size);
        return str;
    }
    size_t size = 3 * n + 1;
    memcpy(str, numerals.data() + 2 * (largest - n), size);
    str[size] = '\0';
    return str;
}
