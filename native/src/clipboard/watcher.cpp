#include "clipboard/watcher.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "clipboard/new_clip.hpp"
#include "clipboard/source_app.hpp"
#include "crypto.hpp"
#include "runtime/stoppable_timer.hpp"
#include "util/clock.hpp"
#include "util/secret_memory.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace brimel::clipboard {

namespace {

// Far past any wait of the store's but for a database locked that long.
constexpr std::chrono::minutes kSettleBound{1};

void log_line(const std::string& text) { std::fprintf(stderr, "[clipboard] %s\n", text.c_str()); }

// What last_seen holds for a text or an image key: a copied secret must not outlive its clip in
// the watcher. Texts and keys share the one space, as they share the slot.
std::string seen_digest(std::string_view seen) {
    return sha256_hex({reinterpret_cast<const uint8_t*>(seen.data()), seen.size()});
}

// A read that throws counts as a failed one.
template <class Read>
auto guarded_read(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception& e) {
        return std::unexpected(platform::ClipboardError(e.what()));
    }
}

// True while the image that failed its insert waits for its retry (a clock set back does not hold
// it off).
bool image_retry_waits(const WatcherState& state) {
    if (!state.failed_image) return false;
    const int64_t since = now_ms() - state.failed_at_ms;
    return since >= 0 && since < kImageRetryMs;
}

// An image the store refused is unseen again, and read again when its retry falls due.
void take_refused_images(WatcherState& state) {
    for (auto& refused : state.store->take_refused_images()) {
        state.failed_image = refused.key;
        state.failed_at_ms = refused.at_ms;
        if (state.last_seen != seen_digest(refused.key)) continue;
        state.last_seen = std::move(refused.seen_before);
        if (state.read_again == ReadAgain::on_change) state.read_again = ReadAgain::at_image_retry;
    }
}

void capture_text(AppHandle& app, WatcherState& state, const platform::ClipboardText& copied) {
    const std::string& text = copied.text;
    std::string seen = seen_digest(text);
    if (state.last_seen == seen) return;
    // Remembered before the own-copy test: what the program itself put on the clipboard is not
    // captured later either.
    state.last_seen = std::move(seen);

    std::optional<std::string> source = foreground_app_name(app.foreground_app());
    if (is_own_app(source)) return;

    Capture capture;
    capture.clip.id = new_uuid_v4();
    capture.clip.content = text;
    capture.clip.source_app = std::move(source);
    capture.clip.created_at = now_ms();
    capture.marked_secret = copied.marked_secret;
    state.store->store(std::move(capture));
}

ReadAgain capture_image(AppHandle& app, WatcherState& state, platform::ClipboardImage image) {
    std::string key = "__image_" + std::to_string(image.width) + "x" + std::to_string(image.height);
    std::string seen = seen_digest(key);
    if (state.last_seen == seen) return ReadAgain::on_change;
    if (state.failed_image == key && image_retry_waits(state)) return ReadAgain::at_image_retry;

    // The image stays unseen, so it is captured at a later pass once another application is in front.
    std::optional<std::string> source = foreground_app_name(app.foreground_app());
    if (is_own_app(source)) return ReadAgain::with_another_app_in_front;
    // Nothing can be stored past a lock left by a failed holder, which stays so; writing the file
    // would only leave it behind.
    if (app.db().is_poisoned()) return ReadAgain::on_change;

    Capture capture;
    capture.clip.id = new_uuid_v4();
    capture.clip.content = "[image:" + std::to_string(image.width) + "x" + std::to_string(image.height) + "]";
    capture.clip.content_type = "image";
    capture.clip.source_app = std::move(source);
    capture.clip.tags = {"screenshot"};
    capture.clip.created_at = now_ms();
    capture.image = std::move(image);
    capture.image_key = key;
    // Seen from now on; the store gives it back if it refuses it.
    capture.seen_before = std::move(state.last_seen);
    state.last_seen = std::move(seen);
    state.failed_image.reset();
    state.store->store(std::move(capture));
    return ReadAgain::on_change;
}

// Written once, not at every pass: a clipboard held for minutes would fill the log. A read that
// gave way to a new owner is no failure: copies made in quick succession cut reads short.
void note_failed_read(WatcherState& state, const platform::ClipboardError& error) {
    if (error.fault == platform::ClipboardFault::owner_changed || state.read_failure == error.text) return;
    log_line("read failed: " + error.text);
    state.read_failure = error.text;
}

// Reads the clipboard, text first, and captures what is new. Any text may be a secret, which is
// known only once it is typed: the text is read, captured and let go in a secret scope.
ReadAgain read_and_capture(AppHandle& app, WatcherState& state) {
    platform::Clipboard& clipboard = app.clipboard();
    std::optional<platform::ClipboardError> text_error;
    bool captured = false;
    run_in_secret_scope([&] {
        auto text = guarded_read([&] { return clipboard.read_marked_text(); });
        if (!text) {
            text_error = text.error();
            return;
        }
        if (!*text || trim_white_space((*text)->text).empty()) return;
        state.read_failure.reset();
        capture_text(app, state, **text);
        captured = true;
    });
    if (captured) return ReadAgain::on_change;
    if (text_error) note_failed_read(state, *text_error);
    // A read cut short by a new owner ends the pass: the next one reads what the new owner holds.
    if (text_error && text_error->fault == platform::ClipboardFault::owner_changed) return ReadAgain::next_pass;
    // A failed text read falls through to the image, and the next pass reads the text again.
    auto image = guarded_read([&] { return clipboard.read_image(); });
    if (!image) {
        note_failed_read(state, image.error());
        return ReadAgain::next_pass;
    }
    if (!text_error) state.read_failure.reset();
    const ReadAgain after_image = *image ? capture_image(app, state, std::move(**image)) : ReadAgain::on_change;
    return text_error ? ReadAgain::next_pass : after_image;
}

// Whether what the last read found, as it found it, is still all there is to see.
bool nothing_to_read(AppHandle& app, const WatcherState& state, std::optional<uint64_t> change) {
    if (!change || state.read_change != change) return false;
    switch (state.read_again) {
        case ReadAgain::on_change: return true;
        case ReadAgain::at_image_retry: return image_retry_waits(state);
        case ReadAgain::with_another_app_in_front: return is_own_app(foreground_app_name(app.foreground_app()));
        case ReadAgain::next_pass: return false;
    }
    return false;
}

// Whether nothing but a counted change of the clipboard can make the next pass read.
bool waits_for_change(const WatcherState& state) {
    return state.read_change.has_value() && state.read_again == ReadAgain::on_change;
}

// The pause, then one pass on the blocking pool; the next pause starts only when the pass has
// ended, so passes never overlap. A change of the clipboard starts a pass at once from the thread
// that tells of it, with no hop on the way, when none runs; one during a pass makes its thread
// pass again right after it; so does an image the store refused, which the pass after it takes
// back. The timer runs on a strand, which the stop request goes through; a wait that a change
// overtook finds its turn taken and ends.
class WatchLoop : public std::enable_shared_from_this<WatchLoop> {
public:
    WatchLoop(AppHandle& app, std::chrono::milliseconds pause, BusyRetry retry)
        : app_(app), timer_(StoppableTimer::create(app.runtime())), pause_(pause) {
        state_.store = CaptureStore::create(app, retry);
    }

    void start() {
        auto notice = [weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && !self->timer_->stopped()) self->changed();
        };
        app_.clipboard().on_change(notice);
        state_.store->on_refused_image(notice);
        asio::post(timer_->strand(), [self = shared_from_this()] { self->pause(0, false); });
    }

private:
    // On the thread that tells of the change.
    void changed() {
        {
            std::lock_guard lock(mutex_);
            if (passing_) {
                changed_ = true;
                return;
            }
            take_turn();
        }
        start_passes();
    }

    // On the strand, with the turn that ended and whether only a change can bring something new.
    void pause(uint64_t turn, bool settled) {
        if (timer_->stopped()) return;
        timer_->timer().expires_after(settled ? std::chrono::milliseconds(kWatcherWaitForChange) : pause_);
        timer_->timer().async_wait([self = shared_from_this(), turn](const std::error_code&) {
            // Cut short by a later pause, or by the stop: only the stop ends the loop.
            if (self->timer_->stopped()) return;
            {
                std::lock_guard lock(self->mutex_);
                if (self->passing_ || self->turn_ != turn) return;
                self->take_turn();
            }
            self->start_passes();
        });
    }

    void take_turn() {
        passing_ = true;
        ++turn_;
    }

    void start_passes() {
        app_.runtime().spawn_blocking([self = shared_from_this()] { self->passes(); });
    }

    // Passes until one ends with no change told during it; then the pause. The state is read
    // under the lock: once the turn is given up, a change may start the next pass at once.
    void passes() {
        uint64_t turn = 0;
        bool settled = false;
        for (;;) {
            // The pass takes the change count after this: a change noticed so far is seen by it.
            {
                std::lock_guard lock(mutex_);
                changed_ = false;
            }
            pass();
            std::lock_guard lock(mutex_);
            if (changed_ && !timer_->stopped()) continue;
            passing_ = false;
            turn = turn_;
            settled = waits_for_change(state_);
            break;
        }
        asio::post(timer_->strand(), [self = shared_from_this(), turn, settled] { self->pause(turn, settled); });
    }

    void pass() {
        try {
            read_pass(app_, state_);
        } catch (const std::exception& e) {
            log_line(std::string("pass failed: ") + e.what());
        } catch (...) {
            log_line("pass failed");
        }
    }

    AppHandle& app_;
    std::shared_ptr<StoppableTimer> timer_;
    std::chrono::milliseconds pause_;
    WatcherState state_;  // written only by the pass, one at a time
    std::mutex mutex_;
    bool passing_ = false;  // a pass runs or is about to
    bool changed_ = false;  // a change told during the pass
    uint64_t turn_ = 0;     // counts the passes started
};

}  // namespace

void read_pass(AppHandle& app, WatcherState& state) {
    if (!state.store) state.store = CaptureStore::create(app);
    take_refused_images(state);
    // Taken before the read: a change during the read makes the next pass read again.
    const std::optional<uint64_t> change = app.clipboard().change_count();
    if (nothing_to_read(app, state, change)) return;
    // Forgotten until the pass completes: after one that throws, the next reads again.
    state.read_change.reset();
    const ReadAgain again = read_and_capture(app, state);
    if (again == ReadAgain::next_pass) return;
    state.read_change = change;
    state.read_again = again;
}

void watch_pass(AppHandle& app, WatcherState& state) {
    read_pass(app, state);
    (void)state.store->wait_until_settled(kSettleBound);
    take_refused_images(state);
}

void watch_clipboard(AppHandle& app, std::chrono::milliseconds pause, BusyRetry retry) {
    std::make_shared<WatchLoop>(app, pause, retry)->start();
}

}  // namespace brimel::clipboard
