// The desktop's clipboard (the X11 CLIPBOARD selection) through GTK. Every GTK call runs on the
// GTK main loop; a caller on another thread waits there for the answer, within a bound.
#pragma once

#include <chrono>
#include <stop_token>

#include "platform/clipboard.hpp"

namespace brimel {

class GtkClipboard : public Clipboard {
public:
    // A stop request (the program's shut-down, when the main loop has ended) and the bound both
    // end a wait that the main loop would never answer.
    explicit GtkClipboard(std::stop_token stop, std::chrono::milliseconds bound = std::chrono::seconds(10));

    // Reads are answered asynchronously by the main loop, so they cannot be made from its own
    // thread (that would need a nested main loop); there they answer an error.
    [[nodiscard]] ClipboardResult<std::optional<std::string>> read_text() override;
    [[nodiscard]] ClipboardResult<std::optional<ClipboardImage>> read_image() override;
    [[nodiscard]] ClipboardStatus write_text(const std::string& text) override;
    [[nodiscard]] ClipboardStatus write_image(const ClipboardImage& image) override;

private:
    std::stop_token stop_;
    std::chrono::milliseconds bound_;
};

}  // namespace brimel
