/*
 * Turns PNG or JPEG bytes into RGBA8 pixels and RGBA8 pixels into PNG bytes, all in memory.
 * decode_image picks the decoder from the leading bytes; each decoder reads the header first,
 * checks the announced size against the limit, and only then allocates the pixels and decodes into
 * them. Small owner structs release the library state on every return, and a failure comes back as
 * an error text in the Result.
 */
#include "clipboard/image_codec.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace brimel::clipboard {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<uint8_t, 3> kJpegStart = {0xff, 0xd8, 0xff};

template <size_t N>
bool starts_with(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& prefix) {
    // The size test must come first: std::equal reads N bytes of the input, which a shorter or
    // empty one does not have.
    return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Counted in 64 bits: a 40000 by 30000 picture takes 4,800,000,000 bytes, more than 32 bits can
// hold.
uint64_t rgba_size(uint64_t width, uint64_t height) { return width * height * 4; }

// libpng's simplified API keeps its setjmp inside the library; this only makes sure the control
// structure is released on every path, exceptions included.
struct PngImage {
    png_image image;
    PngImage() {
        // The zeroed structure has a null control pointer, so the destructor's png_image_free does
        // nothing when no read or write got under way.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    std::string message() const { return image.message[0] ? std::string(image.message) : "PNG error"; }
};

Result<platform::ClipboardImage> decode_png(std::span<const uint8_t> bytes) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) return fail(png.message());
    // A 16-bit file without colour-space information is taken as sRGB, as other decoders read it,
    // so narrowing keeps the stored values instead of applying a linear-to-sRGB curve.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Set after the header read, which fills in the file's own format; png_image_finish_read
    // converts to the one found here.
    png.image.format = PNG_FORMAT_RGBA;
    const uint64_t size = rgba_size(png.image.width, png.image.height);
    // The limit itself still passes: 11585 by 11585 takes 536,848,900 bytes and is decoded, 11586
    // by 11586 takes 536,941,584 and is refused.
    if (size > kDecodedImageLimit) return fail(kImageMemoryLimitText);
    platform::ClipboardImage out{png.image.width, png.image.height, std::vector<uint8_t>(size)};
    if (!png_image_finish_read(&png.image, nullptr, out.rgba.data(), 0, nullptr)) return fail(png.message());
    return out;
}

struct TurboJpeg {
    tjhandle handle = tjInitDecompress();
    ~TurboJpeg() {
        if (handle) tjDestroy(handle);
    }
    TurboJpeg() = default;
    TurboJpeg(const TurboJpeg&) = delete;
    TurboJpeg& operator=(const TurboJpeg&) = delete;
    std::string message() const { return tjGetErrorStr2(handle); }
};

Result<platform::ClipboardImage> decode_jpeg(std::span<const uint8_t> bytes) {
    TurboJpeg jpeg;
    // Without a handle the error text has to come from the library's global one, hence the null
    // argument.
    if (!jpeg.handle) return fail(tjGetErrorStr2(nullptr));
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(jpeg.handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
        return fail(jpeg.message());
    // Also keeps the casts to unsigned below from turning a negative size into a huge one.
    if (width <= 0 || height <= 0) return fail("JPEG image has no pixels");
    const uint64_t size = rgba_size(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    if (size > kDecodedImageLimit) return fail(kImageMemoryLimitText);
    platform::ClipboardImage out{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 std::vector<uint8_t>(size)};
    // A warning (such as a truncated scan) still leaves a complete picture, as viewers show it.
    if (tjDecompress2(jpeg.handle, bytes.data(), bytes.size(), out.rgba.data(), width, 0, height, TJPF_RGBA, 0) != 0 &&
        tjGetErrorCode(jpeg.handle) != TJERR_WARNING)
        return fail(jpeg.message());
    return out;
}

}  // namespace

Result<platform::ClipboardImage> decode_image(std::span<const uint8_t> bytes) {
    if (starts_with(bytes, kPngSignature)) return decode_png(bytes);
    if (starts_with(bytes, kJpegStart)) return decode_jpeg(bytes);
    return fail(kUnknownImageFormatText);
}

Result<std::vector<uint8_t>> encode_png(const platform::ClipboardImage& image) {
    if (image.width == 0 || image.height == 0) return fail("The image has no pixels");
    // The writer is given no buffer length and reads width * 4 bytes for each row, so a shorter
    // buffer would be read past its end.
    if (image.rgba.size() != rgba_size(image.width, image.height))
        return fail("The pixel buffer does not hold width * height * 4 bytes");
    PngImage png;
    png.image.width = image.width;
    png.image.height = image.height;
    png.image.format = PNG_FORMAT_RGBA;
    // zlib's worst case for the filtered rows plus the chunk overhead (libpng's own bound, in 64 bits).
    const uint64_t raw = (static_cast<uint64_t>(image.width) * 4 + 1) * image.height;
    // Each raw row has one filter byte before its pixels. For a 1 by 1 image raw is 5, deflated 5
    // + 1 + 1 + 11 = 18, and the capacity 1024 + 12 + 18 = 1054.
    const uint64_t deflated = raw + (raw + 7) / 8 + (raw + 63) / 64 + 11;
    png_alloc_size_t capacity = 1024 + 12 * (deflated / 8192 + 1) + deflated;
    std::vector<uint8_t> out(capacity);
    // Goes in as the room available and comes back as the bytes used, to which the vector is then
    // cut.
    png_alloc_size_t written = capacity;
    if (!png_image_write_to_memory(&png.image, out.data(), &written, 0, image.rgba.data(), 0, nullptr))
        return fail(png.message());
    out.resize(written);
    out.shrink_to_fit();
    return out;
}


}  // namespace brimel::clipboard
