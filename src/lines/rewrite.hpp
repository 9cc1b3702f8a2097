// The safe rewrite of a file: the mended text is written to a new file
// beside it, which takes the file's place only once it is whole.
#ifndef FACTSGEN_LINES_REWRITE_HPP
#define FACTSGEN_LINES_REWRITE_HPP

#include <sys/stat.h>

#include <cstdio>

// The file a path names, opened to be read and checked for a rewrite: a
// symlink is followed to its target, which must be a regular file that is
// writable and has no other hard links. Fails with a message otherwise.
FILE *open_for_rewrite(const char *path, struct stat *status);

// Makes the new file beside the target and returns its stream. From here
// until commit_new_file or discard_new_file, HUP, INT, QUIT, PIPE and TERM
// remove it before they end the process.
FILE *start_new_file();

// Gives the new file the old one's mode and, where the process may, its
// owner and group; syncs it and renames it over the target.
void commit_new_file(FILE *out, const char *path, const struct stat &status);

// Removes the new file, if there is one. Safe to call at any time.
void discard_new_file();

#endif
