// An in-memory clipboard with faults on demand (held by another program, an owner that never
// answers, a failing write). It counts its changes, unless told to behave as a platform that cannot.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clipboard.hpp"
#include "platform/clipboard_changes.hpp"

namespace brimel::platform {

class MemoryClipboard : public Clipboard {
public:
    ClipboardResult<std::optional<std::string>> read_text() override;
    ClipboardResult<std::optional<ClipboardImage>> read_image() override;
    ClipboardResult<std::optional<ClipboardText>> read_marked_text() override;
    ClipboardStatus write_text(const std::string& text) override;
    ClipboardStatus write_image(const ClipboardImage& image) override;
    [[nodiscard]] std::optional<uint64_t> change_count() const override;
    void on_change(std::function<void()> listener) override;

    // Another program copies something.
    void put_text(std::string text);
    // A password manager copies a password, marked as one.
    void put_marked_secret(std::string text);
    void put_image(ClipboardImage image);
    void clear();
    // While held, every call fails as when another program keeps the clipboard open.
    void set_held(bool held);
    // Another program takes the clipboard and never answers for it: reads wait until the next
    // change, or fail once `bound` has passed, as the desktop's clipboard does.
    void hold_silently(std::chrono::milliseconds bound);
    void set_write_failure(std::optional<std::string> error);
    // Without counting, change_count() answers nothing; changes still reach the listener.
    void set_counts_changes(bool counts);

    std::optional<std::string> text() const;
    std::optional<ClipboardImage> image() const;
    int writes() const;
    int reads() const;  // of both kinds, failed ones included

private:
    ClipboardStatus write(std::optional<std::string> text, std::optional<ClipboardImage> image);
    void put(std::optional<std::string> text, std::optional<ClipboardImage> image, bool marked_secret = false);
    ClipboardError wait_on_silent_owner(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    std::optional<ClipboardImage> image_;
    bool text_marked_secret_ = false;
    bool held_ = false;
    std::optional<std::chrono::milliseconds> silent_bound_;  // while a silent owner has the clipboard
    std::condition_variable_any silent_wait_;  // never notified: only a change or the bound ends it
    std::optional<std::string> write_failure_;
    int writes_ = 0;
    int reads_ = 0;
    std::atomic<bool> counts_changes_{true};
    ClipboardChanges changes_;
};

}  // namespace brimel::platform
