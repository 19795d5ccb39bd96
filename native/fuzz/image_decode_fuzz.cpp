// PNG and JPEG bytes decoded to RGBA8, with the decoded-size limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "clipboard/image_codec.hpp"
#include "fuzz_check.hpp"

// Decodes the bytes as an image; a refusal must give a reason, a success must match its own
// dimensions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    auto image = clipboard::decode_image(std::span(data, size));
    if (!image) {
        fuzz::check(!image.error().empty(), "a refused image says why");
        return 0;
    }
    // Widened first to multiply in 64 bits: 65536 x 65536 x 4 would wrap to 0 in 32.
    const uint64_t expected = uint64_t{image->width} * image->height * 4;
    fuzz::check(expected <= clipboard::kDecodedImageLimit, "a decoded image stays within the limit");
    fuzz::check(image->rgba.size() == expected, "the pixels fill width x height x 4 bytes");
    return 0;
}
