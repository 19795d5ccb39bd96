// The bytes of the entry being read, counted against the read limits while they are inflated, so
// that a small archive that inflates to gigabytes stops at the first chunk past a limit.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "bundle/zip_archive.hpp"

namespace brimel::bundle {

class InflatedBytes {
public:
    explicit InflatedBytes(ZipReadLimits limits) : limits_(limits) {}

    Status append(std::string_view chunk) {
        if (chunk.size() > limits_.entry_bytes - entry_.size())
            return fail("ZIP invalide: une entree depasse " + size_text(limits_.entry_bytes) + " une fois decompressee");
        if (chunk.size() > limits_.total_bytes - total_)
            return fail("ZIP invalide: le contenu depasse " + size_text(limits_.total_bytes) + " une fois decompresse");
        entry_.append(chunk);
        total_ += chunk.size();
        return {};
    }

    // The entry read so far; the next one starts empty, while the total goes on.
    std::string take() { return std::exchange(entry_, {}); }

private:
    static std::string size_text(size_t bytes) {
        constexpr size_t kMib = size_t{1} << 20;
        return bytes % kMib == 0 ? std::to_string(bytes / kMib) + " Mio" : std::to_string(bytes) + " octets";
    }

    ZipReadLimits limits_;
    std::string entry_;
    size_t total_ = 0;
};

}  // namespace brimel::bundle
