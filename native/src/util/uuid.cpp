/*
 * Makes version 4 UUIDs from the kernel's random bytes and checks texts for that same lower-case
 * form.
 */
#include "util/uuid.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace brimel {

namespace {

void fill_random(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
        // received.
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) throw std::runtime_error("getrandom failed");  // the kernel's source never fails in practice
        got += static_cast<size_t>(r);
    }
}

}  // namespace

std::string new_uuid_v4() {
    std::array<uint8_t, 16> b{};
    fill_random(b.data(), b.size());
    // The high four bits become the version, 4 (0xAB turns into 0x4B); in b[8] the top two become
    // the variant, binary 10 (0xFF turns into 0xBF).
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 0x0f]);
    }
    return out;
}

bool is_uuid_v4(const std::string& t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Characters 14 and 19 are the first digits of b[6] and b[8]; the variant bits leave 8, 9, a
    // or b.
    return t[14] == '4' && (t[19] == '8' || t[19] == '9' || t[19] == 'a' || t[19] == 'b');
}

}  // namespace brimel
