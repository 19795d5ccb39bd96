#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "secrets/snapshot_compression.hpp"

namespace brimel::secrets {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// k, 0xA0, k + 1, 0xA0, …: no 4 bytes occur twice, so nothing matches.
Bytes unrepeated(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = i % 2 ? 0xA0 : static_cast<uint8_t>(i / 2);
    return b;
}

TEST(Compress, WritesTheGreedyEncodersExactBytes) {
    struct Case {
        const char* what;
        Bytes input;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"empty input", {}, {0x00}},
        {"four literals, a match of 4 at offset 4, one literal", text("abcdabcdX"),
         {0x40, 'a', 'b', 'c', 'd', 0x04, 0x00, 0x10, 'X'}},
        {"no position with 5 bytes to the end finds a match", text("abcdabcd"), cat({{0x80}, text("abcdabcd")})},
        // One literal, then offset 1 repeats it to the very end (29 bytes: 15 + 10 in the extension);
        // nothing is left, so the final sequence is the lone token.
        {"a match that runs to the end", Bytes(30, 'a'), {0x1F, 'a', 0x01, 0x00, 0x0A, 0x00}},
        {"a literal run of exactly 15 takes an extension byte of 0", text("abcdefghijklmno"),
         cat({{0xF0, 0x00}, text("abcdefghijklmno")})},
        {"a literal run of 15 + 255 takes the extension bytes 255, 0",
         unrepeated(270), cat({{0xF0, 0xFF, 0x00}, unrepeated(270)})},
        // After the match at 8 (length 8) the positions 8..15 are entered, so "EFGH" at 16 finds
        // position 12 (offset 4); with only the first 8 positions in the table it would be offset 12.
        {"positions inside a match are entered in the table", text("ABCDEFGHABCDEFGHEFGHxyzw!"),
         cat({{0x84}, text("ABCDEFGH"), {0x08, 0x00}, {0x00, 0x04, 0x00}, {0x50}, text("xyzw!")})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compress(c.input), c.expected) << c.what;
        auto back = decompress(c.expected);
        ASSERT_TRUE(back) << c.what << ": " << back.error();
        EXPECT_EQ(*back, c.input) << c.what;
    }
}

TEST(Decompress, ReadsSequencesAndRefusesDamagedInput) {
    struct Case {
        const char* what;
        Bytes input;
        Result<Bytes> expected;
    };
    const std::vector<Case> cases = {
        {"the single byte 0x00", {0x00}, Bytes{}},
        {"nothing at all", {}, Bytes{}},
        {"ends right after a run of literals", {0x20, 'h', 'i'}, text("hi")},
        {"ends right after a match", {0x10, 'a', 0x01, 0x00}, text("aaaaa")},
        {"an overlapping match with an extended length", {0x1F, 'a', 0x01, 0x00, 0x0A}, Bytes(30, 'a')},
        {"a match reaching back to the first byte", {0x30, 'a', 'b', 'c', 0x03, 0x00, 0x00}, text("abcabca")},
        {"an extended literal run", cat({{0xF0, 0x01}, Bytes(16, 'z')}), Bytes(16, 'z')},
        {"match_offset 0", {0x10, 'a', 0x00, 0x00}, fail(kInvalidDuplicateText)},
        {"match_offset before the start of the output", {0x10, 'a', 0x02, 0x00}, fail(kInvalidDuplicateText)},
        {"match_offset with no output yet", {0x00, 0x01, 0x00}, fail(kInvalidDuplicateText)},
        {"a token announcing 3 literals with 2 bytes left", {0x30, 'a', 'b'}, fail(kUnexpectedEndText)},
        {"a single byte after the literals", {0x10, 'a', 0x01}, fail(kUnexpectedEndText)},
        {"ends inside literal_length", {0xF0}, fail(kUnexpectedEndText)},
        {"ends inside a continued literal_length", {0xF0, 0xFF}, fail(kUnexpectedEndText)},
        {"ends inside match_length", {0x1F, 'a', 0x01, 0x00}, fail(kUnexpectedEndText)},
        {"ends inside a continued match_length", {0x1F, 'a', 0x01, 0x00, 0xFF}, fail(kUnexpectedEndText)},
        {"a second sequence cut inside its literals", {0x10, 'a', 0x01, 0x00, 0x20, 'b'}, fail(kUnexpectedEndText)},
    };
    for (const auto& c : cases) EXPECT_EQ(decompress(c.input), c.expected) << c.what;
}

// Inputs of many sizes and kinds: every output of the encoder reads back to its input.
TEST(Compress, EveryOutputDecompressesToItsInput) {
    std::mt19937 rng(20240519);
    auto random_bytes = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        return b;
    };
    auto runs = [&](size_t n) {
        Bytes b;
        while (b.size() < n) b.insert(b.end(), std::min<size_t>(n - b.size(), 1 + rng() % 600), uint8_t(rng() % 3));
        return b;
    };
    auto repeats = [&](size_t n, size_t period) {
        const Bytes block = random_bytes(period);
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = block[i % period];
        return b;
    };
    auto mixed = [&](size_t n) {  // texts with near repeats and random noise
        Bytes b;
        const std::vector<std::string> words = {"brimel.", "claude_api_key", "secret", " ", "\n", "abcd", "abcde"};
        while (b.size() < n) {
            if (rng() % 5 == 0) {
                b.push_back(static_cast<uint8_t>(rng()));
            } else {
                const auto& w = words[rng() % words.size()];
                b.insert(b.end(), w.begin(), w.end());
            }
        }
        b.resize(n);
        return b;
    };

    const std::vector<size_t> sizes = {0, 1, 3, 4, 5, 6, 8, 9, 15, 16, 19, 20, 255, 256, 270, 271, 4095, 4096,
                                       65535, 65536, 65537, 70000, 200000, 1 << 20};
    for (size_t n : sizes) {
        const std::vector<std::pair<std::string, Bytes>> inputs = {
            {"zeros", Bytes(n, 0)},
            {"random", random_bytes(n)},
            {"runs", runs(n)},
            {"period 1", repeats(n, 1)},
            {"period 7", repeats(n, 7)},
            {"period 300", repeats(n, 300)},
            {"period 65535", repeats(n, 65535)},
            {"period 70000 (beyond the window)", repeats(n, 70000)},
            {"mixed text", mixed(n)},
        };
        for (const auto& [kind, input] : inputs) {
            const Bytes packed = compress(input);
            auto back = decompress(packed);
            ASSERT_TRUE(back) << kind << " of " << n << ": " << back.error();
            ASSERT_EQ(*back, input) << kind << " of " << n;
            // Random data does not grow by more than the run-length bytes and one token.
            EXPECT_LE(packed.size(), n + n / 255 + 2) << kind << " of " << n;
        }
    }
    // Repetitive input really is compressed (the encoder finds its matches).
    EXPECT_LT(compress(repeats(200000, 300)).size(), 2000u);
    EXPECT_LT(compress(Bytes(1 << 20, 0)).size(), 5000u);
}

}  // namespace
}  // namespace brimel::secrets
