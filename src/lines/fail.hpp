// How factsgen-lines stops on a failure: one message, status 2.
#ifndef FACTSGEN_LINES_FAIL_HPP
#define FACTSGEN_LINES_FAIL_HPP

constexpr int failure_status = 2;

// "factsgen-lines: <operation>: <path>: <reason>" on standard error; the
// new file, if one is being written, goes first.
[[noreturn]] void fail(const char *operation, const char *path, const char *reason);

// The same with the system's text for error (EIO where it is 0).
[[noreturn]] void fail_errno(const char *operation, const char *path, int error);

#endif
