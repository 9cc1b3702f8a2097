// factsgen: turns a file of data lines into a Prolog facts base.
//
//   factsgen <input_file> <output_file> [--discard-junk]
//
// Every diagnostic goes to standard error and ends the run with exit status
// 255; whatever was written for earlier lines stays in the output file.
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "line_kind.hpp"
#include "output_identity.hpp"
#include "translation.hpp"

namespace {

const char banner[] = "Facts base generator for the number detection assignment.\n"
                      "Written by the factsgen developers.\n";
const char success_message[] = "The output file was successfully generated.\n";
const char discard_junk_flag[] = "--discard-junk";
char fallback_name[] = "factsgen";

// exit(-1), which the shell sees as 255.
constexpr int failure_status = -1;

// Larger than the default (one page on many file systems) so that the files
// cost few system calls, small enough to keep the process in a few
// megabytes. The C library takes the size only with a buffer it is given.
constexpr size_t output_buffer_size = 1 << 17;
char output_buffer[output_buffer_size];
constexpr size_t input_buffer_size = 1 << 16;
char input_buffer[input_buffer_size];

// The facts written for earlier lines must reach the output before a run ends
// on a failure; when they cannot, an incomplete facts base is what the user
// must learn first, so the failed write is the one message.
void flush_before_failure(FILE *fout, const char *output_path) {
    if (fflush(fout) != 0 || ferror(fout)) {
        fail_errno("fwrite", output_path, errno);
    }
}

[[noreturn]] void fail_parse(int ret, long long lineno, const char *output_path) {
    switch (ret) {
    case parse_too_large:
        fprintf(stderr, "parse_line: token out of range (>255) found at line %lld.\n", lineno);
        break;
    case parse_negative:
        fprintf(stderr, "parse_line: invalid (negative) token found at line %lld.\n", lineno);
        break;
    case parse_syntax_error:
        fprintf(stderr, "parse_line: parse error at line %lld.\n", lineno);
        break;
    case parse_empty_delimiter:
        fputs("parse_line: the delimiter cannot be an empty.\n", stderr);
        break;
    case parse_null_argument:
        fputs("parse_line: NULL pointer exception (for either the line, the delimiter or both).\n",
              stderr);
        break;
    case parse_null_output:
        fprintf(stderr, "parse_line: invalid handle provided for output file %s.", output_path);
        break;
    default:
        fputs("parse_line: unexpected error.\n", stderr);
        break;
    }
    exit(failure_status);
}

// A directory opens for reading and fails only at the first read; it is
// refused here, before the output file is touched.
FILE *open_input(const char *path, struct stat *status) {
    FILE *fin = fopen(path, "r");
    if (fin == nullptr) {
        fail_errno("fopen", path, errno);
    }
    if (fstat(fileno(fin), status) != 0) {
        fail_errno("fopen", path, errno);
    }
    if (S_ISDIR(status->st_mode)) {
        fail_errno("fopen", path, EISDIR);
    }
    setvbuf(fin, input_buffer, _IOFBF, input_buffer_size);
    // One thread: getline need not lock the stream for every line.
    __fsetlocking(fin, FSETLOCKING_BYCALLER);
    return fin;
}

// A comment is copied with every byte that was read.
int handle_line(char *line, ssize_t read, int discard_junk, char *delim, FILE *fout) {
    line_kind kind = kind_of_line(line);
    bool blank = kind == line_kind::blank;
    if (kind != line_kind::data) {
        if (!discard_junk) {
            if (blank) {
                fputc_unlocked('\n', fout);
            } else {
                fwrite_unlocked(line, 1, static_cast<size_t>(read), fout);
            }
        }
        return parse_ok;
    }
    return parse_line(line, delim, fout);
}

// A standard descriptor that the run was started without would be taken by
// the first file opened, and messages meant for standard error would land in
// the facts base; /dev/null stands in for a closed one.
void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF &&
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
            // Said where standard error is open; where it is closed, the
            // write fails and the status alone tells.
            fail_errno("open", "/dev/null", errno);
        }
    }
}

} // namespace

[[noreturn]] void fail(const char *operation, const char *path, const char *reason) {
    fprintf(stderr, "%s: %s: %s\n", operation, path, reason);
    exit(failure_status);
}

[[noreturn]] void fail_errno(const char *operation, const char *path, int error) {
    fail(operation, path, strerror(error != 0 ? error : EIO));
}

void usage(char *progname) {
    fprintf(stderr, "Usage: %s <input_file> <output_file> [--discard-junk]\n", progname);
}

int main(int argc, char **argv) {
    char delim[] = ",";
    long long lineno = 1;
    int discard_junk = 0;

    open_standard_descriptors();
    // A reader of the output that goes away fails the next write, which ends
    // the run with a message like every other failure.
    signal(SIGPIPE, SIG_IGN);
    // A file size limit fails the write that would pass it, with EFBIG,
    // instead of ending the run without a word.
    signal(SIGXFSZ, SIG_IGN);
    fputs(banner, stdout);
    // Started with no arguments at all, a program may see no name or an
    // empty one; the usage line still names the tool.
    bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    char *progname = named ? argv[0] : fallback_name;
    if (argc < 3 || argc > 4) {
        usage(progname);
        exit(failure_status);
    }
    if (argc == 4) {
        if (strcmp(argv[3], discard_junk_flag) != 0) {
            usage(progname);
            exit(failure_status);
        }
        discard_junk = 1;
    }
    const char *input_path = argv[1];
    const char *output_path = argv[2];

    refuse_same_fifo(input_path, output_path);
    struct stat input_status;
    FILE *fin = open_input(input_path, &input_status);
    FILE *fout = open_output(output_path, input_status);
    setvbuf(fout, output_buffer, _IOFBF, output_buffer_size);

    char *line = nullptr;
    size_t len = 0;
    ssize_t read;
    // A line cut short by a read error is not handled: getline hands over
    // what it read before the error, with the stream's error flag set.
    while ((read = getline(&line, &len, fin)) != -1 && !ferror_unlocked(fin)) {
        int ret = handle_line(line, read, discard_junk, delim, fout);
        if (ret != parse_ok) {
            flush_before_failure(fout, output_path);
            fail_parse(ret, lineno, output_path);
        }
        // Stop at the first failed write instead of translating into the void.
        if (ferror_unlocked(fout)) {
            fail_errno("fwrite", output_path, errno);
        }
        ++lineno;
    }
    // getline also returns -1 on a read error or when the buffer cannot grow;
    // only the end of the file is the end of the input.
    if (ferror_unlocked(fin) || !feof_unlocked(fin)) {
        int error = errno;
        flush_before_failure(fout, output_path);
        fail_errno("getline", input_path, error);
    }
    // The facts base is complete only once it has reached the file.
    if (fclose(fout) != 0) {
        fail_errno("fwrite", output_path, errno);
    }
    fputs(success_message, stdout);
    fclose(fin);
    free(line);
    return 0;
}
