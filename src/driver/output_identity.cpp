// The output's identity: which paths factsgen refuses to write, and the
// order that keeps a refused output untouched.
#include "output_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

const char same_file_reason[] = "input and output are the same file";

// A block device is the same device under any node that names it.
bool same_file(const struct stat &a, const struct stat &b) {
    if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) {
        return a.st_rdev == b.st_rdev;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The output is emptied only after this check: the input file itself, under
// any name, would lose its data before it is read, and the file or block
// device that standard output or standard error goes to would get the banner
// and the messages over the facts. A block device that is the input would be
// overwritten, and a FIFO or pipe that is the input would wait forever for
// the writer factsgen itself holds. Character devices (a terminal, /dev/null)
// are shared without harm, and so are pipes and FIFOs the standard streams go
// to (factsgen in.csv /dev/stdout | ...). The check is made on the open
// descriptors, so that no rename or link between a look at a path and its
// open can slip past it; a check that cannot be made ends the run.
void refuse_taken_output(const char *path, const struct stat &output_status,
                         const struct stat &input_status) {
    if (!S_ISCHR(output_status.st_mode) && same_file(input_status, output_status)) {
        fail("fopen", path, same_file_reason);
    }
    const struct {
        int fd;
        const char *reason;
    } standard_streams[] = {
        {STDOUT_FILENO, "standard output goes to the same file"},
        {STDERR_FILENO, "standard error goes to the same file"},
    };
    for (const auto &stream : standard_streams) {
        struct stat status;
        if (fstat(stream.fd, &status) != 0) {
            fail_errno("fopen", path, errno);
        }
        bool storage = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
        if (storage && same_file(status, output_status)) {
            fail("fopen", path, stream.reason);
        }
    }
}

} // namespace

// Opening a FIFO to read waits for a writer: named as both input and output,
// the writer could only be factsgen itself, which would wait for ever. Such a
// FIFO is refused before either path is opened. This is a first look only:
// the paths may change before they are opened, and a path that cannot be
// looked at is left to its open to report; the open descriptors decide.
void refuse_same_fifo(const char *input_path, const char *output_path) {
    struct stat input_status;
    struct stat output_status;
    if (stat(input_path, &input_status) == 0 && S_ISFIFO(input_status.st_mode) &&
        stat(output_path, &output_status) == 0 && same_file(input_status, output_status)) {
        fail("fopen", output_path, same_file_reason);
    }
}

// Opened as fopen's "w" would, but not emptied until it is known not to be
// the input or a standard stream's file. Write-only, so that a pipe or FIFO
// sees no reader in factsgen itself: the open waits for a reader, and one
// that goes away fails the next write. A terminal as the output does not
// become the run's controlling terminal.
FILE *open_output(const char *path, const struct stat &input_status) {
    int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    if (fd < 0) {
        fail_errno("fopen", path, errno);
    }
    struct stat output_status;
    if (fstat(fd, &output_status) != 0) {
        fail_errno("fopen", path, errno);
    }
    refuse_taken_output(path, output_status, input_status);
    // Only a regular file has a length to cut; "w" leaves every other kind
    // as it is.
    if (S_ISREG(output_status.st_mode) && ftruncate(fd, 0) != 0) {
        fail_errno("fopen", path, errno);
    }
    FILE *fout = fdopen(fd, "w");
    if (fout == nullptr) {
        fail_errno("fopen", path, errno);
    }
    return fout;
}
