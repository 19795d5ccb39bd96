// A copy the watcher has read, on its way into the history: its row made ready (the type, the
// secret's lifetime, an image's PNG file), its insert, and once stored its announcement and the
// follow-up tasks it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "handle/app_handle.hpp"
#include "platform/clipboard.hpp"
#include "store/records.hpp"

namespace brimel::clipboard {

struct Capture {
    // The id, the source application and the capture time as read; a text's content too.
    store::Clip clip;
    bool marked_secret = false;
    // An image's pixels, until prepare_capture has written them to their file.
    std::optional<platform::ClipboardImage> image;
    // An image's key, and what the watcher had seen before it: given back when the image is refused.
    std::string image_key;
    std::optional<std::string> seen_before;

    // Set by prepare_capture, which runs once however many times the insert is tried.
    bool prepared = false;
    std::optional<std::vector<uint8_t>> png;
    std::optional<std::filesystem::path> file;

    bool is_image() const { return clip.content_type == "image"; }
    size_t bytes() const;
};

// Types a text and gives a secret its expiry, or writes an image's PNG file and names it in the
// content ("[image:{}x{}]" when no file could be written). Takes the DbState lock for the
// setting it reads.
void prepare_capture(AppHandle& app, Capture& capture);

struct InsertError {
    std::string text;
    // Another connection holds the database's write lock: the same insert may succeed later.
    bool busy = false;
};

// Inserts the row under the DbState lock.
Result<void, InsertError> insert_capture(AppHandle& app, const Capture& capture);

// The file of a capture that will not be stored: a clip never points at it.
void remove_capture_file(const Capture& capture);

// `clip-added`, `secret-detected` for a secret, and the follow-up tasks: webhooks, rules and AI
// for a text, text extraction for an image with its PNG. Called without the DbState lock.
void announce_capture(AppHandle& app, Capture& capture);

// The `clip-added` payload: the clip's twelve keys in ascending order.
std::string clip_added_payload(const store::Clip& clip);

}  // namespace brimel::clipboard
