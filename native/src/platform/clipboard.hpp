// The system clipboard as the core sees it: text and RGBA images. The real backend runs on the
// desktop's main loop; tests and the headless program use the in-memory one.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace brimel::platform {

// Pixels as RGBA, 8 bits per channel, rows top to bottom without gaps (width * height * 4 bytes).
struct ClipboardImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// A copied text and what its owner says of it: password managers mark the passwords they copy.
struct ClipboardText {
    std::string text;
    bool marked_secret = false;
};

inline constexpr const char* kClipboardHeldText =
    "The native clipboard is not accessible due to being held by another party.";
// A read that waited on the program owning the clipboard: it never answered within the bound
// (followed by "N ms"), or another program took the clipboard first.
inline constexpr const char* kOwnerSilentText = "the clipboard owner did not answer within ";
inline constexpr const char* kOwnerChangedText = "the clipboard owner changed before answering";
// What every call of the headless core's clipboard answers.
inline constexpr const char* kNoClipboardText = "no clipboard: the program runs without a display";

// Callers try a held clipboard again and give up on any other failure, so the two are told apart
// by kind rather than by text. A read cut short by a new owner is no fault of the clipboard: the
// next read gets the new copy.
enum class ClipboardFault { held, owner_changed, other };

struct ClipboardError {
    ClipboardFault fault = ClipboardFault::other;
    std::string text;

    ClipboardError(std::string failure) : text(std::move(failure)) {}  // NOLINT: any text is an "other"
    ClipboardError(ClipboardFault kind, std::string failure) : fault(kind), text(std::move(failure)) {}
    // Passed on as a plain error text.
    operator std::string() const { return text; }  // NOLINT
};

template <class T>
using ClipboardResult = Result<T, ClipboardError>;
using ClipboardStatus = Result<void, ClipboardError>;

inline std::unexpected<ClipboardError> clipboard_held() {
    return std::unexpected(ClipboardError(ClipboardFault::held, kClipboardHeldText));
}

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Nothing when the clipboard holds no text (or no image).
    virtual ClipboardResult<std::optional<std::string>> read_text() = 0;
    virtual ClipboardResult<std::optional<ClipboardImage>> read_image() = 0;
    // The text with its owner's mark; a platform that carries no marks gives the text unmarked.
    virtual ClipboardResult<std::optional<ClipboardText>> read_marked_text() {
        auto text = TRY(read_text());
        if (!text) return std::nullopt;
        return ClipboardText{std::move(*text)};
    }
    // Each write replaces whatever the clipboard held.
    virtual ClipboardStatus write_text(const std::string& text) = 0;
    virtual ClipboardStatus write_image(const ClipboardImage& image) = 0;

    // Grows with every change of what the clipboard holds (a new owner, the program's own writes
    // included), so that a reader can skip reading what it has read already. Nothing when the
    // platform cannot tell: then any read may find something new.
    [[nodiscard]] virtual std::optional<uint64_t> change_count() const { return std::nullopt; }
    // `listener` runs after each change counted, on any thread (the real clipboard's on the
    // desktop's main loop), so it must be quick; it replaces the one set before.
    virtual void on_change(std::function<void()> listener) { (void)listener; }
};

// The headless program: no clipboard to read or write.
class NoClipboard : public Clipboard {
public:
    ClipboardResult<std::optional<std::string>> read_text() override { return std::unexpected(ClipboardError(kNoClipboardText)); }
    ClipboardResult<std::optional<ClipboardImage>> read_image() override {
        return std::unexpected(ClipboardError(kNoClipboardText));
    }
    ClipboardStatus write_text(const std::string&) override { return std::unexpected(ClipboardError(kNoClipboardText)); }
    ClipboardStatus write_image(const ClipboardImage&) override { return std::unexpected(ClipboardError(kNoClipboardText)); }
};

}  // namespace brimel::platform
