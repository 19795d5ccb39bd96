#include "platform/fake/memory_clipboard.hpp"

#include <utility>

namespace brimel {

ClipboardResult<std::optional<std::string>> MemoryClipboard::read_text() {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (held_) return clipboard_held();
    return text_;
}

ClipboardResult<std::optional<ClipboardImage>> MemoryClipboard::read_image() {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (held_) return clipboard_held();
    return image_;
}

ClipboardStatus MemoryClipboard::write_text(const std::string& text) { return write(text, std::nullopt); }

ClipboardStatus MemoryClipboard::write_image(const ClipboardImage& image) { return write(std::nullopt, image); }

ClipboardStatus MemoryClipboard::write(std::optional<std::string> text, std::optional<ClipboardImage> image) {
    {
        std::lock_guard lock(mutex_);
        if (held_) return clipboard_held();
        if (write_failure_) return fail(*write_failure_);
        text_ = std::move(text);
        image_ = std::move(image);
        ++writes_;
    }
    changes_.changed();
    return {};
}

void MemoryClipboard::put(std::optional<std::string> text, std::optional<ClipboardImage> image) {
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        image_ = std::move(image);
    }
    changes_.changed();
}

std::optional<uint64_t> MemoryClipboard::change_count() const {
    if (!counts_changes_) return std::nullopt;
    return changes_.count();
}

void MemoryClipboard::on_change(std::function<void()> listener) { changes_.set_listener(std::move(listener)); }

void MemoryClipboard::put_text(std::string text) { put(std::move(text), std::nullopt); }

void MemoryClipboard::put_image(ClipboardImage image) { put(std::nullopt, std::move(image)); }

void MemoryClipboard::clear() { put(std::nullopt, std::nullopt); }

void MemoryClipboard::set_held(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
}

void MemoryClipboard::set_write_failure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    write_failure_ = std::move(error);
}

void MemoryClipboard::set_counts_changes(bool counts) { counts_changes_ = counts; }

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

int MemoryClipboard::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

}  // namespace brimel
