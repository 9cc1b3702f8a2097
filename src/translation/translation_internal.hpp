// Parts of the translator that only its tests call directly.
#ifndef FACTSGEN_TRANSLATION_INTERNAL_HPP
#define FACTSGEN_TRANSLATION_INTERNAL_HPP

// Reads one number at p exactly as base-10 strtol does in the POSIX locale
// (white space, an optional sign, one or more digits) and returns the first
// character after it, or p itself when there is no number. *value receives
// the number when it lies between -255 and 255; beyond that, only the side
// matters: it receives some value below -255 or above 255.
const char *read_number(const char *p, long *value);

#endif
