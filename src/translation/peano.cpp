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
// store, cut from numerals by a mask: the fact writer reads it back at once,
// and a read that spans the store of the numeral and a later one-byte store
// of the terminator waits for both (narrow: 1.23 to 1.25 x faster than that).
typedef unsigned char chunk __attribute__((vector_size(16)));
constexpr size_t chunk_size = sizeof(chunk);
const unsigned char keep[2 * chunk_size] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
static_assert(2 * largest + chunk_size <= longest, "a chunk cut for 0 stays inside numerals");

} // namespace

void *get_peano_representation(unsigned char arabic_number) {
    size_t n = arabic_number;
    const char *numeral = numerals.data() + 2 * (largest - n);
    size_t size = 3 * n + 1;
    if (size < chunk_size) {
        chunk text;
        chunk mask;
        memcpy(&text, numeral, chunk_size);
        memcpy(&mask, keep + chunk_size - size, chunk_size);
        text &= mask;
        memcpy(str, &text, chunk_size);
        return str;
    }
    str[size] = '\0';
    return memcpy(str, numeral, size);
}
