// Looks for a text in the process's own writable memory (heap, stacks, data), as an attacker with a
// memory dump would. The text is held masked, and the pages are read into a mapping of their own
// that the scan skips, so the scanner never counts a copy of its own making.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <string_view>
#include <vector>

namespace brimel::test {

class MaskedText {
public:
    static constexpr uint8_t kMask = 0xa5;
    void push_back(char c) { masked_.push_back(static_cast<uint8_t>(c) ^ kMask); }
    size_t size() const { return masked_.size(); }
    bool matches(const uint8_t* at) const {
        for (size_t i = 0; i < masked_.size(); ++i)
            if ((at[i] ^ kMask) != masked_[i]) return false;
        return true;
    }

private:
    std::vector<uint8_t> masked_;
};

// How many times `text` occurs in the readable and writable mappings of this process.
inline size_t count_in_writable_memory(const MaskedText& text) {
    constexpr size_t kChunk = size_t(1) << 20;
    const size_t overlap = text.size() - 1;
    void* mapped = ::mmap(nullptr, kChunk + overlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return SIZE_MAX;
    auto* buffer = static_cast<uint8_t*>(mapped);
    const uintptr_t own_start = reinterpret_cast<uintptr_t>(mapped), own_end = own_start + kChunk + overlap;

    // The list of mappings is read whole before scanning, so the scan does not change it midway.
    std::vector<std::pair<uintptr_t, uintptr_t>> regions;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long start = 0, end = 0;
            char perms[5] = {};
            if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) != 3) continue;
            if (perms[0] != 'r' || perms[1] != 'w') continue;
            // Neighbouring mappings may have been merged with the scanner's own.
            if (own_start > start && own_start < end) regions.emplace_back(start, own_start);
            if (own_end > start && own_end < end) regions.emplace_back(own_end, end);
            if (own_end <= start || own_start >= end) regions.emplace_back(start, end);
        }
        std::fclose(maps);
    }
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    size_t found = 0;
    for (auto [start, end] : regions) {
        for (uintptr_t at = start; at < end; at += kChunk) {
            const size_t want = std::min<uintptr_t>(kChunk + overlap, end - at);
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(text.size())) continue;
            // A match starting in the overlap is counted with the next chunk.
            const size_t last = std::min<size_t>(static_cast<size_t>(got) - text.size(), kChunk - 1);
            for (size_t i = 0; i <= last; ++i)
                if (text.matches(buffer + i)) {
                    std::fprintf(stderr, "[memory scan] found at %#lx\n", (unsigned long)(at + i));
                    ++found;
                }
        }
    }
    if (mem >= 0) ::close(mem);
    ::munmap(mapped, kChunk + overlap);
    return found;
}

}  // namespace brimel::test
