// Replays the fuzzer's corpus through parse_line and the reference model,
// with the fuzzer's own check: its seeds, and every input it has found a
// fault with, once mended. The lines of parse_line_test's tables go through
// the same check there, so the corpus holds only seeds that are not among
// them.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_line_model.hpp"
#include "test_files.hpp"

namespace {

std::vector<std::filesystem::path> inputs_in(const std::string &folder) {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
            files.push_back(entry.path());
        }
    }
    return files;
}

void replay(const std::string &folder) {
    for (const auto &file : inputs_in(folder)) {
        std::string data = read_file(file.string());
        EXPECT_EQ(check_parse_line(reinterpret_cast<const uint8_t *>(data.data()), data.size()), "")
            << file;
    }
}

TEST(parse_line_corpus, seed_corpus) {
    ASSERT_GT(inputs_in(FACTSGEN_FUZZ_DIR "/corpus").size(), 0u);
    replay(FACTSGEN_FUZZ_DIR "/corpus");
}

} // namespace
