// Micro-benchmarks of get_peano_representation and parse_line.
//
//   build/bench/translation_bench [--benchmark_filter=REGEX]
//
// parse_line writes into a stream on /dev/null, so the figures are the cost of
// checking a line and building its fact, not of the file system.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "parse_line_model.hpp"
#include "translation.hpp"

namespace {

void bm_get_peano_representation(benchmark::State &state) {
    auto n = static_cast<unsigned char>(state.range(0));
    for (auto _ : state) {
        str[0] = '\0';
        get_peano_representation(n);
        benchmark::DoNotOptimize(str);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (3 * n + 1));
}
BENCHMARK(bm_get_peano_representation)->Arg(1)->Arg(3)->Arg(37)->Arg(128)->Arg(255);

// Length of the fact that parse_line writes for line.
size_t fact_size(std::string line) {
    char delim[] = ",";
    model_result written = run_parse_line(line.data(), delim);
    return written.result == parse_ok ? written.written.size() : 0;
}

// The lines of the two bench/run workloads, and the two extremes.
const char *const lines[] = {"3,0,1,2\n", "0,0,0,0\n", "247,224,37,27\n", "255,255,255,255\n",
                             " 7 , 0 , 12 , 9 \r\n"};

void bm_parse_line(benchmark::State &state) {
    std::string line = lines[state.range(0)];
    char delim[] = ",";
    FILE *out = fopen("/dev/null", "w");
    if (out == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    static char buffer[1 << 18];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    for (auto _ : state) {
        if (parse_line(line.data(), delim, out) != parse_ok) {
            state.SkipWithError("the line was refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fact_size(line)));
    state.SetLabel(line.substr(0, line.size() - 1));
    fclose(out);
}
BENCHMARK(bm_parse_line)->DenseRange(0, 4);

} // namespace
