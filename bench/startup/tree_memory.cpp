// Memory of a set of processes, measured two ways:
//
//   tree_memory [--pss-only] PID...
//
// - proportional set size: the sum of each process's Pss (smaps_rollup), where
//   a page shared with N processes counts 1/N. It moves when unrelated
//   programs happen to map the same libraries.
// - distinct physical pages: every page frame mapped by any of the processes,
//   counted once (from /proc/PID/pagemap). A library page counts in full
//   whoever else maps it, and a page shared between the processes of the tree
//   counts once; the figure depends on the tree alone. Reading page frame
//   numbers needs CAP_SYS_ADMIN; without it the count is reported as -1.
//
// Prints one JSON object on standard output. Processes that end while they
// are measured are skipped.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t page_present = 1ULL << 63;
constexpr std::uint64_t frame_mask = (1ULL << 55) - 1;

struct totals {
    long pss_kib = 0;
    long rss_kib = 0;
    int processes = 0;
};

// Sums the "Pss:" and "Rss:" lines of one process's smaps_rollup.
bool add_rollup(const std::string& pid, totals& sum) {
    std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
    if (!rollup) return false;
    std::string line;
    bool seen = false;
    while (std::getline(rollup, line)) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "Pss: %ld kB", &kib) == 1) {
            sum.pss_kib += kib;
            seen = true;
        } else if (std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) {
            sum.rss_kib += kib;
        }
    }
    return seen;
}

struct range {
    std::uint64_t start;
    std::uint64_t end;
};

// The mappings that hold any resident page: reserved but untouched address
// space (engines reserve many gigabytes) is skipped without reading it.
std::vector<range> resident_ranges(const std::string& pid) {
    std::ifstream smaps("/proc/" + pid + "/smaps");
    std::vector<range> ranges;
    std::string line;
    range current{0, 0};
    while (std::getline(smaps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        long kib = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
            current = {start, end};
        } else if (std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1 && kib > 0) {
            ranges.push_back(current);
        }
    }
    return ranges;
}

// Appends the frame numbers of the process's resident pages. Returns false
// when the kernel hides frame numbers from this process.
bool add_frames(const std::string& pid, std::vector<std::uint64_t>& frames) {
    const int pagemap = open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return true;
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(1 << 16);
    bool visible = true;
    for (const auto& mapping : resident_ranges(pid)) {
        for (std::uint64_t address = mapping.start; address < mapping.end;) {
            const std::uint64_t count = std::min<std::uint64_t>(entries.size(), (mapping.end - address) / page);
            const auto bytes = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                     static_cast<off_t>(address / page * sizeof(std::uint64_t)));
            if (bytes <= 0) break;
            const auto read = static_cast<std::uint64_t>(bytes) / sizeof(std::uint64_t);
            for (std::uint64_t i = 0; i < read; ++i) {
                if (!(entries[i] & page_present)) continue;
                const std::uint64_t frame = entries[i] & frame_mask;
                if (frame == 0) visible = false;
                else frames.push_back(frame);
            }
            address += read * page;
        }
    }
    close(pagemap);
    return visible;
}

}  // namespace

int main(int argc, char** argv) {
    bool pss_only = false;
    std::vector<std::string> pids;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pss-only") pss_only = true;
        else pids.push_back(argument);
    }
    if (pids.empty()) {
        std::fprintf(stderr, "usage: tree_memory [--pss-only] PID...\n");
        return 2;
    }

    totals sum;
    std::vector<std::uint64_t> frames;
    bool frames_visible = true;
    for (const auto& pid : pids) {
        if (!add_rollup(pid, sum)) continue;
        ++sum.processes;
        if (!pss_only) frames_visible = add_frames(pid, frames) && frames_visible;
    }
    long distinct = -1;
    if (!pss_only && frames_visible) {
        std::sort(frames.begin(), frames.end());
        distinct = static_cast<long>(std::unique(frames.begin(), frames.end()) - frames.begin());
    }
    std::printf("{\"processes\": %d, \"pss_kib\": %ld, \"rss_kib\": %ld, \"distinct_pages\": %ld, \"page_kib\": %ld}\n",
                sum.processes, sum.pss_kib, sum.rss_kib, distinct, sysconf(_SC_PAGESIZE) / 1024);
    return 0;
}
