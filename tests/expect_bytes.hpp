// A comparison of bytes that may be megabytes long, for the suites that
// check what the tool writes.
#ifndef FACTSGEN_EXPECT_BYTES_HPP
#define FACTSGEN_EXPECT_BYTES_HPP

#include <string>

#include <gtest/gtest.h>

// A difference is shown by its place, and the bytes from there on: in full
// when both are short, else a few of each.
inline void expect_bytes(const std::string &got, const std::string &want, const std::string &what) {
    if (got == want) {
        return;
    }
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        ++at;
    }
    const bool short_enough = got.size() + want.size() < 2000;
    const std::string got_shown = short_enough ? got : got.substr(at, 40);
    const std::string want_shown = short_enough ? want : want.substr(at, 40);
    ADD_FAILURE() << what << ": " << got.size() << " bytes where " << want.size()
                  << " are expected, first difference at byte " << at
                  << (short_enough ? "" : "; from there on")
                  << "\n  got:  " << testing::PrintToString(got_shown)
                  << "\n  want: " << testing::PrintToString(want_shown);
}

#endif
