// What factsgen-lines does to a data file, one row a case: the file before
// and after, the arguments, the exit status and what it prints, in the row
// harness, which checks every run for what it must keep (the file as it was
// unless the row says, its mode, nothing else left). The table of mends runs
// each file through the listing, --dry-run and --fix, twice, and factsgen.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "row_harness.hpp"
#include "tool_runner.hpp"

namespace {

// The three bytes of a byte order mark in UTF-8. It is a std::string joined with +, so that the
// digits of a row that follow cannot run into the escape \xBF. The tables below are built from it
// while the program starts, in the order of definition, so it has to stand above them.
const std::string bom = "\xEF\xBB\xBF";
// FACTSGEN_LINES_BINARY from the environment where it is set (a mutant, say),
// else the one built along.
const std::string lines_binary = [] {
    // An empty value counts as unset. A relative path in it would be looked up from the test's own
    // folder, since run_lines changes there before it starts the program.
    const char *chosen = getenv("FACTSGEN_LINES_BINARY");
    return std::string(chosen != nullptr && chosen[0] != '\0' ? chosen : FACTSGEN_LINES_BINARY);
}();

// Runs factsgen-lines in folder with these arguments, started by the
// launcher's words where there are any, under the limits given.
tool_result run_lines(const std::string &folder, const std::vector<std::string> &args,
                      const std::vector<std::string> &launcher = {},
                      const std::vector<resource_limit> &limits = {}) {
    // The first word is the program's own path, as a shell would pass it; the arguments of the row
    // follow from the second on.
    std::vector<std::string> argv{lines_binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string here = std::filesystem::current_path().string();
    // The child inherits the working directory, so a row can say data.csv and the messages show
    // that bare name and no temporary path. The directory belongs to the whole process: two runs
    // from two threads would disturb each other.
    std::filesystem::current_path(folder);
    tool_result result = run_program(lines_binary, argv, limits, launcher);
    // Back before anything else runs, because the folder is a temporary one and the next run reads
    // its own starting point from current_path again.
    std::filesystem::current_path(here);
    return result;
}

// The names in folder, but those kept, as one string.
std::string left_behind(const std::string &folder, const std::vector<std::string> &kept) {
    // Collects what a run should have cleaned up, such as a half-written replacement of the data
    // file. An empty string means nothing was left, and in a failed comparison the names
    // themselves are printed.
    std::string left;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Names are taken relative to folder, so a file in a sub folder has to be given in kept as
        // data/data.csv, not by its last part.
        std::string name = entry.path().lexically_relative(folder).string();
        // Folders themselves are not counted, but the walk goes down into them and files inside
        // are.
        bool keep = entry.is_directory();
        for (const std::string &k : kept) {
            keep = keep || name == k;
        }
        if (!keep) {
            left += name + " ";
        }
    }
    return left;
}

// --fix on a file: what it becomes (nullopt: it stays as it is). Each also
// runs behind a byte order mark, where line 1 must come out as without it.
struct fix_row {
    const char *name;
    // Bytes as they are written to the file. A row that holds a NUL needs std::string with a
    // length, since the plain literal would end at the NUL.
    std::string before;
    // With nullopt the expected text is before itself. In the extra run behind a mark it is before
    // without that mark, so even a line left for a person loses the mark in front of it.
    std::optional<std::string> after;
};

// Rows that change sit beside near misses that must not. 4;5;6;7 becomes 4,5,6,7, but
// 1,5;2,5;3,5;4,5 stays, as its commas may be decimal ones. A last 7,7,7,7 gains its line feed,
// while a last 5, which may be a line cut short, stays without one. In the row with a second NUL
// the length 12 takes in the literal's closing zero, so that file ends in a line of one NUL.
const fix_row fix_rows[] = {
    {"mark", bom + "3,0,1,2\n", "3,0,1,2\n"},
    {"doubled mark", bom + bom + "3,0,1,2\r\n", "3,0,1,2\r\n"},
    {"header", "a,b,c,d\r\n1,2,3,4\n", "% a,b,c,d\r\n1,2,3,4\n"},
    {"quoted header", "\"time\",r,g,b\n", "% \"time\",r,g,b\n"},
    {"a letter below line 1", "1,2,3,4\nx,1,2,3\n", std::nullopt},
    {"carriage return", "1,2,3,4\n\r\n5,6,7,8\n", "1,2,3,4\n\n5,6,7,8\n"},
    {"blanks", "\t \t\n \n \r\n", "\n\n\n"},
    {"separators only", "1,2,3,4\n;;;;\r\n,,,,\n ; ;\n", "1,2,3,4\n\n\n\n"},
    {"indented comments", "  % x\n\t% y 1,2\n", "% x\n% y 1,2\n"},
    {"comments after numbers", "3,0,1,2   % one\n5,6,7,8 % caf\xe9\n", "3,0,1,2\n5,6,7,8\n"},
    {"semicolons", "4;5;6;7\n8 ; 9;10 ;11 % a; b\n-0; +1 ;2;3\r\n",
     "4,5,6,7\n8 , 9,10 ,11\n-0, +1 ,2,3\r\n"},
    {"quotes", "\"1\",\"2\",\"3\",\"4\"\n\"1\";\"2\";3;\"4\"\r\n", "1,2,3,4\n1,2,3,4\r\n"},
    {"tabs", "1\t2\t3\t4\n1 \t2\t 3\t4\t\r\n", "1,2,3,4\n1 ,2, 3,4\t\r\n"},
    {"a trailing separator", "1,2,3,4,\n1, 2, 3, 4 , \r\n1;2;3;4;\n",
     "1,2,3,4\n1, 2, 3, 4 \r\n1,2,3,4\n"},
    {"no last line feed", "1,2,3,4\n7,7,7,7", "1,2,3,4\n7,7,7,7\n"},
    {"last blanks without a line feed", "1,2,3,4\n\t \r", "1,2,3,4\n"},
    {"for a person", "1,2,3,256\n-1,0,0,0\n1,2,3\n1\t\t2\t3\n\"1,2\",3,4\n1;\";3;4\n1;2;3;;\n",
     std::nullopt},
    {"a tab before a comment", "3,0,1,2\t% x\n", "3,0,1,2\n"},
    {"a header with / and :", "time/h:m,r,g,b\n1,2,3,4\n", "% time/h:m,r,g,b\n1,2,3,4\n"},
    {"a mark alone", bom, ""},
    {"a mark on a last line for a person", bom + "1,2,3,256", "1,2,3,256"},
    {"decimal commas", "1,2,3,4\n0,5;1,5\n1,5;2,5;3,5;4,5\n", std::nullopt},
    {"a fifth field", "1,2,3,4\n\"1\";\"2\";\"3\";\"4\";note\r\n1,2,3,4,5\n", std::nullopt},
    {"mistyped first lines", "I,2,3,4\n", std::nullopt},
    {"mistyped first lines a", "a,0,0,0\n1,2,3,4\n", std::nullopt},
    {"mistyped first lines O", "O,0,0,0\n", std::nullopt},
    {"a NUL line", std::string("1,2,3,4\n\0\n\0", 11), std::nullopt},
    {"good lines", "% c;d\r\n\n1, 2 ,0,1\n+3,-0,007,2\r\n1,\t2,3,4\t\n% 50% done\n", std::nullopt},
    {"a last digit", "1,2,3,4\n5", std::nullopt},
    {"a last blank", "1,2,3,4\n ", std::nullopt},
    {"a last carriage return", "1,2,3,4\n\r", std::nullopt},
    {"a last comment", "1,2,3,4\n% end", std::nullopt},
    {"a last byte not UTF-8", "1,2,3,4\n\xe9", std::nullopt},
    {"a NUL second", std::string("1\0 % x\n2\0;\n", 12), std::nullopt},
    {"an empty file", "", std::nullopt},
    {"spreadsheet",
     bom + "a,b,c,d\r\n% readings of 2026-12-24\r\n3,0,1,2\r\n\r\n  % the second one\n 1, 2 "
           ",0,1\n3,0,1,2   % the first one\n\t \t\n4;5;6;7\n\n \n8 ; 9;10 ;11 % a; b\n \r\n% "
           "50% done; 3 of 4\n+3,-0,007,2\n1,2,3,256\n\t% after a tab\n5,6,7,8 % caf\xe9 in "
           "ISO 8859-1\n\t\n7,7,7,7",
     "% a,b,c,d\r\n% readings of 2026-12-24\r\n3,0,1,2\r\n\n% the second one\n 1, 2 ,0,1\n3,0,"
     "1,2\n\n4,5,6,7\n\n\n8 , 9,10 ,11\n\n% 50% done; 3 of 4\n+3,-0,007,2\n1,2,3,256\n% after "
     "a tab\n5,6,7,8\n\n7,7,7,7\n"},
    {"semicolons behind a mark", bom + "4;5;6;7\r\n% 2;3\r\n-0; +1 ;2;3",
     "4,5,6,7\r\n% 2;3\r\n-0, +1 ,2,3\n"},
    {"a header and a last digit", "\"time\",r,g,b\n1,2,3,4\n5", "% \"time\",r,g,b\n1,2,3,4\n5"},
    {"a mark on a line for a person", bom + "1,2,3,256\n", "1,2,3,256\n"},
};

// Whether factsgen itself takes the file whole.
bool factsgen_takes(const temp_dir &dir) {
    // Just the exit status counts. With /dev/null as the second argument no further file is named
    // inside dir, where left_behind would report it later in check_fix.
    return run_factsgen({dir.path("data.csv"), "/dev/null"}).status == 0;
}

// All runs share one folder and build on each other: listing and dry run see the file as written,
// then --fix changes it, and the second --fix and the last listing see the result. Moving the dry
// run below the first --fix would leave it nothing to announce.
void check_fix(const std::string &what, const std::string &before, const std::string &after) {
    SCOPED_TRACE(what);
    temp_dir dir;
    write_file(dir.path("data.csv"), before);
    // The listing exits with 0 when no line fails and with 1 when some do, which makes its status
    // comparable with factsgen's verdict on the same bytes.
    tool_result listed = run_lines(dir.root, {"data.csv"});
    // The listing and factsgen read lines alike: one grammar.
    EXPECT_EQ(listed.status == 0, factsgen_takes(dir)) << listed.out;
    tool_result dry = run_lines(dir.root, {"--fix", "--dry-run", "data.csv"});
    // A dry run succeeds whatever it finds; lines for a person do not turn its status into a
    // failure.
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(read_file(dir.path("data.csv")), before) << "--dry-run changed the file";
    // The word stands in the dry run's output for each line it would change, so it must be there
    // exactly when before and after differ. A new row must not hold the word in its own text, or
    // the search could find it there.
    EXPECT_EQ(dry.out.find("becomes") != std::string::npos, after != before) << dry.out;
    tool_result fixed = run_lines(dir.root, {"--fix", "data.csv"});
    // Status 0 means that the mending worked, not that the file is now good: 1,2,3,256 is still in
    // it afterwards and the run ends with 0 all the same.
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    EXPECT_EQ(read_file(dir.path("data.csv")), after);
    // A mend puts a new file in the place of the old one, so a working copy under another name
    // would show up here.
    EXPECT_EQ(left_behind(dir.root, {"data.csv"}), "");
    // A second run finds nothing more to mend.
    tool_result again = run_lines(dir.root, {"--fix", "data.csv"});
    EXPECT_EQ(read_file(dir.path("data.csv")), after);
    // A mend is reported as "data.csv: quotes: 1 line" or "data.csv: semicolons: 2 lines", with
    // the line feed right after the word. The note "2 lines for a person, which ..." goes on after
    // it and so does not match; it may well appear again in a second run.
    EXPECT_EQ(again.out.find(": 1 line\n") == std::string::npos &&
                  again.out.find(" lines\n") == std::string::npos,
              true)
        << again.out;
    tool_result left = run_lines(dir.root, {"data.csv"});
    // The comparison with factsgen is made again on the mended bytes, so a mend that satisfies the
    // listing but not factsgen fails here.
    EXPECT_EQ(left.status == 0, factsgen_takes(dir)) << left.out;
    // Ties the two reports together: the listing is clean after the mend exactly when --fix spoke
    // of no line for a person.
    EXPECT_EQ(left.status == 0, fixed.out.find("for a person") == std::string::npos) << fixed.out;
}

// Runs every row as it stands and, where that makes a new case, once more behind a byte order
// mark.
TEST(lines, fix_table) {
    for (const fix_row &row : fix_rows) {
        std::string after = row.after.value_or(row.before);
        check_fix(row.name, row.before, after);
        // An empty file is left out because a mark alone has its own row, and files that begin
        // with a mark would get a second one, which also has its own row. The 3 is the length of
        // bom; compare takes fewer bytes when the file is shorter, so a one-byte file is no
        // problem.
        if (!row.before.empty() && row.before.compare(0, 3, bom) != 0) {
            // The expected text is the same as without the mark: I,2,3,4 behind a mark comes out
            // as I,2,3,4, still mistyped but with the mark gone.
            check_fix(std::string(row.name) + " behind a mark", bom + row.before, after);
        }
    }
}

// What a run says, a row in short: data.csv before (nullopt: none), the
// arguments, the status, the whole of standard output and of standard
// error, and data.csv after where the run mends it.
struct say_row {
    // Also becomes part of the test's name, with everything but letters and digits turned into
    // underscores, so two rows must differ in more than punctuation.
    const char *name;
    std::optional<std::string> before;
    std::vector<std::string> args;
    // In this table 0 stands for a listing without failing lines, a --fix that ran, or --version;
    // 1 for a listing that found failing lines; 2 for wrong arguments or a file that was refused
    // or could not be read.
    int status;
    std::string out;
    std::string err;
    // Defaults to nullopt so that rows which leave the file alone can end after err. A row whose
    // --fix changes the file has to give it.
    std::optional<std::string> after = std::nullopt;
};

// Stands above say_rows because the rows copy it while the program starts.
const std::string usage = "Usage: factsgen-lines [--fix [--dry-run]] FILE\n";

const say_row say_rows[] = {
    {"all good", "1,2,3,4\n% x\n\n", {"data.csv"}, 0, "", ""},
    {"each cause in words",
     "1,2,3\n1,2,3,4 5\n1;2,3,4\n256,0,0,0\n0,-1,0,0\nx,1,2,3\n1,2,3,4\n7,7,7,7",
     {"data.csv"},
     1,
     "data.csv:8: no line feed at the end\n    7,7,7,7$\n    mend: line feed at the end\n"
     "data.csv:1: the line ends after field 3\n    1,2,3$\n"
     "    needs a person: fewer than four fields\n"
     "data.csv:2: something after the fourth number: '5'\n    1,2,3,4 5$\n"
     "    needs a person: something after the fourth number: '5'\n"
     "data.csv:3: after field 1, ';' stands where ',' should be\n    1;2,3,4$\n"
     "    needs a person: both ',' and ';' stand between the numbers: it can be read two ways\n"
     "data.csv:4: field 1 is above 255\n    256,0,0,0$\n"
     "    needs a person: field 1 is above 255\n"
     "data.csv:5: field 2 is below 0\n    0,-1,0,0$\n    needs a person: field 2 is below 0\n"
     "data.csv:6: field 1 is not a number: it begins with 'x'\n    x,1,2,3$\n"
     "    needs a person: field 1 is not a number: it begins with 'x'\n"
     "data.csv: 7 failing lines: 1 to mend with --fix, 6 for a person\n",
     ""},
    {"what cannot be seen",
     bom + "\"1\"\t\"2\"\\,3,4\x80\r\n",
     {"data.csv"},
     1,
     "data.csv:1: a byte order mark before the first number\n"
     "    \\ufeff\"1\"\\t\"2\"\\\\,3,4\\x80\\r$\n    mend: byte order mark\n"
     "    needs a person: fewer than four fields\n"
     "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"more causes in words",
     std::string(" \t\rx,1,2,3\n1,\n\r\n1,2,3,4\0x\n~\x1f\x7f\x01,1,2,3\n1,2,3", 42),
     {"data.csv"},
     1,
     "data.csv:3: no number\n    \\r$\n    mend: carriage return\n"
     "data.csv:1: field 1 is not a number: it begins with 'x'\n     \\t\\rx,1,2,3$\n"
     "    needs a person: field 1 is not a number: it begins with 'x'\n"
     "data.csv:2: the line ends before field 2\n    1,$\n"
     "    needs a person: fewer than four fields\n"
     "data.csv:4: something after the fourth number: a NUL byte\n    1,2,3,4\\0x$\n"
     "    needs a person: a NUL byte, which no text file holds\n"
     "data.csv:5: field 1 is not a number: it begins with '~'\n    ~\\x1f\\x7f\\x01,1,2,3$\n"
     "    needs a person: field 1 is not a number: it begins with '~'\n"
     "data.csv:6: the line ends after field 3\n    1,2,3$\n"
     "    needs a person: fewer than four fields\n"
     "data.csv: 6 failing lines: 1 to mend with --fix, 5 for a person\n",
     ""},
    {"a mark alone below line 1",
     "1,2,3,4\n" + bom,
     {"data.csv"},
     1,
     "data.csv:2: a byte order mark before the first number\n    \\ufeff$\n"
     "    needs a person: no number, and only line 1 can be a header row\n"
     "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"groups of two and of eight",
     repeated("4;5;6;7\n", 8) + repeated("\"1\",2,3,4\n", 2),
     {"data.csv"},
     1,
     "data.csv:1: after field 1, ';' stands where ',' should be\n    4;5;6;7$\n"
     "    mend: semicolons\n    8 lines alike: 1, 2, 3, 4, 5, 6, 7, 8\n"
     "data.csv:9: field 1 is not a number: it begins with '\"'\n    \"1\",2,3,4$\n"
     "    mend: quotes\n    2 lines alike: 9, 10\n"
     "data.csv: 10 failing lines: 10 to mend with --fix, 0 for a person\n",
     ""},
    {"a fact below the first data line",
     "1,2,3,4\nlit(0,0,0,0).\n",
     {"data.csv"},
     1,
     "data.csv:2: field 1 is not a number: it begins with 'l'\n    lit(0,0,0,0).$\n"
     "    needs a person: a Prolog fact, not a data line\n"
     "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"a facts base behind a mark",
     bom + "lit(0,0,0,0).\n",
     {"data.csv"},
     2,
     "",
     "factsgen-lines: read: data.csv: a facts base of lit/4 facts, not a data file\n"},
    {"two lines for a person",
     "1,2,3,256\n1,2,3,-1\n",
     {"--fix", "data.csv"},
     0,
     "data.csv: 2 lines for a person, which factsgen-lines data.csv lists\n",
     ""},
    {"a name like an option after --",
     std::nullopt,
     {"--", "--fix"},
     2,
     "",
     "factsgen-lines: open: --fix: No such file or directory\n"},
    {"a dash", std::nullopt, {"-"}, 2, "", "factsgen-lines: open: -: No such file or directory\n"},
    {"a mistyped first line",
     "I,2,3,4\n",
     {"data.csv"},
     1,
     "data.csv:1: field 1 is not a number: it begins with 'I'\n    I,2,3,4$\n"
     "    needs a person: line 1 holds a number, so it is no header row; field 1 is not a "
     "number: it begins with 'I'\n"
     "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"each mend counted",
     bom + "a;b\r\n\r\n \n",
     {"--fix", "data.csv"},
     0,
     "data.csv: byte order mark: 1 line\ndata.csv: header row: 1 line\n"
     "data.csv: carriage return: 1 line\ndata.csv: blanks: 1 line\n",
     "",
     "% a;b\r\n\n\n"},
    {"mends named together",
     bom + "a;b\r\n",
     {"--fix", "--dry-run", "data.csv"},
     0,
     "data.csv:1: byte order mark, header row: \\ufeffa;b\\r$ becomes % a;b\\r$\n",
     ""},
    {"options after --",
     std::nullopt,
     {"--", "--help"},
     2,
     "",
     "factsgen-lines: open: --help: No such file or directory\n"},
    {"--version after --",
     std::nullopt,
     {"--", "--version"},
     2,
     "",
     "factsgen-lines: open: --version: No such file or directory\n"},
    {"--dry-run after --",
     std::nullopt,
     {"--fix", "--", "--dry-run"},
     2,
     "",
     "factsgen-lines: open: --dry-run: No such file or directory\n"},
    {"-- after --",
     std::nullopt,
     {"--", "--"},
     2,
     "",
     "factsgen-lines: open: --: No such file or directory\n"},
    {"a line of 200 bytes shown whole",
     std::string(197, '7') + ";1\n",
     {"data.csv"},
     1,
     "data.csv:1: field 1 is above 255\n    " + std::string(197, '7') +
         ";1$\n"
         "    needs a person: fewer than four fields\n"
         "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"a long line shown by its beginning",
     std::string(300, '7') + ";1;2;3\n",
     {"data.csv"},
     1,
     "data.csv:1: field 1 is above 255\n    " + std::string(200, '7') +
         "... (307 bytes)\n"
         "    needs a person: field 1 is above 255\n"
         "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"a note in a fifth column",
     "1,2,3,4\n\"1\";\"2\";\"3\";\"4\";note\r\n",
     {"data.csv"},
     1,
     "data.csv:2: field 1 is not a number: it begins with '\"'\n"
     "    \"1\";\"2\";\"3\";\"4\";note\\r$\n"
     "    needs a person: a fifth field: a note or a number with no place\n"
     "data.csv: 1 failing line: 0 to mend with --fix, 1 for a person\n",
     ""},
    {"grouped",
     "4;5;6;7\n4;5;6;7\n4;5;6;7\n4;5;6;7\n4;5;6;7\n4;5;6;7\n4;5;6;7\n4;5;6;7\n4;5;6;7\n1,2,3,4\n",
     {"data.csv"},
     1,
     "data.csv:1: after field 1, ';' stands where ',' should be\n    4;5;6;7$\n"
     "    mend: semicolons\n    9 lines alike: 1, 2, 3, 4, 5, 6, 7, 8, ...\n"
     "data.csv: 9 failing lines: 9 to mend with --fix, 0 for a person\n",
     ""},
    {"mend summary",
     "4;5;6;7\n\"1\";2;3;4\n1,2,3,256\n",
     {"--fix", "data.csv"},
     0,
     "data.csv: quotes: 1 line\ndata.csv: semicolons: 2 lines\n"
     "data.csv: 1 line for a person, which factsgen-lines data.csv lists\n",
     "",
     "4,5,6,7\n1,2,3,4\n1,2,3,256\n"},
    {"dry run",
     "4;5;6;7\n",
     {"--fix", "--dry-run", "data.csv"},
     0,
     "data.csv:1: semicolons: 4;5;6;7$ becomes 4,5,6,7$\n",
     ""},
    {"a facts base listed",
     "% facts\nlit(0,0,0,0).\n",
     {"data.csv"},
     2,
     "",
     "factsgen-lines: read: data.csv: a facts base of lit/4 facts, not a data file\n"},
    {"a facts base mended",
     "lit(0,0,0,0).\n",
     {"--fix", "data.csv"},
     2,
     "",
     "factsgen-lines: read: data.csv: a facts base of lit/4 facts, not a data file\n"},
    {"a missing file",
     std::nullopt,
     {"nosuch.csv"},
     2,
     "",
     "factsgen-lines: open: nosuch.csv: No such file or directory\n"},
    {"a missing file mended",
     std::nullopt,
     {"--fix", "nosuch.csv"},
     2,
     "",
     "factsgen-lines: open: nosuch.csv: No such file or directory\n"},
    {"a missing folder",
     std::nullopt,
     {"--fix", "nodir/x.csv"},
     2,
     "",
     "factsgen-lines: open: nodir/x.csv: No such file or directory\n"},
    {"a folder", std::nullopt, {"--fix", "."}, 2, "", "factsgen-lines: open: .: Is a directory\n"},
    {"a folder listed", std::nullopt, {"."}, 2, "", "factsgen-lines: open: .: Is a directory\n"},
    {"not a regular file",
     std::nullopt,
     {"--fix", "/dev/null"},
     2,
     "",
     "factsgen-lines: open: /dev/null: not a regular file, which a mend would replace\n"},
    {"no file", std::nullopt, {}, 2, "", usage},
    {"two files", "1,2,3,4\n", {"data.csv", "data.csv"}, 2, "", usage},
    {"a dry run alone", "1,2,3,4\n", {"--dry-run", "data.csv"}, 2, "", usage},
    {"an unknown option",
     "1,2,3,4\n",
     {"--fx", "data.csv"},
     2,
     "",
     "factsgen-lines: --fx: unknown option\n" + usage},
    {"a name after --",
     "4;5;6;7\n",
     {"--", "data.csv"},
     1,
     "data.csv:1: after field 1, ';' stands where ',' should be\n    4;5;6;7$\n"
     "    mend: semicolons\ndata.csv: 1 failing line: 1 to mend with --fix, 0 for a person\n",
     ""},
    {"version",
     std::nullopt,
     {"--version"},
     0,
     "factsgen-lines (factsgen) " FACTSGEN_VERSION "\n",
     ""},
    // A line's own mends: a good line behind a mark loses the mark only, and
    // a quote at one end of a field is no pair to take off.
    {"a good comment behind a mark",
     bom + "% x\n",
     {"--fix", "--dry-run", "data.csv"},
     0,
     "data.csv:1: byte order mark: \\ufeff% x$ becomes % x$\n",
     ""},
    {"a quote at one end",
     "1,2,3,4\n12\",2,3,4\n\"12,2,3,4\n",
     {"data.csv"},
     1,
     "data.csv:2: after field 1, '\"' stands where ',' should be\n    12\",2,3,4$\n"
     "    needs a person: after field 1, '\"' stands where ',' should be\n"
     "data.csv:3: field 1 is not a number: it begins with '\"'\n    \"12,2,3,4$\n"
     "    needs a person: field 1 is not a number: it begins with '\"'\n"
     "data.csv: 2 failing lines: 0 to mend with --fix, 2 for a person\n",
     ""},
    // The file's own path refused before anything is opened.
    {"a file taken for a folder",
     "4;5;6;7\n",
     {"--fix", "data.csv/x"},
     2,
     "",
     "factsgen-lines: open: data.csv/x: Not a directory\n"},
    // A mark's bytes out of place, cut short or cut by the 200 shown; a line
    // ending where a number should begin.
    {"a mark's bytes out of place",
     "\xEF\xBBxlit(0,0,0,0).\n1," + bom + "2,3,4\n" + std::string(198, '7') + bom + ";1;2;3\n1,2,",
     {"data.csv"},
     1,
     "data.csv:1: field 1 is not a number: it begins with '\\xef'\n"
     "    \\xef\\xbbxlit(0,0,0,0).$\n"
     "    needs a person: field 1 is not a number: it begins with '\\xef'\n"
     "data.csv:2: field 2 is not a number: it begins with '\\xef'\n    1,\\ufeff2,3,4$\n"
     "    needs a person: field 2 is not a number: it begins with '\\xef'\n"
     "data.csv:3: field 1 is above 255\n    " +
         std::string(198, '7') +
         "\\xef\\xbb... (208 bytes)\n"
         "    needs a person: field 1 is above 255\n"
         "data.csv:4: the line ends before field 3\n    1,2,$\n"
         "    needs a person: fewer than four fields\n"
         "data.csv: 4 failing lines: 0 to mend with --fix, 4 for a person\n",
     ""},
    // A group past the lines it keeps, with another group made after it.
    {"nine alike around another",
     "4;5;6;7\n1,2,3\n" + repeated("4;5;6;7\n", 8),
     {"data.csv"},
     1,
     "data.csv:1: after field 1, ';' stands where ',' should be\n    4;5;6;7$\n"
     "    mend: semicolons\n    9 lines alike: 1, 3, 4, 5, 6, 7, 8, 9, ...\n"
     "data.csv:2: the line ends after field 3\n    1,2,3$\n"
     "    needs a person: fewer than four fields\n"
     "data.csv: 10 failing lines: 9 to mend with --fix, 1 for a person\n",
     ""},
};

// The file most of the single tests start from: it fails as it is and has exactly one mend, so a
// look at the bytes tells whether --fix did its work.
const char semicolons[] = "4;5;6;7\n";
const char commas[] = "4,5,6,7\n";

// A row of semicolons at a place of its own, made by the setup, mended.
run_row placed(const char *name, const char *input_name, void (*setup)(), const std::string &path,
               int status, const std::string &err, const char *after) {
    // Stays empty for a refused run, where the row sets the status and the message on standard
    // error and gives no text for standard output.
    std::optional<std::string> out;
    std::vector<file_after> files_after;
    if (status == 0) {
        // The report uses the path as it was given, so a mend through link.csv is announced under
        // link.csv and not under the name of the file behind it.
        out = path + ": semicolons: 1 line\n";
        // The content is checked where the file really lies, which is input_name and may differ
        // from path. after is read on this branch alone, so the refused rows can pass nullptr.
        files_after.push_back({input_name, after});
    }
    // setup gets a plain function pointer, so the lambdas of the rows cannot capture anything;
    // they name their files relative to the folder of the run.
    return run_row(name, start_files(std::string(semicolons), std::nullopt, setup, input_name),
                   {"--fix", path}, {status, err, out}, absent(), {}, files_after);
}

// Brings both kinds of rows into the one form the harness takes: the table of messages first, then
// the files whose place, name or mode is the point.
std::vector<run_row> lines_rows() {
    std::vector<run_row> rows;
    for (const say_row &row : say_rows) {
        // Left empty when the row names no change; the harness then expects the file as it was.
        std::vector<file_after> after;
        if (row.after) {
            after.push_back({"data.csv", *row.after});
        }
        rows.emplace_back(row.name, start_files(row.before, std::nullopt, nullptr, "data.csv"),
                          row.args, outcome{row.status, row.err, row.out}, absent(), conditions(),
                          after);
    }
    // The common beginning of the refusals below, each of which ends with status 2 before the file
    // is touched.
    const std::string refused = "factsgen-lines: open: data.csv: ";
    // A replacement made with default permissions would not come out as 0640, so the mode has to
    // be carried over on purpose.
    rows.push_back(placed(
        "mode kept", "data.csv", [] { chmod("data.csv", 0640); }, "data.csv", 0, "", commas));
    // The ./ in front keeps the name from being read as an option. The blank and the semicolon
    // would break a run that passed the name through a shell unquoted.
    rows.push_back(
        placed("a blank and a dash", "-n a;b.csv", nullptr, "./-n a;b.csv", 0, "", commas));
    // The name appears in the report with its line feed unchanged, so this one report covers two
    // lines of output.
    rows.push_back(
        placed("a line feed", "two\nlines.csv", nullptr, "two\nlines.csv", 0, "", commas));
    rows.push_back(placed("a sub folder", "sub folder/data.csv", nullptr, "sub folder/data.csv", 0,
                          "", commas));
    // The link sits in the run's folder and the file in data, so path and input_name differ here.
    rows.push_back(placed(
        "a symlink", "data/data.csv", [] { symlink("data/data.csv", "link.csv"); }, "link.csv", 0,
        "", commas));
    // Putting a new file in place of data.csv would leave other.csv with the old content. The run
    // is refused instead, and nothing is mended.
    rows.push_back(placed(
        "a hard link", "data.csv", [] { link("data.csv", "other.csv"); }, "data.csv", 2,
        refused + "other hard links name the same file, and a mend would split them\n", nullptr));
    // An ordinary user is stopped by the system when the file is opened. Root passes that check,
    // so there the refusal is the program's own and reads differently.
    rows.push_back(placed(
        "read-only", "data.csv", [] { chmod("data.csv", 0444); }, "data.csv", 2,
        refused + (geteuid() == 0 ? "the file is read-only\n" : "Permission denied\n"), nullptr));
    return rows;
}

const program_under_test lines_program = {lines_binary, nullptr, nullptr, false};

// Holds nothing itself; it exists to hand one run_row to each test, so that every row passes or
// fails under its own name.
class table : public testing::TestWithParam<run_row> {};

TEST_P(table, row) {
    check_run(lines_program, GetParam());
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
INSTANTIATE_TEST_SUITE_P(lines, table, testing::ValuesIn(lines_rows()),
                         [](const testing::TestParamInfo<run_row> &info) {
                             std::string name;
                             for (char c : info.param.name) {
                                 // The row "-- after --" becomes ___after___. The cast is needed
                                 // because isalnum is undefined for negative values, which a plain
                                 // char can have for bytes of 128 and above.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// A symlink given stays one; the file it names is mended.
TEST(lines, symlink_kept) {
    temp_dir dir;
    std::filesystem::create_directory(dir.path("data"));
    write_file(dir.path("data/data.csv"), semicolons);
    // The target of a symlink is read from the folder the link is in, so this relative path works
    // wherever the test process itself stands.
    ASSERT_EQ(symlink("data/data.csv", dir.path("link.csv").c_str()), 0);
    EXPECT_EQ(run_lines(dir.root, {"--fix", "link.csv"}).status, 0);
    // is_symlink looks at the link and does not follow it. Had the mend replaced link.csv with a
    // regular file, this would fail, and so would the next check, as data/data.csv would still
    // hold semicolons.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("link.csv")));
    EXPECT_EQ(read_file(dir.path("data/data.csv")), commas);
}

TEST(lines, help) {
    temp_dir dir;
    tool_result result = run_lines(dir.root, {"--help"});
    EXPECT_EQ(result.status, 0);
    // Compares just the beginning, so the text below the usage line can be reworded without
    // changing this test.
    EXPECT_EQ(result.out.compare(0, usage.size(), usage), 0) << result.out;
}

// As root, the file's owner and group stay those it had; a member of the
// file's group who does not own it makes the new file its own, but it keeps
// the group. The mode stays.
struct owner_row {
    const char *name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    // Empty for a run as root itself; otherwise the command that gives up root before it starts
    // the program.
    std::vector<std::string> launcher;
    // Differs from owner where the program runs without root, since an ordinary user cannot give a
    // new file to someone else.
    uid_t owner_after;
};

// In the second row the file belongs to 4320 and the program runs as 4321 with 4322 as its extra
// group. It may write the file through the group bits of 0664 alone. Afterwards 4321 owns the
// file, but the group is still 4322, which a member may set.
const owner_row owner_rows[] = {
    {"root", 4321, 4322, 0600, {}, 4321},
    {"a member of the group",
     4320,
     4322,
     0664,
     {"/usr/bin/setpriv", "--reuid=4321", "--regid=4321", "--groups=4322", "--"},
     4321},
};

TEST(lines, owner_kept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "skipped: giving the file another owner needs root";
    }
    for (const owner_row &row : owner_rows) {
        SCOPED_TRACE(row.name);
        temp_dir dir;
        write_file(dir.path("data.csv"), semicolons);
        chmod(dir.path("data.csv").c_str(), row.mode);
        ASSERT_EQ(chown(dir.path("data.csv").c_str(), row.owner, row.group), 0);
        // Replacing a file needs write permission on its folder, not just on the file. Root made
        // this folder, so without the wider mode the user 4321 could not put a new file there.
        chmod(dir.root.c_str(), 0777);
        tool_result result = run_lines(dir.root, {"--fix", "data.csv"}, row.launcher);
        EXPECT_EQ(result.status, 0) << result.err;
        struct stat status;
        ASSERT_EQ(stat(dir.path("data.csv").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, row.owner_after);
        EXPECT_EQ(status.st_gid, row.group);
        // The mask drops the file type bits from st_mode and keeps the permissions together with
        // the setuid, setgid and sticky bits.
        EXPECT_EQ(status.st_mode & 07777, row.mode);
        EXPECT_EQ(read_file(dir.path("data.csv")), commas);
    }
}

// A standard output that cannot be written: status 2, a message; the
// listing reads only, the mend is made all the same.
TEST(lines, full_standard_output) {
    // After sh -c and its script the next word becomes $0, here the program's path, and the rest
    // $@, so exec starts it with its arguments unchanged. Every write to /dev/full fails with "No
    // space left on device".
    const std::vector<std::string> to_full = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    // The empty string stands for the listing, which has no option of its own.
    for (const char *mode : {"", "--fix", "--version"}) {
        SCOPED_TRACE(mode);
        temp_dir dir;
        write_file(dir.path("data.csv"), semicolons);
        std::vector<std::string> args{"data.csv"};
        if (mode[0] != '\0') {
            args.insert(args.begin(), mode);
        }
        if (args[0] == "--version") {
            // The arguments are now --version and data.csv; dropping the last leaves --version
            // alone.
            args.pop_back();
        }
        tool_result result = run_lines(dir.root, args, to_full);
        // The failed write outweighs the usual result: the listing would otherwise end with 1, the
        // other two with 0.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "factsgen-lines: write: standard output: No space left on device\n");
        // The mend does not depend on its report, so the file holds commas after --fix although
        // nobody could be told.
        EXPECT_EQ(read_file(dir.path("data.csv")), args[0] == "--fix" ? commas : semicolons);
        EXPECT_EQ(left_behind(dir.root, {"data.csv"}), "");
    }
}

// A line longer than its buffer can grow to hold is a failed read, not the
// end of the file: the listing and the mend stop there, the file as it was.
TEST(lines, line_longer_than_memory_allows) {
    // A non-empty answer is the reason why the limit cannot be relied on here, and it becomes the
    // text of the skip.
    if (std::string why = address_limit_unbound(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // A comment line of 30 MiB between two short lines. Under the 20 MiB limit below no buffer can
    // hold it. The line after it shows the difference between a failed read and an end of file: a
    // run that took the failure for the end would lose that line in its mend.
    const std::string data = semicolons + ("%" + std::string(30u << 20, 'c') + "\n") + semicolons;
    for (const char *mode : {"--fix", "data.csv"}) {
        SCOPED_TRACE(mode);
        temp_dir dir;
        write_file(dir.path("data.csv"), data);
        // In the second round mode is the file name itself, so the list holds data.csv twice,
        // which would be a usage error; the pop below leaves a plain listing.
        std::vector<std::string> args{mode, "data.csv"};
        if (args[0] == "data.csv") {
            args.pop_back();
        }
        // The limit goes to run_program for the child; the test process holds the whole text
        // itself and needs more than that.
        tool_result result = run_lines(dir.root, args, {}, {{RLIMIT_AS, 20u << 20}});
        EXPECT_EQ(result.status, 2);
        // Nothing is printed even though the first line fails and was read before the long one, so
        // the report has to wait until the whole file has been read.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "factsgen-lines: read: data.csv: Cannot allocate memory\n");
        // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both texts of 30 MiB on a
        // failure.
        EXPECT_TRUE(read_file(dir.path("data.csv")) == data);
        EXPECT_EQ(left_behind(dir.root, {"data.csv"}), "");
    }
}

// A file with nothing to mend stays the same file: no new inode, no new
// owner, no rename.
TEST(lines, nothing_to_mend_keeps_the_file) {
    temp_dir dir;
    // The second line fails but is one for a person, so the file is not good and still gives --fix
    // nothing to do.
    write_file(dir.path("data.csv"), "1,2,3,4\n1,2,3,256\n");
    struct stat before;
    ASSERT_EQ(stat(dir.path("data.csv").c_str(), &before), 0);
    EXPECT_EQ(run_lines(dir.root, {"--fix", "data.csv"}).status, 0);
    struct stat after;
    ASSERT_EQ(stat(dir.path("data.csv").c_str(), &after), 0);
    // A new file moved over the old one would have another inode, even with the same bytes in it.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Line 1 is taken for a mistyped data row when it begins with a letter, of
// either case, and not with a character just outside the letters.
TEST(lines, mistyped_first_line_letters) {
    // A and z are the outer ends of the two ranges in ASCII. @ and [ lie directly before A and
    // after Z, the backquote and { directly before a and after z, so a range test that is off by
    // one fails here.
    const std::pair<char, bool> rows[] = {{'A', true},  {'z', true},  {'@', false}, {'[', false},
                                          {'`', false}, {'{', false}, {'~', false}};
    for (const auto &[first, letter] : rows) {
        SCOPED_TRACE(first);
        temp_dir dir;
        write_file(dir.path("data.csv"), std::string(1, first) + ",2,3,4\n");
        tool_result result = run_lines(dir.root, {"data.csv"});
        EXPECT_EQ(result.status, 1);
        // Each of these lines fails, so the status is the same for all; the reason given for a
        // person tells whether the first character was taken for a letter.
        EXPECT_EQ(result.out.find("so it is no header row") != std::string::npos, letter)
            << result.out;
    }
}

// Rewriting where the process starts without a standard input, or as root.

// The file then opens as descriptor 0, which is a descriptor like any other.
TEST(lines, closed_standard_input) {
    temp_dir dir;
    write_file(dir.path("data.csv"), semicolons);
    // The shell closes descriptor 0 and then becomes the program, whose first open gets the lowest
    // free number. A test for success such as fd > 0 would take that 0 for a failure.
    tool_result result =
        run_lines(dir.root, {"--fix", "data.csv"}, {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&-"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir.path("data.csv")), commas);
    EXPECT_EQ(left_behind(dir.root, {"data.csv"}), "");
}

// Root may write any file, but one without write bits is meant to stay.
TEST(lines, read_only_refused_as_root) {
    // Any other user gets "Permission denied" from the system, which the read-only row of the
    // table covers.
    if (geteuid() != 0) {
        GTEST_SKIP() << "skipped: only root may write a file without write bits";
    }
    temp_dir dir;
    write_file(dir.path("data.csv"), semicolons);
    chmod(dir.path("data.csv").c_str(), 0444);
    tool_result result = run_lines(dir.root, {"--fix", "data.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "factsgen-lines: open: data.csv: the file is read-only\n");
    // The refusal has to come before any writing: the semicolons are still there, and the next
    // check finds no second file.
    EXPECT_EQ(read_file(dir.path("data.csv")), semicolons);
    EXPECT_EQ(left_behind(dir.root, {"data.csv"}), "");
}

} // namespace
