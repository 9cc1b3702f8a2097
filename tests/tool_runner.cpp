#include "tool_runner.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// The child writes through a duplicate of this descriptor and so moves the shared file offset;
// without the rewind, reading would start at the end. Closes f, which also deletes a tmpfile.
std::string drain(FILE *f) {
    std::string text;
    rewind(f);
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
    }
    fclose(f);
    return text;
}

// An unnamed file for a stream of the run, in TMPDIR where it is set:
// tmpfile() takes /tmp whatever TMPDIR says, and a test may run where only
// its own folder can be written.
FILE *capture_file() {
    const char *dir = getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/run.XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd < 0) {
        return nullptr;
    }
    unlink(path.c_str());
    FILE *f = fdopen(fd, "w+");
    if (f == nullptr) {
        close(fd);
    }
    return f;
}

void split_words(const std::string &text, std::vector<std::string> &words) {
    std::istringstream split(text);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
}

// A signal ignored by whatever started the suite stays ignored across exec;
// the binary must be seen as it starts from a shell.
bool reset_signals() {
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE would fail with EFBIG instead of killing the
    // process, and the status would differ.
    for (int signal_number : {SIGPIPE, SIGXFSZ}) {
        if (signal(signal_number, SIG_DFL) == SIG_ERR) {
            return false;
        }
    }
    return true;
}

bool set_limits(const std::vector<resource_limit> &limits) {
    for (const resource_limit &limit : limits) {
        // Soft and hard limit are the same, so an unprivileged binary cannot raise its limit
        // again.
        struct rlimit value = {limit.value, limit.value};
        if (setrlimit(limit.resource, &value) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool under_emulator() {
    return FACTSGEN_EMULATOR[0] != '\0';
}

std::string address_limit_unbound() {
    if (FACTSGEN_SANITIZED) {
        return "a sanitizer build needs more address space than the limit leaves";
    }
    if (getenv("FACTSGEN_WRAPPER") != nullptr) {
        return "a wrapper such as valgrind needs more address space than the limit leaves";
    }
    if (under_emulator()) {
        return std::string("skipped under the emulator ") + FACTSGEN_EMULATOR +
               ": an address-space limit does not bind the program it runs";
    }
    return "";
}

const std::string &tool_binary() {
    // The environment is read once, at the first call; later changes to FACTSGEN_BINARY have no
    // effect. A value that is set but empty counts as unset.
    static const std::string path = [] {
        const char *chosen = getenv("FACTSGEN_BINARY");
        return std::string(chosen != nullptr && chosen[0] != '\0' ? chosen : FACTSGEN_BINARY);
    }();
    return path;
}

tool_result run_tool(const std::vector<std::string> &argv,
                     const std::vector<resource_limit> &limits,
                     const std::vector<std::string> &launcher) {
    return run_program(tool_binary(), argv, limits, launcher);
}

tool_result run_program(const std::string &binary, const std::vector<std::string> &argv,
                        const std::vector<resource_limit> &limits,
                        const std::vector<std::string> &launcher) {
    // FACTSGEN_WRAPPER, such as a valgrind command line, runs before the
    // binary, and the emulator of a cross build between the two. Neither can
    // hand on a program name of its own, so argument vectors that do not
    // start with the binary's path run unwrapped: natively only.
    const bool own_name = argv.empty() || argv[0] != binary;
    if (own_name && under_emulator()) {
        ADD_FAILURE() << "a program name of its own cannot pass through the emulator "
                      << FACTSGEN_EMULATOR << ": skip this case with SKIP_UNDER_EMULATOR";
        return {-1, "", ""};
    }
    FILE *out = capture_file();
    FILE *err = capture_file();
    if (out == nullptr || err == nullptr) {
        ADD_FAILURE() << "no file for the run's output in TMPDIR or /tmp";
        return {-1, "", ""};
    }
    std::vector<std::string> words = launcher;
    const char *wrapper = getenv("FACTSGEN_WRAPPER");
    if (!own_name) {
        split_words(wrapper != nullptr ? wrapper : "", words);
        split_words(FACTSGEN_EMULATOR, words);
    }
    std::vector<char *> args;
    for (std::string &w : words) {
        args.push_back(w.data());
    }
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    char *no_env[] = {nullptr};

    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0 ||
            !reset_signals() || !set_limits(limits)) {
            _exit(127);
        }
        if (words.empty()) {
            execve(binary.c_str(), args.data(), no_env);
        } else {
            execvpe(args[0], args.data(), no_env);
        }
        _exit(127);
    }
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
        ADD_FAILURE() << "could not run " << binary;
    }
    int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
    return {status, drain(out), drain(err)};
}

tool_result run_factsgen(const std::vector<std::string> &args) {
    std::vector<std::string> argv{tool_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool(argv);
}
