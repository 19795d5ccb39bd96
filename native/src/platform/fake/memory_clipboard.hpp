// An in-memory clipboard with faults on demand (held by another program, a failing write).
#pragma once

#include <mutex>

#include "platform/clipboard.hpp"

namespace brimel {

class MemoryClipboard : public Clipboard {
public:
    [[nodiscard]] ClipboardResult<std::optional<std::string>> read_text() override;
    [[nodiscard]] ClipboardResult<std::optional<ClipboardImage>> read_image() override;
    [[nodiscard]] ClipboardStatus write_text(const std::string& text) override;
    [[nodiscard]] ClipboardStatus write_image(const ClipboardImage& image) override;

    // Another program copies something.
    void put_text(std::string text);
    void put_image(ClipboardImage image);
    void clear();
    // While held, every call fails as when another program keeps the clipboard open.
    void set_held(bool held);
    void set_write_failure(std::optional<std::string> error);

    std::optional<std::string> text() const;
    std::optional<ClipboardImage> image() const;
    int writes() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    std::optional<ClipboardImage> image_;
    bool held_ = false;
    std::optional<std::string> write_failure_;
    int writes_ = 0;
};

}  // namespace brimel
