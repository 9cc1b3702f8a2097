// factsgen-lines: lists the lines of a data file that factsgen fails on, and
// mends those whose mend needs no guess at the data.
//
//   factsgen-lines FILE                 the failing lines, grouped
//   factsgen-lines --fix FILE           FILE mended in place
//   factsgen-lines --fix --dry-run FILE each change, FILE only read
#include <stdio_ext.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnosis.hpp"
#include "fail.hpp"
#include "groups.hpp"
#include "line_kind.hpp"
#include "mend.hpp"
#include "rewrite.hpp"

namespace {

const char usage_text[] = "Usage: factsgen-lines [--fix [--dry-run]] FILE\n";
const char help_text[] =
    "Lists the lines of FILE that factsgen fails on, each with why and its mend,\n"
    "lines that fail alike in one entry; with --fix, mends FILE in place where\n"
    "the mend needs no guess at the data; with --fix --dry-run, lists each change.\n"
    "\n"
    "  --fix       mend FILE: written beside it, then renamed over it\n"
    "  --dry-run   with --fix, list the changes and leave FILE as it is\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when every line is good or FILE was mended, 1 after a list of\n"
    "failing lines, 2 on a failure, with a message.\n";

enum class mode { list, fix, dry_run, help, version };

// path is null for help and version, which open no file.
struct command {
    mode what;
    const char *path;
};

[[noreturn]] void usage_error(const char *word) {
    if (word != nullptr) {
        fprintf(stderr, "factsgen-lines: %s: unknown option\n", word);
    }
    fputs(usage_text, stderr);
    exit(failure_status);
}

// Options and FILE may come in either order. --help and --version end the reading as soon as they
// are met, so later words are not checked. After -- a word is taken as a path even if it begins
// with a dash, and a second path is an error.
command read_command_line(int argc, char **argv) {
    bool fix = false;
    bool dry_run = false;
    const char *path = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        if (options && strcmp(word, "--") == 0) {
            options = false;
        } else if (options && strcmp(word, "--help") == 0) {
            return {mode::help, nullptr};
        } else if (options && strcmp(word, "--version") == 0) {
            return {mode::version, nullptr};
        } else if (options && strcmp(word, "--fix") == 0) {
            fix = true;
        } else if (options && strcmp(word, "--dry-run") == 0) {
            dry_run = true;
        } else if (options && word[0] == '-' && word[1] != '\0') {
            usage_error(word);
        } else if (path == nullptr) {
            path = word;
        } else {
            usage_error(nullptr);
        }
    }
    // --dry-run without --fix is refused, not read as a plain listing.
    if (path == nullptr || (dry_run && !fix)) {
        usage_error(nullptr);
    }
    return {dry_run ? mode::dry_run : fix ? mode::fix : mode::list, path};
}

FILE *open_to_list(const char *path) {
    FILE *in = fopen(path, "r");
    struct stat status;
    if (in == nullptr || fstat(fileno(in), &status) != 0) {
        fail_errno("open", path, errno);
    }
    // fopen can open a directory for reading, and only the first read would fail; here it is
    // refused before that.
    if (S_ISDIR(status.st_mode)) {
        fail_errno("open", path, EISDIR);
    }
    return in;
}

struct tally {
    // Entry i belongs to bit i of a mends value and to mend_names[i].
    long long changed[mend_count];
    long long for_a_person;
    bool data_seen;
};

// A facts base given by mistake would lose its first fact to a "header"
// and every other to nothing: its first data line tells.
void refuse_facts_base(const char *path, const char *text, size_t size, tally &counts) {
    if (counts.data_seen || kind_of_line(text) != line_kind::data) {
        return;
    }
    // Set before the test below, so only the first data line is examined; a fact further down does
    // not stop the run here.
    counts.data_seen = true;
    size_t mark = begins_with_mark(text, size) ? 3 : 0;
    if (is_fact(text + mark, size - mark)) {
        fail("read", path, "a facts base of lit/4 facts, not a data file");
    }
}

void write_line(FILE *out, const char *text, size_t size, const char *path) {
    // The message names FILE although the bytes go to the new file; a short write ends in fail(),
    // which discards that new file.
    if (fwrite_unlocked(text, 1, size, out) != size) {
        fail_errno("write", path, errno);
    }
}

// Takes one line that line_is_good refused. A listing only records it. The two fix modes count its
// mends first; then a dry run prints the change, while --fix writes the mended text or, where
// there is no mend, the line as it was, so that it is still there for a person.
void handle_failing_line(const command &run, long long lineno, const char *text, size_t size,
                         FILE *out, tally &counts) {
    mend_result mend = mend_line(text, size, lineno == 1);
    if (run.what == mode::list) {
        add_failing_line(lineno, text, size, mend);
        return;
    }
    if (!mend.reason.empty()) {
        ++counts.for_a_person;
    }
    unsigned mends = mend.mends;
    // Takes mends apart from the lowest bit up: with mends at 2, the first entry gains 0 and the
    // second 1.
    for (long long &changed : counts.changed) {
        changed += mends & 1;
        mends >>= 1;
    }
    if (run.what == mode::dry_run) {
        if (mend.mends != 0) {
            printf("%s:%lld: %s: %s becomes %s\n", run.path, lineno, names_of(mend.mends).c_str(),
                   shown(text, size).c_str(), shown(mend.text.data(), mend.text.size()).c_str());
        }
        return;
    }
    if (mend.mends != 0) {
        write_line(out, mend.text.data(), mend.text.size(), run.path);
    } else {
        write_line(out, text, size, run.path);
    }
}

// Reads FILE once, line by line: only the longest line is held.
void read_lines(const command &run, FILE *in, FILE *out, tally &counts) {
    __fsetlocking(in, FSETLOCKING_BYCALLER);
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t read;
    long long lineno = 0;
    // On a read error getline can hand over the part it had read; the error flag keeps that part
    // from being handled as a whole line.
    while ((read = getline(&line, &capacity, in)) != -1 && !ferror_unlocked(in)) {
        ++lineno;
        size_t size = static_cast<size_t>(read);
        refuse_facts_base(run.path, line, size, counts);
        if (line_is_good(line)) {
            // out is null for a listing and a dry run; with --fix a good line is copied unchanged.
            if (out != nullptr) {
                write_line(out, line, size, run.path);
            }
            continue;
        }
        handle_failing_line(run, lineno, line, size, out, counts);
    }
    // A -1 from getline is the end of FILE only when the end-of-file flag is set. Without this
    // check, a new file cut short could be committed over FILE.
    if (ferror_unlocked(in) || !feof_unlocked(in)) {
        fail_errno("read", run.path, errno);
    }
    free(line);
}

void print_changes(const command &run, const tally &counts) {
    if (run.what == mode::fix) {
        for (int i = 0; i < mend_count; ++i) {
            if (counts.changed[i] != 0) {
                printf("%s: %s: %lld line%s\n", run.path, mend_names[i], counts.changed[i],
                       counts.changed[i] == 1 ? "" : "s");
            }
        }
    }
    if (counts.for_a_person != 0) {
        printf("%s: %lld line%s for a person, which factsgen-lines %s lists\n", run.path,
               counts.for_a_person, counts.for_a_person == 1 ? "" : "s", run.path);
    }
}

int run_command(const command &run) {
    if (run.what == mode::help) {
        printf("%s%s", usage_text, help_text);
        return 0;
    }
    if (run.what == mode::version) {
        printf("factsgen-lines (factsgen) %s\n", FACTSGEN_VERSION);
        return 0;
    }
    tally counts = {};
    if (run.what == mode::list) {
        FILE *in = open_to_list(run.path);
        read_lines(run, in, nullptr, counts);
        return print_listing(run.path) ? 1 : 0;
    }
    struct stat status;
    // A dry run opens FILE the same way as --fix, so what open_for_rewrite refuses stops both.
    FILE *in = open_for_rewrite(run.path, &status);
    FILE *out = run.what == mode::fix ? start_new_file() : nullptr;
    read_lines(run, in, out, counts);
    bool mended = false;
    for (long long changed : counts.changed) {
        mended = mended || changed != 0;
    }
    // With no line mended the new file would only repeat FILE, so it is dropped and FILE is not
    // replaced.
    if (out != nullptr && mended) {
        commit_new_file(out, run.path, status);
    } else if (out != nullptr) {
        discard_new_file();
        fclose(out);
    }
    // Comes after the commit, so --fix reports its mends only once commit_new_file has returned.
    // The status is 0 even when lines are left for a person.
    print_changes(run, counts);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    command run = read_command_line(argc, argv);
    int status = run_command(run);
    // Printed text may still sit in the buffer, so a full disk can show only here. With --fix,
    // FILE may already have been replaced by then.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fail_errno("write", "standard output", errno);
    }
    return status;
}
