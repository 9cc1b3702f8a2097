// Hostile inputs and environments for the built binary: very long paths,
// very long lines, very many lines, no argument vector at all, and limits on
// file size and memory.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_line_model.hpp"
#include "test_constants.hpp"
#include "tool_runner.hpp"

namespace {

// A folder under root whose path is exactly length characters once name is
// appended: nested folders of up to 200 characters each, created on the way.
std::string path_of_length(const std::string &root, size_t length, const std::string &name) {
    std::string path = root;
    while (path.size() + 1 + name.size() < length) {
        size_t room = length - path.size() - 1 - name.size();
        // The last folders share what is left, so none is left empty.
        size_t part = room > 400 ? 200 : room > 201 ? room / 2 : room - 1;
        path += "/" + std::string(part, 'd');
        mkdir(path.c_str(), 0755);
    }
    path += "/" + name;
    EXPECT_EQ(path.size(), length);
    return path;
}

TEST(fault, paths_of_4000_characters) {
    temp_dir dir;
    const std::string input = path_of_length(dir.root, 4000, "in.csv");
    const std::string output = input.substr(0, input.size() - 6) + "out.pl";
    write_file(input, "% deep\n1,2,3,4\n");
    tool_result r = run_factsgen({input, output});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner + success_message);
    EXPECT_EQ(read_file(output), "% deep\n" + fact_1234);

    // Messages carry the whole path, however long: past PATH_MAX, with a
    // name past NAME_MAX, and relative to the current folder.
    const std::string folder = input.substr(0, input.size() - 6);
    const std::string too_long = std::string(3000, 'a') + "/" + std::string(3000, 'b');
    const std::string long_name(300, 'p');
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/in.csv";
    const struct {
        std::vector<std::string> args;
        std::string path; // the one the message names
        std::string reason;
    } cases[] = {
        {{folder + "no.csv", output}, folder + "no.csv", "No such file or directory"},
        {{input, folder + "x/o.pl"}, folder + "x/o.pl", "No such file or directory"},
        {{too_long, output}, too_long, "File name too long"},
        {{long_name, "out.pl"}, long_name, "File name too long"},
        {{deep, "out.pl"}, deep, "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("path of " + std::to_string(c.path.size()) + " characters");
        r = run_factsgen(c.args, dir.root);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "fopen: " + c.path + ": " + c.reason + "\n");
    }
}

TEST(fault, line_of_50_megabytes_then_a_data_line) {
    const size_t size = 50u << 20;
    const std::string last_line = "1,2,3,4\n";
    // Each long line is made only for its own run, so that the test holds
    // one at a time and not hundreds of megabytes.
    struct {
        std::string before;
        char fill;
        std::string after;
        int status;
        std::string err;
        bool copied;     // the long line itself is in the output
        int facts_after; // facts in the output after it
    } cases[] = {
        // A comment is copied whole.
        {"%", 'c', "\n", 0, "", true, 1},
        // White space before a number is part of the number.
        {"1,2,3,", ' ', "4\n", 0, "", false, 2},
        // A bad long line stops the run with nothing of it written.
        {"", '7', "\n", 255, "parse_line: token out of range (>255) found at line 1.\n", false, 0},
        {"1,2,3,4", '\t', "x\n", 255, "parse_line: parse error at line 1.\n", false, 0},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before) + ", 50 MB of " +
                     testing::PrintToString(c.fill) + ", " + testing::PrintToString(c.after));
        std::string input = c.before + std::string(size, c.fill) + c.after + last_line;
        write_file(dir.path("in.csv"), input);
        tool_result r = run_factsgen({dir.path("in.csv"), dir.path("out.pl")});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);

        std::string output = read_file(dir.path("out.pl"));
        size_t copied = c.copied ? input.size() - last_line.size() : 0;
        std::string facts;
        for (int i = 0; i < c.facts_after; ++i) {
            facts += fact_1234;
        }
        EXPECT_EQ(output.size(), copied + facts.size());
        EXPECT_TRUE(output.compare(0, copied, input, 0, copied) == 0 &&
                    output.compare(copied, std::string::npos, facts) == 0)
            << "output differs";
    }
}

TEST(fault, empty_argument_vector) {
    SKIP_UNDER_EMULATOR("it cannot start a program without an argument vector");
    tool_result r = run_tool({});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Usage: factsgen <input_file> <output_file> [--discard-junk]\n");
}

TEST(fault, bad_line_after_100000_good_ones) {
    std::string input;
    std::string facts;
    for (int i = 0; i < 100000; ++i) {
        int a = i % 256;
        int b = (i / 256) % 4;
        input += std::to_string(a) + "," + std::to_string(b) + ",0,1\n";
        facts += "lit(" + model_numeral(a) + "," + model_numeral(b) + ",0,s(0)).\n";
    }
    input += "1,2,3,256\n1,2,3,4\n";
    temp_dir dir;
    write_file(dir.path("in.csv"), input);
    tool_result r = run_factsgen({dir.path("in.csv"), dir.path("out.pl")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "parse_line: token out of range (>255) found at line 100001.\n");
    std::string output = read_file(dir.path("out.pl"));
    EXPECT_EQ(output.size(), facts.size());
    EXPECT_TRUE(output == facts) << "the facts before the bad line must all be kept";
}

// A file size limit fails the write that would pass it. The run ends with
// that write's message, not killed without a word by the signal the limit
// raises, and the facts base holds what fitted: a beginning of the whole.
TEST(fault, file_size_limit) {
    std::string input;
    std::string facts;
    for (int i = 0; i < 1000; ++i) {
        int a = 255 - i % 256;
        input += std::to_string(a) + ",1,2," + std::to_string(i % 7) + "\n";
        facts += "lit(" + model_numeral(a) + ",s(0),s(s(0))," + model_numeral(i % 7) + ").\n";
    }
    const unsigned long long limit = 100 << 10;
    ASSERT_GT(facts.size(), 2 * limit)
        << "the facts base must pass the limit by more than a buffer";
    temp_dir dir;
    write_file(dir.path("in.csv"), input);
    tool_result r = run_factsgen({"in.csv", "out.pl"}, dir.root, {{RLIMIT_FSIZE, limit}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "fwrite: out.pl: File too large\n");
    std::string output = read_file(dir.path("out.pl"));
    EXPECT_GT(output.size(), 0u);
    EXPECT_LE(output.size(), limit);
    EXPECT_TRUE(facts.compare(0, output.size(), output) == 0)
        << "the output must be the beginning of the facts base";
}

// getline also gives up on a line that its buffer cannot grow to hold; that
// is a failed read, not the end of the input.
TEST(fault, line_longer_than_memory_allows) {
    if (FACTSGEN_SANITIZED) {
        GTEST_SKIP() << "a sanitizer build needs more address space than the limit leaves";
    }
    if (getenv("FACTSGEN_WRAPPER") != nullptr) {
        GTEST_SKIP() << "a wrapper such as valgrind needs more address space than the limit leaves";
    }
    // qemu-user keeps the test's own address-space limit from the kernel, and
    // could not start under one set from outside.
    SKIP_UNDER_EMULATOR("an address-space limit does not bind the program it runs");
    const std::string data = "1,2,3,4\n";
    temp_dir dir;
    write_file(dir.path("in.csv"), data + "%" + std::string(30u << 20, 'c') + "\n" + data);
    tool_result r = run_factsgen({"in.csv", "out.pl"}, dir.root, {{RLIMIT_AS, 20u << 20}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "getline: in.csv: Cannot allocate memory\n");
    EXPECT_EQ(read_file(dir.path("out.pl")), fact_1234);
}

} // namespace
