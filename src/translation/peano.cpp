// Peano numerals: n applications of s/1 to 0.
#include <cstring>

#include "translation.hpp"

char str[peano_max_length + 1];

namespace {

// Numerals are laid down 32 bytes at a time. The last stores of a run may
// reach past its end; whatever it covers is overwritten next, and even for
// 255 every store stays inside str. The patterns are vectors rather than
// byte arrays so that the compiler keeps the closing run as plain stores
// instead of turning it into a memset call, which costs more at these sizes.
// The empty asm hides the loop counter from that rewrite.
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

} // namespace

void *get_peano_representation(unsigned char arabic_number) {
    const chunk openings = {'s', '(', 's', '(', 's', '(', 's', '(',
                            's', '(', 's', '(', 's', '(', 's', '('};
    const chunk closings = {')', ')', ')', ')', ')', ')', ')', ')',
                            ')', ')', ')', ')', ')', ')', ')', ')'};
    size_t n = arabic_number;
    char *ptr = repeat(str, openings, 2 * n);
    *ptr++ = '0';
    ptr = repeat(ptr, closings, n);
    *ptr = '\0';
    return str;
}
