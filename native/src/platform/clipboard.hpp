// The system clipboard as the core sees it: text and RGBA images. The real backend runs on the
// desktop's main loop; tests and the headless program use the in-memory one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace brimel {

// Pixels as RGBA, 8 bits per channel, rows top to bottom without gaps (width * height * 4 bytes).
struct ClipboardImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

inline constexpr const char* kClipboardHeldText =
    "The native clipboard is not accessible due to being held by another party.";

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Nothing when the clipboard holds no text (or no image).
    [[nodiscard]] virtual Result<std::optional<std::string>> read_text() = 0;
    [[nodiscard]] virtual Result<std::optional<ClipboardImage>> read_image() = 0;
    // Each write replaces whatever the clipboard held.
    [[nodiscard]] virtual Status write_text(const std::string& text) = 0;
    [[nodiscard]] virtual Status write_image(const ClipboardImage& image) = 0;
};

}  // namespace brimel
