/*
 * Holds one clipboard's content in memory: a write or a put replaces text and image together under
 * the mutex, then reports the change through changes_. A read counts itself, then checks the held
 * fault, then a silent owner, and returns content only when neither applies. A read that meets a
 * silent owner sleeps until a change stops its token or the bound runs out.
 */
#include "platform/fake/memory_clipboard.hpp"

#include <stop_token>
#include <string>
#include <utility>

namespace brimel::platform {

ClipboardResult<std::optional<std::string>> MemoryClipboard::read_text() {
    std::unique_lock lock(mutex_);
    ++reads_;
    if (held_) return clipboard_held();
    if (silent_bound_) return std::unexpected(wait_on_silent_owner(lock));
    return text_;
}

ClipboardResult<std::optional<ClipboardImage>> MemoryClipboard::read_image() {
    std::unique_lock lock(mutex_);
    ++reads_;
    if (held_) return clipboard_held();
    if (silent_bound_) return std::unexpected(wait_on_silent_owner(lock));
    return image_;
}

ClipboardResult<std::optional<ClipboardText>> MemoryClipboard::read_marked_text() {
    // Through read_text, so that a test's clipboard built on this one sees every read there.
    auto text = TRY(read_text());
    if (!text) return std::nullopt;
    // read_text has released the mutex by now, so a put may slip in before this lock. If "a" was
    // read and a marked "b" follows, the texts differ and "a" is returned unmarked.
    std::lock_guard lock(mutex_);
    // The mark belongs to the copy read, not to one made since.
    const bool marked = text_marked_secret_ && text_ == *text;
    return ClipboardText{std::move(*text), marked};
}

// The caller must hold mutex_ through lock. The wait gives it up while sleeping, which lets put or
// write in, and has it again on return.
ClipboardError MemoryClipboard::wait_on_silent_owner(std::unique_lock<std::mutex>& lock) {
    // Taken under the lock: a change made after the read began takes the lock first, then stops it.
    const std::stop_token owner_changed = changes_.next_change();
    // Copied because a put or write during the wait resets silent_bound_, while the error text
    // below still needs the number.
    const std::chrono::milliseconds bound = *silent_bound_;
    // With a predicate that stays false, wait_for returns false for a stop and for a timeout
    // alike, so the token is asked afterwards which one it was.
    silent_wait_.wait_for(lock, owner_changed, bound, [] { return false; });
    if (owner_changed.stop_requested()) return ClipboardError(ClipboardFault::owner_changed, kOwnerChangedText);
    return ClipboardError(kOwnerSilentText + std::to_string(bound.count()) + " ms");
}

ClipboardStatus MemoryClipboard::write_text(const std::string& text) { return write(text, std::nullopt); }

ClipboardStatus MemoryClipboard::write_image(const ClipboardImage& image) { return write(std::nullopt, image); }

ClipboardStatus MemoryClipboard::write(std::optional<std::string> text, std::optional<ClipboardImage> image) {
    {
        std::lock_guard lock(mutex_);
        // Both refusals come before the first assignment: a failed write keeps the old content and
        // mark, is not counted and reports no change.
        if (held_) return clipboard_held();
        if (write_failure_) return fail(*write_failure_);
        text_ = std::move(text);
        image_ = std::move(image);
        text_marked_secret_ = false;
        silent_bound_.reset();
        ++writes_;
    }
    // Reported once the block has released mutex_, which is not recursive: a listener run from
    // inside this call could otherwise not read the clipboard.
    changes_.changed();
    return {};
}

// Plays a copy by another program, so it passes over held_ and write_failure_ and leaves writes_
// alone.
void MemoryClipboard::put(std::optional<std::string> text, std::optional<ClipboardImage> image, bool marked_secret) {
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        image_ = std::move(image);
        text_marked_secret_ = marked_secret;
        silent_bound_.reset();
    }
    changes_.changed();
}

std::optional<uint64_t> MemoryClipboard::change_count() const {
    if (!counts_changes_) return std::nullopt;
    return changes_.count();
}

void MemoryClipboard::on_change(std::function<void()> listener) { changes_.set_listener(std::move(listener)); }

void MemoryClipboard::put_text(std::string text) { put(std::move(text), std::nullopt); }

void MemoryClipboard::put_marked_secret(std::string text) { put(std::move(text), std::nullopt, true); }

void MemoryClipboard::put_image(ClipboardImage image) { put(std::nullopt, std::move(image)); }

void MemoryClipboard::clear() { put(std::nullopt, std::nullopt); }

void MemoryClipboard::set_held(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
}

void MemoryClipboard::hold_silently(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        text_.reset();
        image_.reset();
        text_marked_secret_ = false;
        silent_bound_ = bound;
    }
    // Taking the clipboard is a change too: reads still waiting on an earlier silent owner end
    // with owner_changed.
    changes_.changed();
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

}  // namespace brimel::platform
