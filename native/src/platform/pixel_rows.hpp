// Pixel rows as desktop image objects hold them (RGB or RGBA, rows a stride apart) turned into the
// clipboard's packed RGBA, and the checks an RGBA image must pass before it becomes one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clipboard.hpp"
#include "util/result.hpp"

namespace brimel::platform {

// `channels` is 3 (RGB, made opaque) or 4 (RGBA), 8 bits each; row y starts at y * stride. The
// last row may end right after its own pixels, so `available` needs to reach only that far.
Result<ClipboardImage> pack_rgba_rows(const uint8_t* pixels, size_t available, int width, int height, int stride,
                                      int channels);

// An image that a desktop image object can hold: at least one pixel, a row stride that fits an
// int, and exactly width * height * 4 bytes.
Status check_rgba_image(const ClipboardImage& image);

}  // namespace brimel::platform
