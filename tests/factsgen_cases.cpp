#include "factsgen_cases.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_constants.hpp"

namespace {

// The output argument is the second one; a command line too short to have
// one is checked for the usual name.
std::string factsgen_output(const run_row &row) {
    return row.args.size() >= 2 ? row.args[1] : "out.pl";
}

// The banner comes first on every run that has a standard output, and the
// closing message only after a run that succeeded.
std::string factsgen_out(const run_row &row) {
    if (row.when.injected == fault::null_device_unopenable) {
        return "";
    }
    return row.result.status == 0 ? banner + success_message : banner;
}

void data_folder() {
    mkdir("data", 0755);
}

void taken_folder() {
    mkdir("taken", 0755);
}

void links_to_the_input() {
    EXPECT_EQ(link("in.csv", "hard.csv"), 0);
    EXPECT_EQ(symlink("in.csv", "soft.csv"), 0);
}

// The output is created, or emptied, as soon as the input has been opened:
// also when nothing is written to it, and before a bad first line is read.
void add_output_created_or_emptied(std::vector<run_row> &rows) {
    const struct {
        std::string name;
        std::string input;
        std::vector<std::string> args;
        outcome result;
    } cases[] = {
        {"empty_input", "", plain_args, success()},
        {"junk_dropped", "% dropped\n\n", junk_args, success()},
        {"first_line_too_large", "256,0,0,0\n1,2,3,4\n", plain_args, failure(too_large_at(1))},
        {"first_line_bad", "bad\n", plain_args, failure(parse_error_at(1))},
    };
    for (const auto &c : cases) {
        rows.push_back({"output_created_" + c.name, input(c.input), c.args, c.result, holds("")});
        rows.push_back({"output_emptied_" + c.name,
                        {c.input, "old facts, longer than anything written here\n"},
                        c.args,
                        c.result,
                        holds("")});
    }
}

// Blank and comment lines, kept and dropped.
void add_line_classes(std::vector<run_row> &rows) {
    const struct {
        std::string name;
        std::string input;
        std::string kept;
        std::string discarded; // with --discard-junk
    } cases[] = {
        {"one_character_no_line_feed_is_blank", "%", "\n", ""},
        {"any_single_character_is_blank", "x", "\n", ""},
        {"comment_copied_without_line_feed", "1,2,3,4\n% last", fact_1234 + "% last", fact_1234},
        {"comment_copied_with_cr_lf", "% crlf\r\n1,2,3,4\n", "% crlf\r\n" + fact_1234, fact_1234},
        {"second_byte_nul_is_blank", std::string("a\0bc\n", 5), "\n", ""},
        {"comment_copied_as_it_is", "%a,b 'q' lit(1).\n", "%a,b 'q' lit(1).\n", ""},
        // A NUL inside a comment must not swallow its line feed.
        {"comment_with_nul_keeps_line_feed", std::string("%a\0b\n3,0,1,2\n", 13),
         std::string("%a\0b\n", 5) + fact_3012, fact_3012},
        {"lines_of_every_class", "\n% a\n1,2,3,4\n\n3,0,1,2\n%\n",
         "\n% a\n" + fact_1234 + "\n" + fact_3012 + "%\n", fact_1234 + fact_3012},
    };
    for (const auto &c : cases) {
        rows.push_back({c.name + "_kept", input(c.input), plain_args, success(), holds(c.kept)});
        rows.push_back(
            {c.name + "_dropped", input(c.input), junk_args, success(), holds(c.discarded)});
    }
}

// The input under any name as the output.
void add_same_file(std::vector<run_row> &rows) {
    const struct {
        std::string name;
        std::string output;
    } names[] = {
        {"same_file", "in.csv"},
        {"same_file_other_spelling", "./in.csv"},
        {"same_file_hard_link", "hard.csv"},
        {"same_file_symbolic_link", "soft.csv"},
    };
    for (const auto &c : names) {
        rows.push_back({c.name,
                        {"1,2,3,4\n", std::nullopt, links_to_the_input},
                        {"in.csv", c.output},
                        failure(expected_line("same_file", {c.output})),
                        holds("1,2,3,4\n")});
    }
}

void add_command_lines(std::vector<run_row> &rows) {
    // A wrong command line touches no file.
    const struct {
        std::string name;
        std::vector<std::string> args;
    } wrong[] = {
        {"no_arguments", {}},
        {"one_argument", {"in.csv"}},
        {"four_arguments", {"in.csv", "out.pl", "--discard-junk", "x"}},
        {"flag_in_other_case", {"in.csv", "out.pl", "--Discard-Junk"}},
        {"flag_with_a_blank", {"in.csv", "out.pl", "--discard-junk "}},
        {"flag_first", {"--discard-junk", "in.csv", "out.pl"}},
    };
    for (const auto &c : wrong) {
        rows.push_back(
            {"usage_" + c.name, no_files(), c.args, failure(usage_line(tool_binary())), absent()});
    }
    rows.push_back({"usage_names_the_program_as_called",
                    no_files(),
                    {},
                    failure(usage_line("my-name")),
                    absent(),
                    {{}, start::as_my_name}});
    rows.push_back({"usage_without_argument_vector",
                    no_files(),
                    {},
                    failure(usage_line("factsgen")),
                    absent(),
                    {{}, start::without_argument_vector}});
}

} // namespace

const program_under_test &factsgen_program() {
    static const program_under_test program{tool_binary(), factsgen_output, factsgen_out, true};
    return program;
}

std::vector<run_row> factsgen_rows() {
    const std::string big = repeated("255,255,255,255\n", 2000);
    const std::string no_space = expected_line("fwrite", {"/dev/full", "No space left on device"});
    // 19 folders of 199 characters and one of 193, each with its slash:
    // 3,994 characters, and with a name of 6, paths of 4,000.
    const std::string long_folder =
        repeated(std::string(199, 'd') + "/", 19) + std::string(193, 'd') + "/";
    const std::string long_input = long_folder + "in.csv";
    const std::string too_long = std::string(3000, 'a') + "/" + std::string(3000, 'b');
    const std::string long_name(300, 'p');
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/in.csv";
    const std::string samples = "% two samples\n3,0,1,2\n 1, 2 ,0,1\n";

    std::vector<run_row> rows = {
        {"road_of_one_file", input("% three values\n3,0,1,2\n\n"), plain_args, success(),
         holds("% three values\n" + fact_3012 + "\n")},
        {"road_of_one_file_junk_dropped", input("% three values\n3,0,1,2\n\n"), junk_args,
         success(), holds(fact_3012)},

        // Lines that look like junk but are data lines.
        {"cr_lf_alone_is_data", input("1,2,3,4\n\r\n"), plain_args, failure(parse_error_at(2)),
         holds(fact_1234)},
        {"nul_first_is_data", input(std::string("1,2,3,4\n\0%\n", 11)), plain_args,
         failure(parse_error_at(2)), holds(fact_1234)},
        // A single character at the end of the file is blank, but a NUL is none.
        {"lone_nul_at_the_end_is_data", input(std::string("1,2,3,4\n\0", 9)), plain_args,
         failure(parse_error_at(2)), holds(fact_1234)},
        {"blanks_only_is_data", input("1,2,3,4\n \t\n"), plain_args, failure(parse_error_at(2)),
         holds(fact_1234)},
        {"percent_after_blanks_is_data", input("1,2,3,4\n  % not a comment\n"), plain_args,
         failure(parse_error_at(2)), holds(fact_1234)},

        // A bad line keeps what came before it; dropped lines still count.
        {"parse_error_keeps_earlier_lines",
         input("1,2,3,4\n1,2,3,4\n% c\n1,2,3,4\n1,2,3\n4,4,4,4\n"), plain_args,
         failure(parse_error_at(5)), holds(fact_1234 + fact_1234 + "% c\n" + fact_1234)},
        {"negative_keeps_earlier_lines", input("1,2,3,4\n-1,0,0,0\n"), plain_args,
         failure(negative_at(2)), holds(fact_1234)},
        {"too_large_on_the_first_line", input("256,0,0,0\n"), plain_args, failure(too_large_at(1)),
         holds("")},
        {"dropped_lines_still_count", input("% a\n\n% b\n\n1,2,3,4,5\n"), junk_args,
         failure(parse_error_at(5)), holds("")},

        // Files that cannot be opened. A missing input leaves the output
        // alone; a directory as the input is refused before the output is
        // touched, also when it is the output as well.
        {"missing_input_leaves_output_alone",
         {std::nullopt, "old facts\n"},
         {"missing.csv", "out.pl"},
         failure(expected_line("fopen", {"missing.csv", "No such file or directory"})),
         holds("old facts\n")},
        {"output_in_missing_folder",
         input("1,2,3,4\n"),
         {"in.csv", "nowhere/out.pl"},
         failure(expected_line("fopen", {"nowhere/out.pl", "No such file or directory"})),
         absent()},
        {"output_is_a_directory",
         {"1,2,3,4\n", std::nullopt, taken_folder},
         {"in.csv", "taken"},
         failure(expected_line("fopen", {"taken", "Is a directory"})),
         no_file_made()},
        {"directory_as_input",
         {std::nullopt, std::nullopt, data_folder},
         {"data", "out.pl"},
         failure(expected_line("fopen", {"data", "Is a directory"})),
         absent()},
        {"directory_as_input_and_output",
         {std::nullopt, std::nullopt, data_folder},
         {"data", "data"},
         failure(expected_line("fopen", {"data", "Is a directory"})),
         no_file_made()},

        // A full disk is found when the facts base is closed, and the run
        // stops at the first write that fails: it does not go on to report a
        // later bad line. Facts still in the buffer when a bad line ends the
        // run are written first, and their loss is what the run reports.
        {"full_disk_one_fact",
         input("1,2,3,4\n"),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},
        {"full_disk_2000_facts",
         input(big),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},
        {"full_disk_2000_facts_then_a_bad_line",
         input(big + "1,2,3\n"),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},
        {"full_disk_two_facts_then_a_bad_line",
         input("1,2,3,4\n5,6,7,8\nbad\n"),
         {"in.csv", "/dev/full"},
         failure(no_space),
         no_file_made()},

        // A failed read is not the end of the input: reading this file at
        // offset 0 fails with EIO, and so does the injected first read.
        {"read_error",
         no_files(),
         {"/proc/self/mem", "out.pl"},
         failure(expected_line("getline", {"/proc/self/mem", "Input/output error"})),
         holds("")},
        {"read_error_injected",
         input(samples),
         plain_args,
         failure(expected_line("getline", {"in.csv", "Input/output error"})),
         holds(""),
         {{}, start::as_built, fault::read_error}},
        // Standard output closed: /dev/null stands in for it, and cannot be
        // opened; nothing is opened after that.
        {"null_device_unopenable",
         input(samples),
         plain_args,
         failure(expected_line("null_device", {"Too many open files"})),
         absent(),
         {{}, start::as_built, fault::null_device_unopenable}},

        // Devices are not refused as both.
        {"null_device_as_both", no_files(), {"/dev/null", "/dev/null"}, success(), no_file_made()},

        // The runner sends standard output and standard error to files: an
        // output naming either would get the banner or the messages over
        // the facts.
        {"output_where_standard_output_goes",
         input("1,2,3,4\n"),
         {"in.csv", "/dev/stdout"},
         failure(expected_line("same_as_stdout", {"/dev/stdout"})),
         no_file_made()},
        {"output_where_standard_error_goes",
         input("1,2,3,4\n"),
         {"in.csv", "/proc/self/fd/2"},
         failure(expected_line("same_as_stderr", {"/proc/self/fd/2"})),
         no_file_made()},

        // Paths of 4000 characters work, and messages carry the whole path,
        // however long: past PATH_MAX, with a name past NAME_MAX, and
        // through folders that are not there.
        {"paths_of_4000_characters",
         {"% deep\n1,2,3,4\n", std::nullopt, nullptr, long_input, long_folder + "out.pl"},
         {long_input, long_folder + "out.pl"},
         success(),
         holds("% deep\n" + fact_1234)},
        {"long_path_missing_input",
         {"1,2,3,4\n", std::nullopt, nullptr, long_input, long_folder + "out.pl"},
         {long_folder + "no.csv", long_folder + "out.pl"},
         failure(expected_line("fopen", {long_folder + "no.csv", "No such file or directory"})),
         absent()},
        {"long_path_output_in_missing_folder",
         {"1,2,3,4\n", std::nullopt, nullptr, long_input, long_folder + "x/o.pl"},
         {long_input, long_folder + "x/o.pl"},
         failure(expected_line("fopen", {long_folder + "x/o.pl", "No such file or directory"})),
         absent()},
        {"path_past_path_max",
         no_files(),
         {too_long, "out.pl"},
         failure(expected_line("fopen", {too_long, "File name too long"})),
         absent()},
        {"name_past_name_max",
         no_files(),
         {long_name, "out.pl"},
         failure(expected_line("fopen", {long_name, "File name too long"})),
         absent()},
        {"long_path_through_missing_folders",
         no_files(),
         {deep, "out.pl"},
         failure(expected_line("fopen", {deep, "No such file or directory"})),
         absent()},
    };
    add_output_created_or_emptied(rows);
    add_line_classes(rows);
    add_same_file(rows);
    add_command_lines(rows);
    return rows;
}
