// The clipboard watcher: every pass turns a new text or image copied in another application into
// a capture, which its store (capture_store) stores, announces and follows up on a lane of its
// own: a pass never waits for the database. Where the clipboard counts its changes, a pass reads
// it only after one, and each change starts a pass at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "clipboard/capture_store.hpp"
#include "handle/app_handle.hpp"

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

// Owned by the watcher alone: the digest of the last text seen or of the size key of the last
// image captured (never the text itself, which may be a secret).
struct WatcherState {
    std::optional<std::string> last_seen;
    // An image whose insert failed, and when, as the store gives them back: it is tried again at
    // most once a minute, since each try encodes and writes the whole picture.
    std::optional<std::string> failed_image;
    int64_t failed_at_ms = 0;
    // The clipboard's change count at the last completed read (nothing when none was counted or
    // the read failed): passes read again when it moves, or when `read_again` says so.
    std::optional<uint64_t> read_change;
    ReadAgain read_again = ReadAgain::on_change;
    // The text of the failed read last written to the log, until a pass reads without failing.
    std::optional<std::string> read_failure;
    // Where captures go; made by the first pass when none was given.
    std::shared_ptr<CaptureStore> store;
};

inline constexpr int64_t kImageRetryMs = 60'000;

// One pass without the pause: reads the clipboard (blocking) unless it is known unchanged, and
// hands what is new to the state's store, which tells of what it cannot store. A failed read
// writes "[clipboard] read failed: {}" with its text, once for as long as reads keep failing the
// same way.
void read_pass(AppHandle& app, WatcherState& state);

// A pass as the loop's reader and store make it between them: read_pass, then the wait until what
// it handed over is stored and the history trimmed (at most a minute). For tests and benchmarks.
void watch_pass(AppHandle& app, WatcherState& state);

// Starts the endless loop (a pause, then a pass) on the run time and returns at once; a change of
// the clipboard cuts the pause short. It ends when the run time shuts down.
void watch_clipboard(AppHandle& app, std::chrono::milliseconds pause = kWatcherPause, BusyRetry retry = {});

}  // namespace brimel::clipboard
