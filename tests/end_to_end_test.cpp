// The built binary on real files in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_constants.hpp"
#include "tool_runner.hpp"

namespace {

const std::string usage_line =
    "Usage: " + tool_binary() + " <input_file> <output_file> [--discard-junk]\n";

bool exists(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Converts input with the given extra arguments and checks a successful run.
std::string convert(const std::string &input, const std::vector<std::string> &extra = {}) {
    temp_dir dir;
    write_file(dir.path("in.csv"), input);
    std::vector<std::string> args{dir.path("in.csv"), dir.path("out.pl")};
    args.insert(args.end(), extra.begin(), extra.end());
    tool_result r = run_factsgen(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner + success_message);
    EXPECT_EQ(r.err, "");
    return read_file(dir.path("out.pl"));
}

// Runs on input that must fail, and checks what the failure leaves behind.
void expect_failure(const std::string &input, const std::vector<std::string> &extra,
                    const std::string &message, const std::string &kept) {
    temp_dir dir;
    write_file(dir.path("in.csv"), input);
    std::vector<std::string> args{dir.path("in.csv"), dir.path("out.pl")};
    args.insert(args.end(), extra.begin(), extra.end());
    tool_result r = run_factsgen(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner) << "no closing message after a failure";
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(read_file(dir.path("out.pl")), kept);
}

TEST(end_to_end, road_of_one_file) {
    const std::string input = "% three values\n3,0,1,2\n\n";
    EXPECT_EQ(convert(input), "% three values\n" + fact_3012 + "\n");
    EXPECT_EQ(convert(input, {"--discard-junk"}), fact_3012);
}

TEST(end_to_end, empty_input_gives_empty_output) {
    EXPECT_EQ(convert(""), "");
}

// The output is created, or emptied, as soon as the input has been opened:
// also when nothing is written to it, and before a bad first line is read.
// A new one may be read and written by all, as the umask allows.
TEST(end_to_end, output_created_or_emptied_at_the_start) {
    mode_t umask_now = umask(0);
    umask(umask_now);
    struct {
        std::string input;
        std::vector<std::string> extra;
        int status;
    } cases[] = {
        {"", {}, 0},
        {"% dropped\n\n", {"--discard-junk"}, 0},
        {"256,0,0,0\n1,2,3,4\n", {}, 255},
        {"bad\n", {}, 255},
    };
    for (const auto &c : cases) {
        for (bool existed : {false, true}) {
            SCOPED_TRACE("input " + testing::PrintToString(c.input) +
                         (existed ? ", an old output" : ", no output yet"));
            temp_dir dir;
            write_file(dir.path("in.csv"), c.input);
            if (existed) {
                write_file(dir.path("out.pl"), "old facts, longer than anything written here\n");
            }
            std::vector<std::string> args{"in.csv", "out.pl"};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            tool_result r = run_factsgen(args, dir.root);
            EXPECT_EQ(r.status, c.status) << "input '" << c.input << "': " << r.err;
            EXPECT_EQ(read_file(dir.path("out.pl")), "")
                << "input '" << c.input << "': "
                << (existed ? "an old output must be emptied" : "the output must be created");
            if (!existed) {
                struct stat status;
                ASSERT_EQ(stat(dir.path("out.pl").c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & 07777, 0666 & ~umask_now)
                    << "a new output's permissions";
            }
        }
    }
}

TEST(end_to_end, line_classes) {
    struct {
        std::string input;
        std::string kept;
        std::string discarded; // with --discard-junk
    } cases[] = {
        {"%", "\n", ""},                                      // one character, no line feed: blank
        {"x", "\n", ""},                                      // any single character is blank
        {"1,2,3,4\n% last", fact_1234 + "% last", fact_1234}, // copied without a line feed
        {"% crlf\r\n1,2,3,4\n", "% crlf\r\n" + fact_1234, fact_1234}, // copied with both
        {std::string("a\0bc\n", 5), "\n", ""},                        // second byte NUL: blank
        {"%a,b 'q' lit(1).\n", "%a,b 'q' lit(1).\n", ""},
        // A NUL inside a comment must not swallow its line feed.
        {std::string("%a\0b\n3,0,1,2\n", 13), std::string("%a\0b\n", 5) + fact_3012, fact_3012},
        {"\n% a\n1,2,3,4\n\n3,0,1,2\n%\n", "\n% a\n" + fact_1234 + "\n" + fact_3012 + "%\n",
         fact_1234 + fact_3012},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("input " + testing::PrintToString(c.input));
        EXPECT_EQ(convert(c.input), c.kept);
        EXPECT_EQ(convert(c.input, {"--discard-junk"}), c.discarded);
    }
}

TEST(end_to_end, lines_that_look_junk_but_are_data) {
    const std::string inputs[] = {
        "1,2,3,4\n\r\n",                   // CR LF alone is two characters
        std::string("1,2,3,4\n\0%\n", 11), // NUL first: empty text
        "1,2,3,4\n \t\n",                  // blanks only
        "1,2,3,4\n  % not a comment\n",
    };
    for (const std::string &input : inputs) {
        SCOPED_TRACE("input " + testing::PrintToString(input));
        expect_failure(input, {}, "parse_line: parse error at line 2.\n", fact_1234);
    }
}

TEST(end_to_end, bad_line_keeps_what_came_before) {
    expect_failure("1,2,3,4\n1,2,3,4\n% c\n1,2,3,4\n1,2,3\n4,4,4,4\n", {},
                   "parse_line: parse error at line 5.\n",
                   fact_1234 + fact_1234 + "% c\n" + fact_1234);
    expect_failure("1,2,3,4\n-1,0,0,0\n", {},
                   "parse_line: invalid (negative) token found at line 2.\n", fact_1234);
    expect_failure("256,0,0,0\n", {}, "parse_line: token out of range (>255) found at line 1.\n",
                   "");
}

TEST(end_to_end, dropped_lines_still_count) {
    expect_failure("% a\n\n% b\n\n1,2,3,4,5\n", {"--discard-junk"},
                   "parse_line: parse error at line 5.\n", "");
}

TEST(end_to_end, usage_errors_touch_no_file) {
    const std::vector<std::string> argument_lists[] = {
        {},
        {"in.csv"},
        {"in.csv", "out.pl", "--discard-junk", "x"},
        {"in.csv", "out.pl", "--Discard-Junk"},
        {"in.csv", "out.pl", "--discard-junk "},
        {"--discard-junk", "in.csv", "out.pl"},
    };
    for (const auto &args : argument_lists) {
        SCOPED_TRACE("arguments " + testing::PrintToString(args));
        temp_dir dir;
        tool_result r = run_factsgen(args, dir.root);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, usage_line);
        EXPECT_TRUE(std::filesystem::is_empty(dir.root));
    }
}

TEST(end_to_end, usage_names_the_program_as_called) {
    SKIP_UNDER_EMULATOR("it cannot hand on a program name of its own");
    tool_result r = run_tool({"my-name"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Usage: my-name <input_file> <output_file> [--discard-junk]\n");
}

TEST(end_to_end, missing_input_leaves_output_alone) {
    temp_dir dir;
    write_file(dir.path("out.pl"), "old facts\n");
    tool_result r = run_factsgen({"missing.csv", "out.pl"}, dir.root);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "fopen: missing.csv: No such file or directory\n");
    EXPECT_EQ(read_file(dir.path("out.pl")), "old facts\n");
}

TEST(end_to_end, output_that_cannot_be_opened) {
    temp_dir dir;
    write_file(dir.path("in.csv"), "1,2,3,4\n");
    mkdir(dir.path("taken").c_str(), 0755);
    struct {
        std::string output;
        std::string message;
    } cases[] = {
        {"nowhere/out.pl", "fopen: nowhere/out.pl: No such file or directory\n"},
        {"taken", "fopen: taken: Is a directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("output " + c.output);
        tool_result r = run_factsgen({"in.csv", c.output}, dir.root);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, c.message);
    }
}

// Also when the directory is the output as well: the input's own fault is
// what the run reports.
TEST(end_to_end, directory_as_input_is_refused_before_the_output) {
    temp_dir dir;
    mkdir(dir.path("data").c_str(), 0755);
    for (const std::string output : {"out.pl", "data"}) {
        SCOPED_TRACE("output " + output);
        tool_result r = run_factsgen({"data", output}, dir.root);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "fopen: data: Is a directory\n");
    }
    EXPECT_FALSE(exists(dir.path("out.pl")));
}

// A full disk is found when the facts base is closed, and the run stops at
// the first write that fails: it does not go on to report a later bad line.
// Facts still in the buffer when a bad line ends the run are written first,
// and their loss is what the run reports.
TEST(end_to_end, full_disk_is_a_failure) {
    temp_dir dir;
    std::string big;
    for (int i = 0; i < 2000; ++i) {
        big += "255,255,255,255\n";
    }
    const struct {
        std::string name;
        std::string input;
    } cases[] = {
        {"one fact", "1,2,3,4\n"},
        {"2000 facts", big},
        {"2000 facts, then a bad line", big + "1,2,3\n"},
        {"two facts, then a bad line", "1,2,3,4\n5,6,7,8\nbad\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.path("in.csv"), c.input);
        tool_result r = run_factsgen({dir.path("in.csv"), "/dev/full"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, "fwrite: /dev/full: No space left on device\n");
    }
}

// A failed read is not the end of the input: reading this file at offset 0
// fails with EIO.
TEST(end_to_end, read_error_is_a_failure) {
    temp_dir dir;
    tool_result r = run_factsgen({"/proc/self/mem", dir.path("out.pl")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "getline: /proc/self/mem: Input/output error\n");
}

TEST(end_to_end, input_and_output_the_same_file) {
    temp_dir dir;
    const std::string data = "1,2,3,4\n";
    write_file(dir.path("in.csv"), data);
    ASSERT_EQ(link(dir.path("in.csv").c_str(), dir.path("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink("in.csv", dir.path("soft.csv").c_str()), 0);
    for (const std::string output : {"in.csv", "./in.csv", "hard.csv", "soft.csv"}) {
        SCOPED_TRACE("output " + output);
        tool_result r = run_factsgen({"in.csv", output}, dir.root);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, "fopen: " + output + ": input and output are the same file\n");
        EXPECT_EQ(read_file(dir.path("in.csv")), data);
    }
    tool_result r = run_factsgen({"/dev/null", "/dev/null"});
    EXPECT_EQ(r.status, 0) << "devices are not refused";
}

// The runner sends standard output and standard error to files: an output
// naming either would get the banner or the messages over the facts.
TEST(end_to_end, output_where_standard_streams_go) {
    temp_dir dir;
    write_file(dir.path("in.csv"), "1,2,3,4\n");
    tool_result r = run_factsgen({"in.csv", "/dev/stdout"}, dir.root);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner) << "nothing written over the banner";
    EXPECT_EQ(r.err, "fopen: /dev/stdout: standard output goes to the same file\n");
    r = run_factsgen({"in.csv", "/proc/self/fd/2"}, dir.root);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "fopen: /proc/self/fd/2: standard error goes to the same file\n");
}

} // namespace
