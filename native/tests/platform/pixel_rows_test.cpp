/*
 * Checks how pixel rows with gaps are packed into tight RGBA, and which finished images are
 * accepted. laid_out builds the numbered input, pack_rgba_rows turns it into an image or an error,
 * and the tables give the expected outcome for each layout. The last test hands images straight to
 * check_rgba_image, without packing them first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_rows.hpp"

namespace brimel::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Rows of `width` pixels of `channels` bytes each, numbered so that every byte is unique, laid out
// `stride` bytes apart with 0xEE in the gaps; the last row ends right after its pixels.
Bytes laid_out(int width, int height, int stride, int channels) {
    // The last row has no gap after it, so 2x2 pixels of 4 bytes with a stride of 12 take 12 + 8 =
    // 20 bytes, not 24. A packer that read a full stride for the last row would run past the end.
    Bytes bytes(static_cast<size_t>((height - 1) * stride + width * channels), 0xEE);
    // An eight-bit counter repeats after 256 bytes; the largest case here has 18 pixel bytes.
    uint8_t next = 1;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * channels; ++i) bytes[static_cast<size_t>(y * stride + i)] = next++;
    return bytes;
}

TEST(PackRgbaRows, DropsRowGapsAndMakesRgbOpaque) {
    struct Case {
        std::string name;
        int width, height, stride, channels;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"rgba without gaps", 2, 2, 8, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"rgba with gaps", 2, 2, 12, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"rgb padded to four bytes", 3, 2, 12, 3,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}},
        {"one rgb pixel", 1, 1, 4, 3, {1, 2, 3, 255}},
    };
    for (const auto& c : cases) {
        const Bytes pixels = laid_out(c.width, c.height, c.stride, c.channels);
        auto image = pack_rgba_rows(pixels.data(), pixels.size(), c.width, c.height, c.stride, c.channels);
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        EXPECT_EQ(image->width, static_cast<uint32_t>(c.width)) << c.name;
        EXPECT_EQ(image->height, static_cast<uint32_t>(c.height)) << c.name;
        EXPECT_EQ(image->rgba, c.expected) << c.name;
    }
}

TEST(PackRgbaRows, RefusesLayoutsItCannotReadSafely) {
    const Bytes pixels = laid_out(2, 2, 8, 4);
    struct Case {
        std::string name;
        size_t available;
        int width, height, stride, channels;
    };
    // The buffer holds 16 bytes. Stride 7 would need just 7 + 8 = 15 of them, so the overlap
    // itself has to be refused, not the size. Two channels would need 8 + 4 = 12 and fit as well.
    const std::vector<Case> cases = {
        {"one byte short of the last row", pixels.size() - 1, 2, 2, 8, 4},
        {"rows that overlap", pixels.size(), 2, 2, 7, 4},
        {"two channels", pixels.size(), 2, 2, 8, 2},
        {"no width", pixels.size(), 0, 2, 8, 4},
        {"negative height", pixels.size(), 2, -1, 8, 4},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(pack_rgba_rows(pixels.data(), c.available, c.width, c.height, c.stride, c.channels)) << c.name;
    EXPECT_FALSE(pack_rgba_rows(nullptr, 0, 1, 1, 4, 4));
}

TEST(CheckRgbaImage, AcceptsOnlyWholePixelBuffersOfAPlaceableSize) {
    struct Case {
        std::string name;
        ClipboardImage image;
        bool ok;
    };
    // 2 x 3 pixels of 4 bytes make 24. A width or height of zero agrees with an empty buffer,
    // since 0 * 3 * 4 = 0, so comparing sizes alone would accept it. INT_MAX / 4 + 1 pixels make a
    // row of 2^31 bytes, one more than an int holds.
    const std::vector<Case> cases = {
        {"2x3", {2, 3, Bytes(24)}, true},
        {"one byte short", {2, 3, Bytes(23)}, false},
        {"one byte over", {2, 3, Bytes(25)}, false},
        {"no width", {0, 3, Bytes()}, false},
        {"no height", {2, 0, Bytes()}, false},
        {"a row stride beyond int", {uint32_t{INT_MAX} / 4 + 1, 1, Bytes()}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(check_rgba_image(c.image)), c.ok) << c.name;
}

}  // namespace
}  // namespace brimel::platform
