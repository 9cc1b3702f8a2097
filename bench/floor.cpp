// The least that factsgen's way of working costs: the same streams, getline
// for every input line and one fwrite for every output line, with nothing to
// check and nothing to build, because the finished facts base is already in
// memory.
//
//   bench_floor <facts_base> <input_file> <output_file>
//
// Loads facts_base, which must hold one line for every line of input_file,
// then copies its lines to output_file one per input line read. Prints the
// seconds from opening the input to closing the output on standard output:
// loading the facts base is not part of the floor.
#include <stdio_ext.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The buffer sizes and locking that factsgen gives its streams.
constexpr size_t output_buffer_size = 1 << 17;
char output_buffer[output_buffer_size];
constexpr size_t input_buffer_size = 1 << 16;
char input_buffer[input_buffer_size];

[[noreturn]] void die(const char *what) {
    perror(what);
    exit(2);
}

double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The whole file, and where each of its lines starts; the last entry is its
// end.
std::vector<char> load(const char *path, std::vector<size_t> *starts) {
    FILE *f = fopen(path, "r");
    if (f == nullptr) {
        die(path);
    }
    std::vector<char> text;
    char chunk[1 << 16];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.insert(text.end(), chunk, chunk + n);
    }
    if (ferror(f) || fclose(f) != 0) {
        die(path);
    }
    starts->push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts->push_back(i + 1);
        }
    }
    return text;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fputs("Usage: bench_floor <facts_base> <input_file> <output_file>\n", stderr);
        return 2;
    }
    std::vector<size_t> starts;
    std::vector<char> facts = load(argv[1], &starts);
    size_t lines = starts.size() - 1;

    double start = now();
    FILE *fin = fopen(argv[2], "r");
    FILE *fout = fopen(argv[3], "w+");
    if (fin == nullptr || fout == nullptr) {
        die("fopen");
    }
    setvbuf(fin, input_buffer, _IOFBF, input_buffer_size);
    __fsetlocking(fin, FSETLOCKING_BYCALLER);
    setvbuf(fout, output_buffer, _IOFBF, output_buffer_size);

    char *line = nullptr;
    size_t len = 0;
    size_t done = 0;
    while (getline(&line, &len, fin) != -1) {
        if (done == lines) {
            fputs("bench_floor: the input has more lines than the facts base\n", stderr);
            return 2;
        }
        size_t size = starts[done + 1] - starts[done];
        if (fwrite_unlocked(facts.data() + starts[done], 1, size, fout) != size) {
            die(argv[3]);
        }
        ++done;
    }
    if (!feof(fin) || fclose(fout) != 0) {
        die("bench_floor");
    }
    double elapsed = now() - start;
    fclose(fin);
    free(line);
    if (printf("%.6f\n", elapsed) < 0 || fflush(stdout) != 0) {
        die("bench_floor");
    }
    return 0;
}
