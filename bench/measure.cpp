// Runs one command and reports how long it took and how much memory it held.
//
//   measure [-i input] [-o output] command [args...]
//
// Prints "<wall seconds> <peak resident KB>" on standard output once the
// command has ended, and exits 0 only when the command exited 0. The
// command's standard input and output can be redirected to files, so that
// the shell's own start-up stays out of the figures.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void die(const char *what) {
    perror(what);
    exit(2);
}

void redirect(const char *path, int flags, int target) {
    int fd = open(path, flags, 0644);
    if (fd < 0 || dup2(fd, target) < 0) {
        die(path);
    }
    close(fd);
}

double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv) {
    const char *input = nullptr;
    const char *output = nullptr;
    int first = 1;
    for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
        if (strcmp(argv[first], "-i") == 0) {
            input = argv[first + 1];
        } else if (strcmp(argv[first], "-o") == 0) {
            output = argv[first + 1];
        } else {
            break;
        }
    }
    if (first >= argc) {
        fputs("Usage: measure [-i input] [-o output] command [args...]\n", stderr);
        return 2;
    }

    double start = now();
    pid_t child = fork();
    if (child < 0) {
        die("fork");
    }
    if (child == 0) {
        if (input != nullptr) {
            redirect(input, O_RDONLY, STDIN_FILENO);
        }
        if (output != nullptr) {
            redirect(output, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
        }
        execvp(argv[first], argv + first);
        perror(argv[first]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        die("wait4");
    }
    double elapsed = now() - start;
    if (printf("%.6f %ld\n", elapsed, usage.ru_maxrss) < 0 || fflush(stdout) != 0) {
        die("measure");
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
