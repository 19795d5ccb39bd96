/*
 * Checks that pixels survive a trip through PNG, that PNG and JPEG bytes decode to RGBA, and that
 * bytes encode to base64. Helpers build real files with libpng and TurboJPEG, and some then patch
 * header bytes in place to announce a different size. A replaced global operator new keeps the
 * largest request made through it; the size limit test resets that mark just before decoding and
 * reads it straight after. Error texts are compared as well, so that an unknown format, an image
 * over the memory limit and a decoder's own failure stay distinct answers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "clipboard/image_codec.hpp"
#include "util/base64.hpp"

// Records the largest single allocation, so a test can show that a refused image allocated nothing
// of its announced size.
namespace {
// Atomic because a request can come from any thread, and constant-initialised, so allocations that
// run before main can already use it.
std::atomic<size_t> g_largest_allocation{0};
}

// Replaces the allocator for the whole test program, so vectors and strings are counted wherever
// they are made. Array new is covered as well, since its default form calls this one.
void* operator new(std::size_t size) {
    size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the current mark, so the loop ends once this size is
    // stored or another thread has stored one at least as large. Relaxed order is enough, as no
    // other data is published through the mark.
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Replaced along with operator new, so that what malloc gave goes back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace brimel::clipboard {
namespace {

using ::testing::Not;
using ::testing::IsEmpty;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A 3x2 picture with opaque, half-transparent and fully transparent pixels (the colour under a
// transparent pixel must survive too).
platform::ClipboardImage transparent_sample() {
    return {3, 2, {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
                   12, 34, 56, 1,    200, 100, 50, 254, 255, 255, 255, 0}};
}

// Bitwise CRC-32 as PNG chunks use it: start from all ones, take each byte lowest bit first, and
// invert the final value.
uint32_t crc32_of(const uint8_t* data, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers highest byte first: 20000 is 0x4e20 and is written as 00 00 4e 20.
void put_be32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

// A real PNG whose IHDR (with a correct CRC) announces another size.
std::vector<uint8_t> png_announcing(uint32_t width, uint32_t height) {
    auto png = encode_png({1, 1, {1, 2, 3, 4}}).value();
    // signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    put_be32(&png[16], width);
    put_be32(&png[20], height);
    // The CRC covers the chunk type and data but not the length: 4 + 13 = 17 bytes from offset 12.
    // It must be computed after both sizes are written, or decoding would fail on the checksum and
    // not on the size.
    put_be32(&png[29], crc32_of(&png[12], 17));
    return png;
}

std::vector<uint8_t> jpeg_of(const std::vector<uint8_t>& rgba, int width, int height, int subsampling) {
    tjhandle handle = tjInitCompress();
    // Starting from null lets TurboJPEG allocate the buffer, which has to go back through tjFree
    // once the bytes are copied out.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, rgba.data(), width, 0, height, TJPF_RGBA, &out, &size, subsampling, 100, 0), 0)
        << tjGetErrorStr2(handle);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// A JPEG whose frame header announces another size.
std::vector<uint8_t> jpeg_announcing(uint16_t width, uint16_t height) {
    auto jpeg = jpeg_of(std::vector<uint8_t>(8 * 8 * 4, 90), 8, 8, TJSAMP_444);
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        // Counted from the marker at i, the length takes i + 2 and i + 3 and the precision i + 4,
        // so the height starts at i + 5 and the width at i + 7. The loop bound keeps these writes
        // inside the buffer.
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {  // SOF0: length, precision, height, width
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no SOF0 marker";
    return jpeg;
}

std::vector<uint8_t> png_with_format(uint32_t format, uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& pixels) {
    png_image image;
    // Zeroing leaves the opaque pointer null, which libpng requires of a fresh png_image.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // The first pass only works out the size; the second writes into a buffer of that size and
    // stores the count really used, to which the vector is then cut.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) << image.message;
    std::vector<uint8_t> png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) << image.message;
    png.resize(size);
    return png;
}

TEST(ImageCodec, PngRoundTripKeepsEveryPixelAndTransparency) {
    const auto sample = transparent_sample();
    auto png = encode_png(sample);
    ASSERT_TRUE(png) << png.error();
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GT(png->size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));

    auto decoded = decode_image(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    // Exact equality rules out a detour through premultiplied colour: the sample's 12 at alpha 1
    // would round to 0 and could not come back.
    EXPECT_EQ(decoded->rgba, sample.rgba);
}

TEST(ImageCodec, PngWithoutAlphaOrColourBecomesOpaqueRgba) {
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> pixels;  // 2x1
        std::vector<uint8_t> rgba;
    };
    // Grey is copied to all three colours, so 200 becomes 200, 200, 200 with alpha 255 added,
    // while an alpha present in the file is kept, even 0.
    const std::vector<Case> cases = {
        {"gray", PNG_FORMAT_GRAY, {0, 200}, {0, 0, 0, 255, 200, 200, 200, 255}},
        {"gray+alpha", PNG_FORMAT_GA, {70, 0, 140, 77}, {70, 70, 70, 0, 140, 140, 140, 77}},
        {"rgb", PNG_FORMAT_RGB, {1, 2, 3, 250, 251, 252}, {1, 2, 3, 255, 250, 251, 252, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image(png_with_format(c.format, 2, 1, c.pixels));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, 2u);
        EXPECT_EQ(decoded->height, 1u);
        EXPECT_EQ(decoded->rgba, c.rgba);
    }
}

TEST(ImageCodec, JpegDecodesToOpaqueRgba) {
    // Left half red, right half blue; and a grey ramp compressed as a one-channel JPEG.
    const int w = 32, h = 16;
    std::vector<uint8_t> colour(w * h * 4), grey(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* c = &colour[(y * w + x) * 4];
            c[0] = x < w / 2 ? 230 : 10;
            c[1] = 20;
            c[2] = x < w / 2 ? 10 : 230;
            c[3] = 255;
            uint8_t* g = &grey[(y * w + x) * 4];
            g[0] = g[1] = g[2] = 128;
            g[3] = 255;
        }
    struct Case {
        const char* name;
        const std::vector<uint8_t>& source;
        int subsampling;
    };
    for (const Case& c : {Case{"colour", colour, TJSAMP_444}, Case{"grey", grey, TJSAMP_GRAY}}) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image(jpeg_of(c.source, w, h, c.subsampling));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, uint32_t(w));
        EXPECT_EQ(decoded->height, uint32_t(h));
        // Stops here on a wrong size, as the loops below index both buffers by the same offsets.
        ASSERT_EQ(decoded->rgba.size(), c.source.size());
        // Takes every fourth pixel inside a 2 pixel border. The colours meet at x = 16 and columns
        // 13 to 18 are skipped, which drops the samples at 14 and 18; the others may be off by 6,
        // since JPEG is lossy.
        for (int y = 2; y < h - 2; y += 4)
            for (int x = 2; x < w - 2; x += 4)
                if (x < w / 2 - 3 || x > w / 2 + 2)  // away from the colour edge
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(decoded->rgba[(y * w + x) * 4 + k], c.source[(y * w + x) * 4 + k], 6)
                            << x << "," << y << " channel " << k;
        for (size_t i = 3; i < decoded->rgba.size(); i += 4) ASSERT_EQ(decoded->rgba[i], 255);
    }
}

TEST(ImageCodec, UnknownBytesHaveNoFormat) {
    // Explicit lengths keep the embedded zero bytes. The last three cases are beginnings of PNG
    // and JPEG files that are too short to be recognised, such as 7 of the 8 signature bytes.
    for (const std::string bytes : {std::string(), std::string("hello, world"), std::string("GIF89a\x01\x00\x01\x00", 10),
                                    std::string("BM\x3a\x00\x00\x00", 6), std::string("\x89PNG", 4),
                                    std::string("\xff\xd8", 2), std::string("\x89PNG\r\n\x1a", 7)}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        auto decoded = decode_image(bytes_of(bytes));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), kUnknownImageFormatText);
    }
}

TEST(ImageCodec, DecoderFailuresAnswerTheDecodersText) {
    auto png = encode_png(transparent_sample()).value();
    auto bad_crc = png;
    // Changes only the first CRC byte, so the header fields themselves stay valid.
    bad_crc[29] ^= 0xff;
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 of the chunk
    // before it.
    const std::vector<uint8_t> truncated(png.begin(), png.end() - 20);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // A null error leaves the exact wording open; such a case must still give a text that is
    // neither empty nor one of the codec's two fixed answers.
    const std::vector<Case> cases = {
        {"png header with a wrong CRC", bad_crc, "IHDR: CRC error"},
        {"png cut inside its data", truncated, nullptr},
        {"png signature then garbage", bytes_of(std::string("\x89PNG\r\n\x1a\n", 8) + "garbage garbage garbage"), nullptr},
        {"jpeg start then garbage", bytes_of(std::string("\xff\xd8\xff", 3) + "garbage garbage garbage"), nullptr},
        {"png of width 0", png_announcing(0, 1), "Invalid IHDR data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image(c.bytes);
        ASSERT_FALSE(decoded);
        if (c.error) EXPECT_EQ(decoded.error(), c.error);
        EXPECT_THAT(decoded.error(), Not(IsEmpty()));
        EXPECT_NE(decoded.error(), kUnknownImageFormatText);
        EXPECT_NE(decoded.error(), kImageMemoryLimitText);
    }
}

TEST(ImageCodec, HeadersOverTheLimitFailBeforeAnyPixelBufferIsAllocated) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // 20000 x 20000 x 4 = 1.6 GB; 16384 x 8193 x 4 is the first row past 512 MiB.
    const std::vector<Case> cases = {
        {"png 20000x20000", png_announcing(20000, 20000)},
        {"png 16384x8193", png_announcing(16384, 8193)},
        {"jpeg 20000x20000", jpeg_announcing(20000, 20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset after the cases are built, since building them allocates too, and read back before
        // the assertions can allocate.
        g_largest_allocation = 0;
        auto decoded = decode_image(c.bytes);
        const size_t largest = g_largest_allocation;
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), kImageMemoryLimitText);
        EXPECT_LT(largest, size_t{1} << 20);
    }
}

TEST(ImageCodec, EncodePngRefusesPixelBuffersThatDoNotFitTheSize) {
    // A 2x2 image needs exactly 16 bytes, so 15 and 17 are both refused. The empty images have a
    // buffer that matches their size of 0 and are refused all the same.
    for (const platform::ClipboardImage& image :
         {platform::ClipboardImage{0, 0, {}}, platform::ClipboardImage{0, 3, {}},
          platform::ClipboardImage{2, 2, std::vector<uint8_t>(15)},
          platform::ClipboardImage{2, 2, std::vector<uint8_t>(17)}}) {
        SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height) + " with " +
                     std::to_string(image.rgba.size()) + " bytes");
        EXPECT_FALSE(encode_png(image));
    }
}

TEST(Base64, StandardAlphabetWithPadding) {
    // The bytes fb ff bf split into the 6-bit values 62, 63, 62, 63, which reach the last two
    // characters of the alphabet.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},  {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(base64_encode(bytes_of(plain)), encoded) << plain;
    // No line breaks, however long.
    EXPECT_EQ(base64_encode(std::vector<uint8_t>(3000, 0x41)).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace brimel::clipboard
