/*
 * Copies padded RGB or RGBA rows into a packed RGBA image once size, stride and buffer length have
 * passed, and checks in the other direction that an RGBA image has the shape its dimensions claim.
 */
#include "platform/pixel_rows.hpp"

#include <climits>
#include <cstring>
#include <string>

namespace brimel::platform {

Result<ClipboardImage> pack_rgba_rows(const uint8_t* pixels, size_t available, int width, int height, int stride,
                                      int channels) {
    if (width <= 0 || height <= 0) return fail("the image has no pixels");
    // The copy loop treats whatever is not 4 as 3, so other counts must end here.
    if (channels != 3 && channels != 4) return fail("unsupported pixel layout: " + std::to_string(channels) + " channels");
    const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    if (stride < 0 || static_cast<size_t>(stride) < row_bytes) return fail("the image rows overlap");
    // The last row counts without padding: 2 x 2 RGB pixels at stride 8 need 8 + 6 = 14 bytes, not
    // 16.
    const size_t needed = static_cast<size_t>(height - 1) * static_cast<size_t>(stride) + row_bytes;
    if (pixels == nullptr || available < needed) return fail("the image data is shorter than its size");

    ClipboardImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    uint8_t* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        if (channels == 4) {
            // Only the pixels are copied; the next row starts from the stride again, so padding
            // never reaches the output.
            std::memcpy(out, row, row_bytes);
            out += row_bytes;
            continue;
        }
        for (int x = 0; x < width; ++x, row += 3, out += 4) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
            out[3] = 0xFF;
        }
    }
    return image;
}

Status check_rgba_image(const ClipboardImage& image) {
    if (image.width == 0 || image.height == 0) return fail("the image has no pixels");
    if (image.width > INT_MAX / 4 || image.height > INT_MAX) return fail("the image is too large for the clipboard");
    // The bounds above keep this 64-bit product below 2^62, so it cannot wrap.
    const uint64_t expected = uint64_t{image.width} * uint64_t{image.height} * 4;
    if (image.rgba.size() != expected)
        return fail("the image holds " + std::to_string(image.rgba.size()) + " bytes instead of " +
                    std::to_string(expected));
    return {};
}

}  // namespace brimel::platform
