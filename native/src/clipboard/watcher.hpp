// The clipboard watcher: every pass turns a new text or image copied in another application into
// a stored clip, announces it and starts the clip's follow-up tasks. Where the clipboard counts its
// changes, a pass reads it only after one, and each change starts a pass at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "handle/app_handle.hpp"
#include "store/records.hpp"

namespace brimel::clipboard {

inline constexpr std::chrono::milliseconds kWatcherPause{500};
// Once a pass has read what the clipboard holds and nothing calls for reading it again, only a
// change can bring something new, and the clipboard tells of each one: the loop then waits for
// that notice instead of passing every kWatcherPause, so that an idle program does not wake.
inline constexpr std::chrono::hours kWatcherWaitForChange{1};

// What makes a pass read again what an earlier pass read, the clipboard unchanged.
enum class ReadAgain {
    on_change,                  // nothing: no more can come of it
    at_image_retry,             // an image whose insert failed: its retry falling due
    with_another_app_in_front,  // an image copied while the program's own window was in front
    next_pass,                  // a failed read: the next pass
};

// Owned by the watcher alone: the last text seen or the size key of the last image captured.
struct WatcherState {
    std::optional<std::string> last_seen;
    // An image whose insert failed, and when: it is tried again at most once a minute, since each
    // try encodes and writes the whole picture.
    std::optional<std::string> failed_image;
    int64_t failed_at_ms = 0;
    // The clipboard's change count at the last completed read (nothing when none was counted or
    // the read failed): passes read again when it moves, or when `read_again` says so.
    std::optional<uint64_t> read_change;
    ReadAgain read_again = ReadAgain::on_change;
    // The text of the failed read last written to the log, until a pass reads without failing.
    std::optional<std::string> read_failure;
    // From a capture that could not be stored until one is.
    bool store_failing = false;
};

inline constexpr int64_t kImageRetryMs = 60'000;

// The desktop notices of captures that cannot be stored: the first of a run of failures (followed
// by the error's text), and the capture stored after it.
inline constexpr const char* kStoreFailedNoticePrefix = "Les copies ne sont plus enregistrees : ";
inline constexpr const char* kStoredAgainNotice = "Les copies sont de nouveau enregistrees";

// One pass without the pause: reads the clipboard (blocking) unless it is known unchanged, and
// captures what is new. A failed read writes "[clipboard] read failed: {}" with its text, once
// for as long as reads keep failing the same way. A capture that cannot be stored writes
// "[clipboard] DB insert error: {}" every time, and a desktop notice once for each run of them.
void watch_pass(AppHandle& app, WatcherState& state);

// The `clip-added` payload: the clip's twelve keys in ascending order.
std::string clip_added_payload(const store::Clip& clip);

// Starts the endless loop (a pause, then a pass) on the run time and returns at once; a change of
// the clipboard cuts the pause short. It ends when the run time shuts down.
void watch_clipboard(AppHandle& app, std::chrono::milliseconds pause = kWatcherPause);

}  // namespace brimel::clipboard
