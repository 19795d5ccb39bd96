#include "clipboard/capture_store.hpp"

#include <asio/post.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "runtime/stoppable_timer.hpp"
#include "store/clip_deletion.hpp"
#include "store/history_limit.hpp"
#include "util/clock.hpp"
#include "util/secret_memory.hpp"

namespace brimel::clipboard {

namespace {

void log_line(const std::string& text) { std::fprintf(stderr, "[clipboard] %s\n", text.c_str()); }

// Keeps the newest `history_limit` non-starred clips, and at least one: the clip just stored or
// one stored after it. Counted in the same hold of the lock as the deletion's bound, so that a
// copy stored while a trim waits its turn is never the one that goes. Failures are ignored: a
// clip stays stored even when the history could not be trimmed.
void prune_history(AppHandle& app) {
    int64_t limit = store::kDefaultHistoryLimit;
    {
        auto db = app.db().lock();
        if (!db) return;
        limit = store::read_history_limit((*db)->get());
    }
    (void)store::trim_history(app.db(), std::max<int64_t>(limit, 1), std::nullopt);
}

}  // namespace

std::shared_ptr<CaptureStore> CaptureStore::create(AppHandle& app, BusyRetry retry) {
    return std::make_shared<CaptureStore>(app, retry);
}

CaptureStore::CaptureStore(AppHandle& app, BusyRetry retry) : app_(app), retry_(retry) {}

void CaptureStore::store(Capture capture) {
    const size_t bytes = capture.bytes();
    size_t waiting = 0;
    bool queued = false;
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        waiting = queue_.size();
        queued = waiting == 0 || (waiting < kMostWaitingCaptures && waiting_bytes_ + bytes <= kMostWaitingBytes);
        if (queued) {
            waiting_bytes_ += bytes;
            queue_.push_back(Waiting{std::move(capture), bytes});
            start = !std::exchange(running_, true);
        }
    }
    if (start) {
        app_.runtime().spawn_blocking([self = shared_from_this()] { self->drain(); });
        return;
    }
    if (queued) return;
    const std::string reason = std::to_string(waiting) + " copies already wait to be stored";
    log_line("copy dropped: " + reason);
    if (!store_failing_.exchange(true)) (void)app_.notify(kNoticeTitle, kStoreFailedNoticePrefix + reason);
}

std::vector<RefusedImage> CaptureStore::take_refused_images() {
    std::lock_guard lock(mutex_);
    return std::exchange(refused_, {});
}

void CaptureStore::on_refused_image(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    refused_listener_ = std::move(listener);
}

bool CaptureStore::wait_until_settled(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return settled_.wait_for(lock, bound, [&] { return !running_ && !trimming_; });
}

// One drain at a time, from the front of the queue: captures go in in the order read. The front
// stays queued while it is stored, so that it counts against the bounds. A text may be a secret:
// it is stored, announced and let go in a secret scope.
void CaptureStore::drain() {
    for (;;) {
        Capture* front = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                running_ = false;
                settled_.notify_all();
                return;
            }
            front = &queue_.front().capture;  // stays put while captures are added behind it
        }
        bool stored = false;
        auto store_front = [&] {
            stored = try_to_store(*front);
            if (!stored) return;
            std::lock_guard lock(mutex_);
            waiting_bytes_ -= queue_.front().bytes;
            queue_.pop_front();
        };
        if (front->is_image())
            store_front();
        else
            run_in_secret_scope(store_front);
        if (!stored) {
            retry_later();
            return;
        }
    }
}

// False while the database is locked by another connection: the capture stays in front.
bool CaptureStore::try_to_store(Capture& capture) {
    try {
        prepare_capture(app_, capture);
        auto inserted = insert_capture(app_, capture);
        if (!inserted && inserted.error().busy) {
            wait_for_lock(inserted.error().text);
            return false;
        }
        busy_since_.reset();
        told_busy_ = false;
        if (!inserted) {
            refuse(capture, inserted.error().text);
            return true;
        }
        note_stored();
        ask_for_trim();
        announce_capture(app_, capture);
    } catch (const std::exception& e) {
        log_line(std::string("storing a copy failed: ") + e.what());
    } catch (...) {
        log_line("storing a copy failed");
    }
    return true;
}

// Written once when the wait begins, not at every try; the user is told only of a long one.
void CaptureStore::wait_for_lock(const std::string& error) {
    const auto now = std::chrono::steady_clock::now();
    if (!busy_since_) {
        busy_since_ = now;
        log_line("copies wait for the database: " + error);
    } else if (!told_busy_ && now - *busy_since_ >= retry_.tell_after) {
        told_busy_ = true;
        note_store_failure(error);
    }
}

// The next try runs on the lane again, after the pause; none once the run time stops.
void CaptureStore::retry_later() {
    auto timer = StoppableTimer::create(app_.runtime());
    asio::post(timer->strand(), [self = shared_from_this(), timer] {
        if (timer->stopped()) return self->abandon();
        timer->timer().expires_after(self->retry_.pause);
        timer->timer().async_wait([self, timer](const std::error_code&) {
            if (timer->stopped()) return self->abandon();
            self->app_.runtime().spawn_blocking([self] { self->drain(); });
        });
    });
}

void CaptureStore::abandon() {
    std::deque<Waiting> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(queue_);
        waiting_bytes_ = 0;
        running_ = false;
        settled_.notify_all();
    }
    for (const auto& waiting : left) remove_capture_file(waiting.capture);
    log_line(std::to_string(left.size()) + " copies not stored: the program ends while the database is locked");
}

void CaptureStore::refuse(const Capture& capture, const std::string& error) {
    remove_capture_file(capture);
    if (capture.is_image()) {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            refused_.push_back(RefusedImage{capture.image_key, capture.seen_before, now_ms()});
            listener = refused_listener_;
        }
        if (listener) listener();
    }
    note_store_failure(error);
}

// Every failure is written to the log, but the user, who would go on copying into a history that
// keeps nothing, is told only at the first of a run of them, and again once a capture is stored.
// A refused notice changes nothing: the log line is there. Called without the DbState lock: the
// notice may wait on the desktop's notification service.
void CaptureStore::note_store_failure(const std::string& error) {
    log_line("DB insert error: " + error);
    if (store_failing_.exchange(true)) return;
    (void)app_.notify(kNoticeTitle, kStoreFailedNoticePrefix + error);
}

void CaptureStore::note_stored() {
    if (store_failing_.exchange(false)) (void)app_.notify(kNoticeTitle, kStoredAgainNotice);
}

// A trim of a large history takes seconds: one runs at a time, and captures stored meanwhile ask
// for one more after it.
void CaptureStore::ask_for_trim() {
    {
        std::lock_guard lock(mutex_);
        if (trimming_) {
            trim_again_ = true;
            return;
        }
        trimming_ = true;
    }
    app_.runtime().spawn([self = shared_from_this()] { self->trim(); });
}

void CaptureStore::trim() {
    for (;;) {
        try {
            prune_history(app_);
        } catch (const std::exception& e) {
            log_line(std::string("history trim failed: ") + e.what());
        } catch (...) {
            log_line("history trim failed");
        }
        std::lock_guard lock(mutex_);
        if (!std::exchange(trim_again_, false)) {
            trimming_ = false;
            settled_.notify_all();
            return;
        }
    }
}

}  // namespace brimel::clipboard
