/*
 * Ends a failed run: the new file is discarded before the message and the exit, whichever of the
 * two forms is called.
 */
#include "fail.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rewrite.hpp"

void fail(const char *operation, const char *path, const char *reason) {
    discard_new_file();
    fprintf(stderr, "factsgen-lines: %s: %s: %s\n", operation, path, reason);
    exit(failure_status);
}

void fail_errno(const char *operation, const char *path, int error) {
    fail(operation, path, strerror(error != 0 ? error : EIO));
}
