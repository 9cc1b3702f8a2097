// A model of the driver: what a whole input file becomes under a command
// line's flags, built on the reference translator of one line. The flag sets
// that the tests run are data, in flag_sets.txt beside it, so that a new
// flag is one line there and one case here.
#ifndef FACTSGEN_DRIVER_MODEL_HPP
#define FACTSGEN_DRIVER_MODEL_HPP

#include <string>
#include <vector>

struct flag_set {
    std::string name;               // names the tests that run it
    std::vector<std::string> flags; // after the two paths
};

// The lines of flag_sets.txt (FACTSGEN_FLAG_SETS), in its order; none when
// it cannot be read.
std::vector<flag_set> flag_sets();

// What the flags switch on in the driver.
struct driver_options {
    bool discard_junk = false;
};

// The options that flags give. Returns the first flag the model does not
// know, or "" when it knows them all.
std::string options_of(const std::vector<std::string> &flags, driver_options &options);

// A run of the tool on two paths and the flags.
struct expected_run {
    int status;
    std::string out;    // standard output
    std::string err;    // standard error
    std::string output; // the output file
};

// What the tool does with this input: lines split where the line reader
// splits them, each classified on its text up to the first NUL, junk copied
// or dropped, data lines translated, the run stopped at the first bad one.
expected_run model_run(const std::string &input, const driver_options &options);

#endif
