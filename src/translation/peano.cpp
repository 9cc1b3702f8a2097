// Peano numerals: n applications of s/1 to 0.
#include <cstring>

#include "translation.hpp"

char str[peano_max_length + 1];

void *get_peano_representation(unsigned char arabic_number) {
    size_t n = arabic_number;
    size_t opening = 2 * n;
    char *ptr = str;

    // Lay down one "s(" and double the run until it holds n of them: a few
    // block copies instead of n two-byte appends.
    if (n > 0) {
        ptr[0] = 's';
        ptr[1] = '(';
        for (size_t done = 2; done < opening; done *= 2) {
            size_t more = opening - done < done ? opening - done : done;
            memcpy(ptr + done, ptr, more);
        }
    }
    ptr += opening;
    *ptr++ = '0';
    memset(ptr, ')', n);
    ptr[n] = '\0';
    return str;
}
