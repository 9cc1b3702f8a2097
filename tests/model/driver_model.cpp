/*
 * Works out in memory what a run should give. The flag sets are read from a file, options_of turns
 * a set's flags into options, and model_run takes those with the input bytes. It hands data lines
 * to model_parse_line with a comma as delimiter, and the first failing result ends the run.
 */
#include "driver_model.hpp"

#include <cstring>
#include <fstream>
#include <sstream>

#include "parse_line_model.hpp"
#include "test_constants.hpp"
#include "translation.hpp"

namespace {

std::string message_for(int result, unsigned long long lineno) {
    switch (result) {
    case parse_too_large:
        return too_large_at(lineno);
    case parse_negative:
        return negative_at(lineno);
    default:
        return parse_error_at(lineno);
    }
}

} // namespace

std::vector<flag_set> flag_sets() {
    std::vector<flag_set> sets;
    std::ifstream file(FACTSGEN_FLAG_SETS);
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The name starts the line; a line that starts with a blank gives
        // an empty one, which flag_sets_are_listed refuses.
        flag_set set;
        // Without a blank in the line, find_first_of gives npos: the whole line is the name and no
        // flags follow.
        set.name = line.substr(0, line.find_first_of(" \t"));
        std::istringstream words(line.substr(set.name.size()));
        for (std::string flag; words >> flag;) {
            set.flags.push_back(flag);
        }
        sets.push_back(set);
    }
    return sets;
}

std::string options_of(const std::vector<std::string> &flags, driver_options &options) {
    for (const std::string &flag : flags) {
        if (flag == "--discard-junk") {
            options.discard_junk = true;
        } else {
            return flag;
        }
    }
    return "";
}

expected_run model_run(const std::string &input, const driver_options &options) {
    std::string output;
    unsigned long long lineno = 1;
    for (size_t pos = 0; pos < input.size(); ++lineno) {
        size_t end = input.find('\n', pos);
        std::string line = input.substr(pos, end == std::string::npos ? end : end + 1 - pos);
        pos += line.size();
        const char *text = line.c_str();
        // One byte before the first NUL counts as blank whatever it is: a final "7" without a line
        // feed becomes a line feed in the output.
        bool blank = strlen(text) == 1;
        if (blank || text[0] == '%') {
            if (!options.discard_junk) {
                output += blank ? "\n" : line;
            }
            continue;
        }
        model_result fact = model_parse_line(text, ",");
        if (fact.result != parse_ok) {
            // What earlier lines added to the output is kept.
            return {255, banner, message_for(fact.result, lineno), output};
        }
        output += fact.written;
    }
    return {0, banner + success_message, "", output};
}
