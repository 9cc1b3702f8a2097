// Peano numerals: n applications of s/1 to 0.
#include <cstring>

#include "translation.hpp"

char str[peano_max_length + 1];

namespace {

// Numerals are laid down 32 bytes at a time. The last stores of a run may
// reach past its end; whatever they cover is overwritten next, and even for
// 255 every store stays inside str. The empty asm hides the loop counter, so
// that the compiler keeps the run of closings as plain stores instead of
// turning it into a memset, which costs more at these sizes.
typedef char chunk __attribute__((vector_size(16)));
constexpr size_t chunk_size = sizeof(chunk);
constexpr size_t step = 2 * chunk_size;

constexpr size_t rounded_up(size_t n) {
    return (n + step - 1) / step * step;
}
static_assert(rounded_up(2 * 255) <= sizeof str, "the openings of 255 fit");
static_assert(2 * 255 + 1 + rounded_up(255) <= sizeof str, "the closings of 255 fit");

char *repeat(char *ptr, chunk pattern, size_t n) {
    for (size_t done = 0; done < n; done += step) {
        memcpy(ptr + done, &pattern, chunk_size);
        memcpy(ptr + done + chunk_size, &pattern, chunk_size);
        __asm__("" : "+r"(done));
    }
    return ptr + n;
}

// A numeral short enough to share one chunk with its terminator, put
// together in a register and stored at once: copying it out of str right
// after then reads what one store wrote, which the processor forwards at no
// cost, where a read across several smaller stores has to wait for them.
constexpr size_t short_limit = (chunk_size - 2) / 3;

void put_short_numeral(size_t n) {
    // Every short numeral is a window on this text that starts n "s(" before
    // the 0; the mask ends it n closings after the 0 and clears the rest of
    // the chunk, which puts the terminator in place.
    static const char window[] = "s(s(s(s(0))))))))))))))))";
    static const unsigned char keep[2 * chunk_size] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                       0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                       0xff, 0xff, 0xff, 0xff};
    static_assert(2 * short_limit + chunk_size <= sizeof window - 1, "windows fit");
    chunk numeral;
    chunk mask;
    memcpy(&numeral, window + 2 * (short_limit - n), chunk_size);
    memcpy(&mask, keep + chunk_size - (3 * n + 1), chunk_size);
    numeral &= mask;
    memcpy(str, &numeral, chunk_size);
}

} // namespace

void *get_peano_representation(unsigned char arabic_number) {
    const chunk openings = {'s', '(', 's', '(', 's', '(', 's', '(',
                            's', '(', 's', '(', 's', '(', 's', '('};
    const chunk closings = {')', ')', ')', ')', ')', ')', ')', ')',
                            ')', ')', ')', ')', ')', ')', ')', ')'};
    size_t n = arabic_number;
    if (n <= short_limit) {
        put_short_numeral(n);
        return str;
    }
    char *ptr = repeat(str, openings, 2 * n);
    *ptr++ = '0';
    ptr = repeat(ptr, closings, n);
    *ptr = '\0';
    return str;
}
