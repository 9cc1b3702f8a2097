#include "rewrite.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "fail.hpp"

namespace {

// The signals that end a run from outside; each removes the new file first.
constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};

char target[PATH_MAX];
char folder[PATH_MAX];
char new_path[PATH_MAX + 32];
// Set only while new_path names a file of ours that has not taken the
// target's place; read by the signal handler.
volatile sig_atomic_t new_file_made = 0;

// Only async-signal-safe calls: the file goes, then the signal, now with
// its default action, ends the process as its sender meant.
void on_ending_signal(int signal_number) {
    if (new_file_made) {
        unlink(new_path);
    }
    raise(signal_number);
}

// A signal the run was started with ignored (nohup) stays ignored.
void catch_ending_signals() {
    for (int signal_number : ending_signals) {
        struct sigaction old_action;
        if (sigaction(signal_number, nullptr, &old_action) == 0 &&
            old_action.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal_number, &action, nullptr);
    }
}

// The ending signals held back while the new file is made, renamed or
// removed, so that new_file_made always says whether it is there.
void hold_signals(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ending_signals) {
        sigaddset(&set, signal_number);
    }
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// The target's folder, where the new file is made: no room is needed
// anywhere else, and the rename cannot cross file systems.
void find_folder() {
    strcpy(folder, target);
    char *slash = strrchr(folder, '/');
    if (slash == folder) {
        slash[1] = '\0';
    } else {
        *slash = '\0';
    }
}

// The mode and, where the process may set them, the owner and group of the
// old file; failing that, its group alone, as a member of it may.
void take_attributes(int fd, const char *path, const struct stat &status) {
    if (fchown(fd, status.st_uid, status.st_gid) != 0) {
        if (fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0) {
            // The new file stays the process's own, as the system allows.
        }
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    if (fchmod(fd, status.st_mode & 07777) != 0) {
        fail_errno("chmod", path, errno);
    }
}

} // namespace

FILE *open_for_rewrite(const char *path, struct stat *status) {
    if (realpath(path, target) == nullptr) {
        fail_errno("open", path, errno);
    }
    int fd = open(target, O_RDONLY);
    if (fd < 0) {
        fail_errno("open", path, errno);
    }
    if (fstat(fd, status) != 0) {
        fail_errno("open", path, errno);
    }
    if (S_ISDIR(status->st_mode)) {
        fail_errno("open", path, EISDIR);
    }
    if (!S_ISREG(status->st_mode)) {
        fail("open", path, "not a regular file, which a mend would replace");
    }
    // A rename gives the path a new file: other names of the old one would
    // keep the old text.
    if (status->st_nlink > 1) {
        fail("open", path, "other hard links name the same file, and a mend would split them");
    }
    // Root may write any file: the mode bits tell that it is meant to stay.
    if (access(target, W_OK) != 0) {
        fail_errno("open", path, errno);
    }
    if ((status->st_mode & 0222) == 0) {
        fail("open", path, "the file is read-only");
    }
    FILE *in = fdopen(fd, "r");
    if (in == nullptr) {
        fail_errno("open", path, errno);
    }
    return in;
}

FILE *start_new_file() {
    find_folder();
    strcpy(new_path, folder);
    strcat(new_path, "/.factsgen-lines.XXXXXX");
    catch_ending_signals();
    hold_signals(true);
    int fd = mkstemp(new_path);
    int error = errno;
    new_file_made = fd >= 0;
    hold_signals(false);
    if (fd < 0) {
        fail_errno("create", folder, error);
    }
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
        fail_errno("create", folder, errno);
    }
    return out;
}

void commit_new_file(FILE *out, const char *path, const struct stat &status) {
    if (fflush(out) != 0 || ferror(out)) {
        fail_errno("write", path, errno);
    }
    take_attributes(fileno(out), path, status);
    if (fsync(fileno(out)) != 0) {
        fail_errno("fsync", path, errno);
    }
    if (fclose(out) != 0) {
        fail_errno("write", path, errno);
    }
    hold_signals(true);
    if (rename(new_path, target) != 0) {
        int error = errno;
        hold_signals(false);
        fail_errno("rename", path, error);
    }
    new_file_made = 0;
    hold_signals(false);
    // The rename itself reaches the disk with the folder.
    int fd = open(folder, O_RDONLY);
    if (fd < 0 || (fsync(fd) != 0 && errno != EINVAL)) {
        fail_errno("fsync", folder, errno);
    }
    close(fd);
}

void discard_new_file() {
    hold_signals(true);
    if (new_file_made) {
        unlink(new_path);
        new_file_made = 0;
    }
    hold_signals(false);
}
