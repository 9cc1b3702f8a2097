// libFuzzer target: parse_line against the reference model on every input.
#include <cstdio>
#include <cstdlib>

#include "parse_line_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string problem = check_parse_line(data, size);
    if (!problem.empty()) {
        fputs(problem.c_str(), stderr);
        abort();
    }
    return 0;
}
