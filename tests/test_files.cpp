/*
 * Makes scratch folders and moves whole files as raw bytes, reporting trouble through ADD_FAILURE,
 * which records a failure without stopping the caller.
 */
#include "test_files.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

temp_dir::temp_dir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "factsgen-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << pattern << ": " << std::strerror(errno);
    }
    root = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root, ignored);
}

std::string temp_dir::path(const std::string &name) const {
    return root + "/" + name;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << path << " does not exist or cannot be read";
        return "";
    }
    std::ostringstream text;
    // An empty file sets failbit on text, yet str() still returns "".
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    // Closing flushes the buffer, so the check below also sees late write errors.
    out.close();
    if (!out) {
        ADD_FAILURE() << "write_file: " << path << ": " << std::strerror(errno);
    }
}
