// The desktop's clipboard (the X11 CLIPBOARD selection) through GTK. Every GTK call runs on the
// GTK main loop; a caller on another thread waits there for the answer, within a bound. Changes
// are counted from the X server's notices of a new selection owner, where it sends them (XFixes).
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include "platform/clipboard.hpp"

namespace brimel::platform {

class GtkClipboard : public Clipboard {
public:
    // A stop request (the program's shut-down, when the main loop has ended) and the bound both
    // end a wait that the main loop would never answer.
    explicit GtkClipboard(std::stop_token stop, std::chrono::milliseconds bound = std::chrono::seconds(10));
    ~GtkClipboard() override;
    GtkClipboard(const GtkClipboard&) = delete;
    GtkClipboard& operator=(const GtkClipboard&) = delete;

    // Reads are answered asynchronously by the main loop, so they cannot be made from its own
    // thread (that would need a nested main loop); there they answer an error. A read that the
    // clipboard's owner leaves unanswered (a hung program) fails at the bound with "the clipboard
    // owner did not answer within N ms", or as soon as another program takes the clipboard with
    // "the clipboard owner changed before answering" (where the display tells new owners).
    ClipboardResult<std::optional<std::string>> read_text() override;
    ClipboardResult<std::optional<ClipboardImage>> read_image() override;
    // A text is read from the raw bytes of one target that the owner lists (its bytes kept as
    // they are, see clipboard_text_targets), and marked secret when the owner offers
    // x-kde-passwordManagerHint with "secret", as password managers do; the read waits within the
    // same bound for all its requests, made one after the other.
    ClipboardResult<std::optional<ClipboardText>> read_marked_text() override;
    ClipboardStatus write_text(const std::string& text) override;
    ClipboardStatus write_image(const ClipboardImage& image) override;
    // Nothing until the main loop has started listening for new owners, and for good on a
    // display without the notices.
    [[nodiscard]] std::optional<uint64_t> change_count() const override;
    void on_change(std::function<void()> listener) override;

private:
    struct OwnerChanges;

    ClipboardResult<std::optional<ClipboardText>> read_offered_text(bool with_hint);

    std::stop_token stop_;
    std::chrono::milliseconds bound_;
    std::shared_ptr<OwnerChanges> owner_changes_;
};

}  // namespace brimel::platform
