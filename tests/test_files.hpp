// Files for the tests: a temporary folder of their own, and a file's bytes
// read and written whole, every failure a test failure.
#ifndef FACTSGEN_TEST_FILES_HPP
#define FACTSGEN_TEST_FILES_HPP

#include <string>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string path(const std::string &name) const;
    std::string root;
};

// The contents of a file; a file that does not exist, or cannot be read, is a
// test failure, and so is a file that cannot be written whole.
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &contents);

#endif
