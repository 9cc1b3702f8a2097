// Which output factsgen refuses to write: the input itself, under any name,
// and the file or block device that standard output or standard error goes
// to. A refusal ends the run before the output is emptied.
#ifndef FACTSGEN_OUTPUT_IDENTITY_HPP
#define FACTSGEN_OUTPUT_IDENTITY_HPP

#include <sys/stat.h>

#include <cstdio>

// A FIFO named as both input and output, refused before either is opened.
void refuse_same_fifo(const char *input_path, const char *output_path);

// The output opened for writing, emptied only once it is known to be none of
// the files above; input_status is the open input's.
FILE *open_output(const char *path, const struct stat &input_status);

// The driver's end of a run that failed, for the refusals too: a message
// "operation: path: reason" on standard error and exit status 255.
[[noreturn]] void fail(const char *operation, const char *path, const char *reason);
[[noreturn]] void fail_errno(const char *operation, const char *path, int error);

#endif
