#include "platform/fake/memory_clipboard.hpp"

namespace brimel {

ClipboardResult<std::optional<std::string>> MemoryClipboard::read_text() {
    std::lock_guard lock(mutex_);
    if (held_) return clipboard_held();
    return text_;
}

ClipboardResult<std::optional<ClipboardImage>> MemoryClipboard::read_image() {
    std::lock_guard lock(mutex_);
    if (held_) return clipboard_held();
    return image_;
}

ClipboardStatus MemoryClipboard::write_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (held_) return clipboard_held();
    if (write_failure_) return fail(*write_failure_);
    text_ = text;
    image_.reset();
    ++writes_;
    return {};
}

ClipboardStatus MemoryClipboard::write_image(const ClipboardImage& image) {
    std::lock_guard lock(mutex_);
    if (held_) return clipboard_held();
    if (write_failure_) return fail(*write_failure_);
    image_ = image;
    text_.reset();
    ++writes_;
    return {};
}

void MemoryClipboard::put_text(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    image_.reset();
}

void MemoryClipboard::put_image(ClipboardImage image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    text_.reset();
}

void MemoryClipboard::clear() {
    std::lock_guard lock(mutex_);
    text_.reset();
    image_.reset();
}

void MemoryClipboard::set_held(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
}

void MemoryClipboard::set_write_failure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    write_failure_ = std::move(error);
}

std::optional<std::string> MemoryClipboard::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::optional<ClipboardImage> MemoryClipboard::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

int MemoryClipboard::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

}  // namespace brimel
