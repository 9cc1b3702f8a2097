// Randomly generated files of mixed lines through the built binary, checked
// byte for byte against a model of the driver built on the reference
// translator of one line.
//
// Reproducible: file i is generated from seed FACTSGEN_SEED + i (FACTSGEN_SEED
// defaults to 1) and FACTSGEN_RUNS (default 300) files are tried for each
// setting of --discard-junk. A failure names the seed of its file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_line_model.hpp"
#include "test_constants.hpp"
#include "tool_runner.hpp"
#include "translation.hpp"

namespace {

struct expected_run {
    int status;
    std::string out;
    std::string err;
    std::string output;
};

std::string message_for(int result, unsigned long long lineno) {
    std::string at = " at line " + std::to_string(lineno) + ".\n";
    switch (result) {
    case parse_too_large:
        return "parse_line: token out of range (>255) found" + at;
    case parse_negative:
        return "parse_line: invalid (negative) token found" + at;
    default:
        return "parse_line: parse error" + at;
    }
}

// The driver: split where the line reader would, classify each line on its
// text up to the first NUL, copy or drop junk, translate data lines, stop at
// the first bad one.
expected_run model_run(const std::string &input, bool discard_junk) {
    std::string output;
    unsigned long long lineno = 1;
    for (size_t pos = 0; pos < input.size(); ++lineno) {
        size_t end = input.find('\n', pos);
        std::string line = input.substr(pos, end == std::string::npos ? end : end + 1 - pos);
        pos += line.size();
        const char *text = line.c_str();
        bool blank = strlen(text) == 1;
        if (blank || text[0] == '%') {
            if (!discard_junk) {
                output += blank ? "\n" : line;
            }
            continue;
        }
        model_result fact = model_parse_line(text, ",");
        if (fact.result != parse_ok) {
            return {255, banner, message_for(fact.result, lineno), output};
        }
        output += fact.written;
    }
    return {0, banner + success_message, "", output};
}

struct generator {
    std::mt19937_64 rng;

    explicit generator(uint64_t seed) : rng(seed) {}

    size_t below(size_t n) {
        return static_cast<size_t>(rng() % n);
    }
    bool one_in(size_t n) {
        return below(n) == 0;
    }
    template <typename T, size_t n> const T &pick(const T (&choices)[n]) {
        return choices[below(n)];
    }

    // White space that may stand inside a line, mostly none.
    std::string blanks() {
        static const char *const kinds[] = {"",   "",    "",   "",   " ", "  ",
                                            "\t", " \t", "\v", "\f", "\r"};
        return pick(kinds);
    }

    // Numbers at the edges of the range and of the conversion, mostly valid.
    std::string number(bool valid) {
        static const char *const good[] = {
            "0",   "1",   "2",    "9",   "10",   "99",   "100",
            "127", "128", "200",  "254", "255",  "-0",   "+0",
            "+1",  "007", "0255", "000", "+255", "-000", "00000000000000000000001"};
        static const char *const bad[] = {"256",
                                          "257",
                                          "999",
                                          "1000",
                                          "-1",
                                          "-255",
                                          "-256",
                                          "+-1",
                                          "-",
                                          "+",
                                          "",
                                          "x",
                                          "0x1",
                                          "1e2",
                                          "12345678901234567890",
                                          "-12345678901234567890",
                                          "9223372036854775808",
                                          "- 1",
                                          "\xa0\x31"};
        if (valid) {
            return one_in(3) ? std::to_string(below(256)) : pick(good);
        }
        return pick(bad);
    }

    std::string ending(bool last) {
        if (last && one_in(4)) {
            return "";
        }
        return one_in(5) ? "\r\n" : "\n";
    }

    std::string data_line(bool valid, bool last) {
        size_t broken = valid ? 4 : below(4);
        std::string line = blanks();
        for (size_t k = 0; k < 4; ++k) {
            line += number(k != broken);
            line += blanks();
            if (k < 3) {
                static const char *const wrong[] = {";", "", ",,", ", ,", "."};
                line += !valid && k == broken && one_in(3) ? pick(wrong) : ",";
                line += blanks();
            }
        }
        if (!valid && one_in(3)) {
            static const std::string tails[] = {",5", " % note", "x", std::string("\0", 1), "1"};
            line += pick(tails);
        }
        return line + ending(last);
    }

    std::string comment(bool last) {
        static const char *const bodies[] = {
            "", " a comment", "%", " 1,2,3,4", "\t'quoted', lit(0).", "\xc3\xa9t\xc3\xa9"};
        std::string line = std::string("%") + pick(bodies);
        if (one_in(4)) {
            line += std::string("\0", 1) + "after a NUL";
        }
        return line + ending(last);
    }

    // Lines whose text is one character, and lines that only look like junk
    // but are data lines that fail.
    std::string odd_line(bool last, bool may_fail) {
        if (last && one_in(2)) {
            static const char singles[] = "%x7 \r";
            return std::string(1, singles[below(sizeof singles - 1)]);
        }
        static const std::string blank_lines[] = {"\n", std::string("a\0rest\n", 7),
                                                  std::string("%\0\n", 3)};
        static const std::string failing[] = {std::string("\0%\n", 3), "\r\n", " \t\n",
                                              "  % not a comment\n"};
        return may_fail && one_in(2) ? pick(failing) : pick(blank_lines);
    }

    // Half the files hold only lines that translate; the others now and then
    // a line that must stop the run.
    std::string file() {
        size_t lines = below(40);
        bool with_faults = one_in(2);
        std::string text;
        for (size_t i = 0; i < lines; ++i) {
            bool last = i + 1 == lines;
            size_t kind = below(20);
            if (kind < 13) {
                text += data_line(!(with_faults && one_in(12)), last);
            } else if (kind < 17) {
                text += comment(last);
            } else {
                text += odd_line(last, with_faults && one_in(4));
            }
        }
        return text;
    }
};

uint64_t runs_setting() {
    const char *value = getenv("FACTSGEN_RUNS");
    return value != nullptr && *value != '\0' ? strtoull(value, nullptr, 10) : 300;
}

void run_generated_files(bool discard_junk) {
    const uint64_t base = test_seed();
    const uint64_t runs = runs_setting();
    temp_dir dir;
    const std::string input_path = dir.path("in.csv");
    const std::string output_path = dir.path("out.pl");
    std::vector<std::string> args{input_path, output_path};
    if (discard_junk) {
        args.push_back("--discard-junk");
    }
    int failures = 0;
    uint64_t stopped_runs = 0;
    for (uint64_t i = 0; i < runs && failures < 5; ++i) {
        const uint64_t seed = base + i;
        generator gen(seed);
        const std::string input = gen.file();
        write_file(input_path, input);
        tool_result got = run_factsgen(args);
        expected_run want = model_run(input, discard_junk);
        stopped_runs += want.status != 0;
        std::string output = read_file(output_path);
        if (got.status != want.status || got.out != want.out || got.err != want.err ||
            output != want.output) {
            ++failures;
            ADD_FAILURE() << "file from seed " << seed << (discard_junk ? " with" : " without")
                          << " --discard-junk; replay it alone with FACTSGEN_SEED=" << seed
                          << " FACTSGEN_RUNS=1\n"
                          << "status " << got.status << ", model " << want.status << "\n"
                          << "stderr \"" << printable(got.err) << "\", model \""
                          << printable(want.err) << "\"\n"
                          << (got.out == want.out ? "" : "stdout differs\n")
                          << (output == want.output ? "" : "output file differs\n") << "input:\n"
                          << printable(input) << "\noutput:\n"
                          << printable(output) << "\nmodel output:\n"
                          << printable(want.output);
        }
        remove(output_path.c_str());
    }
    // Both ends of a run must be well represented, or the generator has
    // drifted into checking only easy files.
    if (runs >= 100) {
        EXPECT_GT(stopped_runs, runs / 5);
        EXPECT_LT(stopped_runs, runs - runs / 5);
    }
}

TEST(whole_file, generated_files_keep_junk) {
    run_generated_files(false);
}

TEST(whole_file, generated_files_discard_junk) {
    run_generated_files(true);
}

} // namespace
