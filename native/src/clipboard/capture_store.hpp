// Where the watcher hands what it reads: captures are stored one at a time, in the order they were
// read, on a lane of their own on the blocking pool, and the history is trimmed by a task of its
// own, so that nothing the database does (a long trim, another program's write lock) keeps the
// clipboard from being read. A copy not stored is lost for good (the clipboard has moved on): none
// goes without a log line, and the user is told.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/new_clip.hpp"
#include "handle/app_handle.hpp"

namespace brimel::clipboard {

// The desktop notices of captures that cannot be stored: the first of a run of failures (followed
// by the error's text), and the capture stored after it.
inline constexpr const char* kStoreFailedNoticePrefix = "Les copies ne sont plus enregistrees : ";
inline constexpr const char* kStoredAgainNotice = "Les copies sont de nouveau enregistrees";

// While another connection holds the database's write lock, the capture in front is tried again
// every `pause`, the later ones waiting behind it. Once it has waited `tell_after` the user is
// told, as of any capture that cannot be stored; it is still tried until it goes in.
struct BusyRetry {
    std::chrono::milliseconds pause{300};
    std::chrono::milliseconds tell_after{30'000};
};

// At most this many captures, or this many bytes of them, wait (the first always may: a large
// picture is a copy like another); one beyond is dropped.
inline constexpr size_t kMostWaitingCaptures = 64;
inline constexpr size_t kMostWaitingBytes = size_t{256} << 20;

// An image whose insert failed otherwise than on a lock: the watcher reads it again at its retry.
struct RefusedImage {
    std::string key;
    std::optional<std::string> seen_before;
    int64_t at_ms = 0;
};

class CaptureStore : public std::enable_shared_from_this<CaptureStore> {
public:
    static std::shared_ptr<CaptureStore> create(AppHandle& app, BusyRetry retry = {});
    CaptureStore(AppHandle& app, BusyRetry retry);  // use create(): the lane needs the shared owner

    // Queues the capture behind those waiting; with the queue full, drops it with the log line
    // "[clipboard] copy dropped: {}" and the notice. A capture refused by the database writes
    // "[clipboard] DB insert error: {}" every time, and the notice once for each run of them.
    void store(Capture capture);

    // Images refused since the last call, and a listener told, on the lane, of each refusal.
    std::vector<RefusedImage> take_refused_images();
    void on_refused_image(std::function<void()> listener);

    // Until nothing waits or is being stored and no trim runs or is asked for; false when `bound`
    // passed first.
    bool wait_until_settled(std::chrono::milliseconds bound);

private:
    struct Waiting {
        Capture capture;
        size_t bytes = 0;
    };

    void drain();
    bool try_to_store(Capture& capture);
    void wait_for_lock(const std::string& error);
    void retry_later();
    void abandon();
    void refuse(const Capture& capture, const std::string& error);
    void note_store_failure(const std::string& error);
    void note_stored();
    void ask_for_trim();
    void trim();

    AppHandle& app_;
    const BusyRetry retry_;

    std::mutex mutex_;
    std::condition_variable settled_;
    std::deque<Waiting> queue_;  // its front is the capture being stored
    size_t waiting_bytes_ = 0;
    bool running_ = false;  // a drain runs, or waits to try again
    bool trimming_ = false;
    bool trim_again_ = false;  // a capture was stored while a trim ran
    std::vector<RefusedImage> refused_;
    std::function<void()> refused_listener_;

    // From a capture that could not be stored until one is; the reader drops, the lane stores.
    std::atomic<bool> store_failing_{false};
    // On the lane: since when the database is locked, and whether the user was told.
    std::optional<std::chrono::steady_clock::time_point> busy_since_;
    bool told_busy_ = false;
};

}  // namespace brimel::clipboard
