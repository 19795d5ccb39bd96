/*
 * Turns bytes into token-led sequences and back. The encoder walks the input once, looks up each
 * four-byte group in a table of earlier positions, and on a match writes the pending literals with
 * a back-reference; the last sequence has literals only. The decoder replays the sequences into a
 * growing buffer, which it zeroes when it moves or fails.
 */
#include "secrets/snapshot_compression.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <limits>

namespace brimel::secrets {
namespace {

constexpr size_t kMinMatch = 4;
// A position is hashed (and can start a match) only with this many bytes from it to the end.
constexpr size_t kHashableTail = 5;
constexpr size_t kTableSlots = 4096;
// The offset is written in two bytes, so a match can reach back no further than this.
constexpr size_t kMaxOffset = 65535;
constexpr size_t kNoPosition = std::numeric_limits<size_t>::max();

uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Different values may share a slot, so compress compares the four bytes again before it accepts a
// hit.
size_t slot_of(uint32_t x) {
    uint32_t h = x * 0xA4D94A4Fu;
    h ^= (h >> 16) >> (h >> 30);
    return (h * 0xA4D94A4Fu) % kTableSlots;
}

// The extension bytes of a length field: 255 while more follows, then the remainder below 255.
void put_length_extension(std::vector<uint8_t>& out, size_t rest) {
    // A rest of exactly 255 gives 255 and 0: the reader stops only at a byte below 255, so the
    // closing 0 is needed.
    while (rest >= 255) {
        out.push_back(255);
        rest -= 255;
    }
    out.push_back(static_cast<uint8_t>(rest));
}

// Twenty literals and a match of 10 at offset 300 give the token 0xF6, the extension byte 5, the
// literals, then 0x2C 0x01. A match_len of 0 marks the closing sequence, which has no offset.
void put_sequence(std::vector<uint8_t>& out, std::span<const uint8_t> literals, size_t offset, size_t match_len) {
    const size_t lit = literals.size();
    const uint8_t high = lit >= 15 ? 15 : static_cast<uint8_t>(lit);
    uint8_t low = 0;
    if (match_len != 0) low = match_len - kMinMatch >= 15 ? 15 : static_cast<uint8_t>(match_len - kMinMatch);
    out.push_back(static_cast<uint8_t>(high << 4 | low));
    if (lit >= 15) put_length_extension(out, lit - 15);
    out.insert(out.end(), literals.begin(), literals.end());
    if (match_len == 0) return;
    out.push_back(static_cast<uint8_t>(offset & 0xFF));
    out.push_back(static_cast<uint8_t>(offset >> 8));
    if (match_len - kMinMatch >= 15) put_length_extension(out, match_len - kMinMatch - 15);
}

// Room for `extra` more bytes without leaving an unwiped copy of the plaintext behind: the
// buffer grows by moving into a larger one and zeroing the old.
void reserve_wiped(std::vector<uint8_t>& out, size_t extra) {
    const size_t need = out.size() + extra;
    if (need <= out.capacity()) return;
    std::vector<uint8_t> larger;
    larger.reserve(std::max(need, out.capacity() * 2));
    larger.assign(out.begin(), out.end());
    sodium_memzero(out.data(), out.size());
    // `larger` now holds the zeroed buffer and frees it.
    out.swap(larger);
}

// Adds to the length the caller has already set, so the 15 from the token stays counted: 15, then
// bytes 255 and 3, gives 273. False means the input ended inside the field.
bool read_length_extension(std::span<const uint8_t> in, size_t& pos, size_t& length) {
    while (true) {
        if (pos >= in.size()) return false;
        const uint8_t b = in[pos++];
        length += b;
        if (b != 255) return true;
    }
}

}  // namespace

std::vector<uint8_t> compress(std::span<const uint8_t> input) {
    const size_t n = input.size();
    const uint8_t* in = input.data();
    std::vector<uint8_t> out;
    // Worst case: everything literal, plus the run-length bytes and one token.
    out.reserve(n + n / 255 + 16);

    std::array<size_t, kTableSlots> table;
    table.fill(kNoPosition);

    size_t anchor = 0;
    size_t p = 0;
    while (p + kHashableTail <= n) {
        const uint32_t x = read_le32(in + p);
        const size_t slot = slot_of(x);
        const size_t q = table[slot];
        // The sentinel is tested first: `p - q` would wrap to a small number and pass the offset
        // test, and the read at `q` would be out of bounds.
        if (q != kNoPosition && p - q <= kMaxOffset && read_le32(in + q) == x) {
            size_t len = kMinMatch;
            while (p + len < n && in[q + len] == in[p + len]) ++len;
            put_sequence(out, input.subspan(anchor, p - anchor), p - q, len);
            // Positions inside the match are recorded too, so later data can refer back to them.
            for (size_t i = p; i < p + len && n - i >= kHashableTail; ++i) table[slot_of(read_le32(in + i))] = i;
            p += len;
            anchor = p;
        } else {
            table[slot] = p;
            ++p;
        }
    }
    put_sequence(out, input.subspan(anchor), 0, 0);
    return out;
}

Result<std::vector<uint8_t>> decompress(std::span<const uint8_t> input) {
    std::vector<uint8_t> out;
    out.reserve(input.size() * 2 + 16);
    auto failure = [&out](const char* text) {
        sodium_memzero(out.data(), out.size());
        return fail(text);
    };

    size_t pos = 0;
    while (pos < input.size()) {
        const uint8_t token = input[pos++];
        size_t lit = token >> 4;
        if (lit == 15 && !read_length_extension(input, pos, lit)) return failure(kUnexpectedEndText);
        // Compared by subtraction, so a huge `lit` cannot wrap the sum `pos + lit`.
        if (input.size() - pos < lit) return failure(kUnexpectedEndText);
        reserve_wiped(out, lit);
        out.insert(out.end(), input.begin() + pos, input.begin() + pos + lit);
        pos += lit;
        // A stream may end right after literals; the token's low half is then ignored.
        if (pos == input.size()) break;

        if (input.size() - pos < 2) return failure(kUnexpectedEndText);
        const size_t offset = size_t(input[pos]) | size_t(input[pos + 1]) << 8;
        pos += 2;
        size_t match_len = (token & 0x0F) + kMinMatch;
        if ((token & 0x0F) == 15 && !read_length_extension(input, pos, match_len)) {
            return failure(kUnexpectedEndText);
        }
        if (offset == 0 || offset > out.size()) return failure(kInvalidDuplicateText);
        reserve_wiped(out, match_len);
        // Byte by byte: the copy may overlap the bytes it produces.
        size_t from = out.size() - offset;
        // Offset 1 with length 5 repeats the last byte five times. The room reserved above keeps
        // push_back from moving the buffer and leaving an unwiped copy.
        for (size_t i = 0; i < match_len; ++i) out.push_back(out[from + i]);
    }
    return out;
}

}  // namespace brimel::secrets
