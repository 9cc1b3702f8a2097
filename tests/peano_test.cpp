// get_peano_representation, called directly: every numeral against the
// model, and a call after a longer numeral.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "parse_line_model.hpp"
#include "translation.hpp"

namespace {

TEST(get_peano_representation, numerals) {
    for (int n = 0; n <= 255; ++n) {
        SCOPED_TRACE(n);
        str[0] = '\0';
        void *result = get_peano_representation(static_cast<unsigned char>(n));
        EXPECT_EQ(result, static_cast<void *>(str));
        ASSERT_EQ(std::string(str), model_numeral(n));
    }
    EXPECT_EQ(strlen(str), 766u);
}

TEST(get_peano_representation, second_call_replaces_the_first) {
    // After a longer numeral, a shorter one must end at its own terminator.
    for (int first : {255, 200, 17, 6}) {
        for (int second = 0; second <= first; ++second) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
            str[0] = '\0';
            get_peano_representation(static_cast<unsigned char>(first));
            str[0] = '\0';
            get_peano_representation(static_cast<unsigned char>(second));
            ASSERT_EQ(std::string(str), model_numeral(second));
        }
    }
}

} // namespace
