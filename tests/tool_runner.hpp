// Runs the built factsgen binary in a child process and collects what it did.
#ifndef FACTSGEN_TOOL_RUNNER_HPP
#define FACTSGEN_TOOL_RUNNER_HPP

#include <string>
#include <vector>

struct tool_result {
    int status; // exit status; 1000 + the signal number when killed by one
    std::string out;
    std::string err;
};

// The binary under test: FACTSGEN_BINARY from the environment where it is set
// (the mutation stage points it at each mutant), else the one built along.
const std::string &tool_binary();

// A limit set with setrlimit in the child before the binary starts.
struct resource_limit {
    int resource; // RLIMIT_FSIZE, RLIMIT_AS, ...
    unsigned long long value;
};

// Runs the binary with exactly this argument vector; an empty one starts it
// with no arguments at all, not even a program name. Runs under the given
// limits, with every signal's action the default one.
// When FACTSGEN_WRAPPER is set (words split at blanks, e.g. a valgrind
// command), a vector that starts with the binary's path runs under it. In a
// cross build such a vector runs under the emulator (FACTSGEN_EMULATOR), and
// any other is a failure: the emulator cannot hand it on. A launcher (such as
// strace and its options) starts all of that, with the vector's words last.
tool_result run_tool(const std::vector<std::string> &argv,
                     const std::vector<resource_limit> &limits = {},
                     const std::vector<std::string> &launcher = {});

// The same with another built program in the binary's place.
tool_result run_program(const std::string &binary, const std::vector<std::string> &argv,
                        const std::vector<resource_limit> &limits = {},
                        const std::vector<std::string> &launcher = {});

// Runs the binary with its own path as program name, followed by args.
tool_result run_factsgen(const std::vector<std::string> &args);

// Whether the binary was built for another machine and runs under an
// emulator (CMAKE_CROSSCOMPILING_EMULATOR of the build).
bool under_emulator();

// Skips the test, saying why, when the binary runs under an emulator: for a
// case the emulator cannot pass through as it is, such as a fault injected
// from outside that would hit the emulator's own system calls. Use it first
// in the test body:
//   SKIP_UNDER_EMULATOR("strace would count the emulator's own reads");
#define SKIP_UNDER_EMULATOR(reason)                                                                \
    if (!under_emulator()) {                                                                       \
    } else                                                                                         \
        GTEST_SKIP() << "skipped under the emulator " << FACTSGEN_EMULATOR << ": " << (reason)

// Why a limit on the address space would not bind the program alone, or ""
// where it does: a sanitizer build or a wrapper needs more than the limit
// leaves, and qemu-user keeps the test's own limit from the kernel, and could
// not start under one set from outside. Use it first in the test body:
//   if (std::string why = address_limit_unbound(); !why.empty()) {
//       GTEST_SKIP() << why;
//   }
std::string address_limit_unbound();

#endif
