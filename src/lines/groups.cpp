/*
 * Sorts failing lines into groups and prints them as a listing. add_failing_line takes the lines
 * one at a time, in file order, and files each under its cause and mend; print_listing is called
 * after the last one. Both work on the same vector of groups, found through a map of keys, and
 * neither is cleared during the run.
 */
#include "groups.hpp"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "diagnosis.hpp"

namespace {

// A group keeps only its first few line numbers, so that memory stays the
// same however many lines fail.
constexpr int lines_kept = 8;

struct group {
    std::string cause;
    std::string shown; // of its first line
    // A set of bits, 0 when there is no mend; names_of puts it into words.
    unsigned mends;
    std::string reason;
    long long count;
    long long lines[lines_kept];
};

// A long line is shown by its beginning: the entry stays readable, and a
// group keeps no more than this of it.
constexpr size_t shown_most = 200;

std::string beginning_shown(const char *text, size_t size) {
    if (size <= shown_most) {
        return shown(text, size);
    }
    // The $ that marks a line's end is dropped, since the line goes on; its full size in bytes
    // follows instead.
    std::string beginning = shown(text, shown_most);
    beginning.pop_back();
    return beginning + "... (" + std::to_string(size) + " bytes)";
}

std::vector<group> groups;
// Holds positions, not pointers: groups may move its elements as it grows.
std::unordered_map<std::string, size_t> group_of_key;

void print_group(const char *path, const group &g) {
    printf("%s:%lld: %s\n    %s\n", path, g.lines[0], g.cause.c_str(), g.shown.c_str());
    if (g.mends != 0) {
        printf("    mend: %s\n", names_of(g.mends).c_str());
    }
    if (!g.reason.empty()) {
        printf("    needs a person: %s\n", g.reason.c_str());
    }
    if (g.count > 1) {
        printf("    %lld lines alike:", g.count);
        for (long long i = 0; i < g.count && i < lines_kept; ++i) {
            printf(" %lld%s", g.lines[i], i + 1 < g.count ? "," : "");
        }
        printf("%s\n", g.count > lines_kept ? " ..." : "");
    }
}

} // namespace

void add_failing_line(long long lineno, const char *text, size_t size, const mend_result &mend) {
    std::string cause = cause_of(text, size);
    std::string key = cause + '\n' + mend.reason + '\n' + std::to_string(mend.mends);
    auto found = group_of_key.find(key);
    if (found == group_of_key.end()) {
        // The position is taken before push_back, so it is that of the group about to be added: 0
        // for the first.
        found = group_of_key.emplace(key, groups.size()).first;
        groups.push_back({cause, beginning_shown(text, size), mend.mends, mend.reason, 0, {}});
    }
    group &g = groups[found->second];
    // count runs on past the kept numbers: after ten lines it is 10, while lines holds the first
    // eight.
    if (g.count < lines_kept) {
        g.lines[g.count] = lineno;
    }
    ++g.count;
}

bool print_listing(const char *path) {
    long long to_mend = 0;
    long long for_a_person = 0;
    for (bool mendable : {true, false}) {
        for (const group &g : groups) {
            // A group with a reason goes to the lines for a person, even if it has mends as well.
            if (g.reason.empty() == mendable) {
                print_group(path, g);
                (mendable ? to_mend : for_a_person) += g.count;
            }
        }
    }
    if (groups.empty()) {
        return false;
    }
    long long failing = to_mend + for_a_person;
    printf("%s: %lld failing line%s: %lld to mend with --fix, %lld for a person\n", path, failing,
           failing == 1 ? "" : "s", to_mend, for_a_person);
    return true;
}
