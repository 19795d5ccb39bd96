// Image bytes in and out of the core: PNG and JPEG decoded to RGBA8 (for putting an image clip
// back on the clipboard), RGBA8 encoded as PNG (the image files of captured images), and the
// Base64 text the page and the text extraction receive.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clipboard.hpp"
#include "util/result.hpp"

namespace brimel::clipboard {

// The most decoded pixel data a decode may produce (512 MiB of RGBA8). It is checked against the
// size the header announces, before any pixel buffer is allocated.
inline constexpr uint64_t kDecodedImageLimit = 536'870'912;

inline constexpr const char* kUnknownImageFormatText = "The image format could not be determined";
inline constexpr const char* kImageMemoryLimitText = "Memory limit exceeded";

// Decodes PNG or JPEG bytes, the format recognised from the first bytes, to RGBA with 8 bits per
// channel. Unknown bytes answer kUnknownImageFormatText, an image over the limit
// kImageMemoryLimitText, and any other failure the decoder's own error text.
Result<platform::ClipboardImage> decode_image(std::span<const uint8_t> bytes);

// Encodes an RGBA8 image as PNG. Fails when the size is zero or the pixel buffer does not hold
// exactly width * height * 4 bytes.
Result<std::vector<uint8_t>> encode_png(const platform::ClipboardImage& image);

}  // namespace brimel::clipboard
