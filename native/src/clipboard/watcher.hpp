// The clipboard watcher: every pass turns a new text or image copied in another application into
// a stored clip, announces it and starts the clip's follow-up tasks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_handle.hpp"

namespace brimel {

inline constexpr std::chrono::milliseconds kWatcherPause{500};

// Owned by the watcher alone: the last text seen or the size key of the last image captured.
struct WatcherState {
    std::optional<std::string> last_seen;
    // An image whose insert failed, and when: it is tried again at most once a minute, since each
    // try encodes and writes the whole picture.
    std::optional<std::string> failed_image;
    int64_t failed_at_ms = 0;
};

inline constexpr int64_t kImageRetryMs = 60'000;

// One pass without the pause: reads the clipboard (blocking) and captures what is new.
void watch_pass(AppHandle& app, WatcherState& state);

// Starts the endless loop (a pause, then a pass) on the run time and returns at once; it ends
// when the run time shuts down.
void watch_clipboard(AppHandle& app, std::chrono::milliseconds pause = kWatcherPause);

}  // namespace brimel
