#include "clipboard/watcher.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "clipboard/image_codec.hpp"
#include "clipboard/secret_clip.hpp"
#include "clipboard/source_app.hpp"
#include "rules/rules_engine.hpp"
#include "runtime/stoppable_timer.hpp"
#include "store/clip_deletion.hpp"
#include "store/clip_store.hpp"
#include "store/history_limit.hpp"
#include "store/records.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "util/base64.hpp"
#include "util/clock.hpp"
#include "util/file_io.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace brimel::clipboard {

namespace {

namespace fs = std::filesystem;

constexpr size_t kSummaryMinBytes = 200;  // a summary only for contents longer than this

void log_line(const std::string& text) { std::fprintf(stderr, "[clipboard] %s\n", text.c_str()); }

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

// Missing or unreadable means on; a value present is on only when it is exactly "true". A lock
// left by a failed holder reads as off: the user's switch cannot be checked.
bool ai_summaries_enabled(AppHandle& app) {
    return store::read_setting_flag(app.db(), "ai_summaries_enabled", store::FlagRule::exactly_true,
                                    /*when_missing=*/true,
                                    /*when_poisoned=*/false);
}

// Keeps the new clip and the newest (limit - 1) other non-starred clips. The new clip is left out
// of both the count and the deletion, so a limit of zero or less can never delete what was just
// captured. Failures are ignored: a clip stays stored even when the history could not be trimmed.
void prune_history(AppHandle& app, const std::string& new_clip_id) {
    int64_t limit = store::kDefaultHistoryLimit;
    {
        auto db = app.db().lock();
        if (!db) return;
        limit = store::read_history_limit((*db)->get());
    }
    (void)store::trim_history(app.db(), limit <= 0 ? 0 : limit - 1, new_clip_id);
}

Status write_image_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Copied pictures are as private as the history that names them.
    TRY(make_private_folder(path.parent_path()));
    // Written aside and renamed into place: a clip never points at a partial picture.
    if (auto written = write_file_atomically(path, bytes, 0600, FolderSync::BestEffort); !written)
        return fail(errno_text(written.error().error));
    return {};
}

// Every failure is written to the log, but the user, who would go on copying into a history that
// keeps nothing, is told only at the first of a run of them, and again once a capture is stored.
// A refused notice changes nothing: the log line is there. Called without the DbState lock: the
// notice may wait on the desktop's notification service.
void note_store_failure(AppHandle& app, WatcherState& state, const std::string& error) {
    log_line("DB insert error: " + error);
    if (std::exchange(state.store_failing, true)) return;
    (void)app.notify(kNoticeTitle, kStoreFailedNoticePrefix + error);
}

void note_stored(AppHandle& app, WatcherState& state) {
    if (std::exchange(state.store_failing, false)) (void)app.notify(kNoticeTitle, kStoredAgainNotice);
}

void start_text_follow_ups(AppHandle& app, const store::Clip& clip) {
    Runtime& runtime = app.runtime();
    AppHandle* handle = &app;
    runtime.spawn([handle, id = clip.id, content = clip.content, type = clip.content_type] {
        handle->follow_ups().fan_out_webhooks(*handle, id, content, type);
    });
    if (clip.is_secret) return;

    runtime.spawn([handle, id = clip.id, content = clip.content, type = clip.content_type] {
        rules::apply_rules(*handle, id, content, type);
    });

    if (!ai_summaries_enabled(app)) return;
    const std::string& type = clip.content_type;
    if (type == "url" || type == "email" || type == "text" || type == "code") {
        runtime.spawn([handle, id = clip.id, content = clip.content, type] {
            handle->follow_ups().classify_clip(*handle, id, content, type);
        });
    }
    if (clip.content.size() > kSummaryMinBytes) {
        runtime.spawn([handle, id = clip.id, content = clip.content] {
            handle->follow_ups().summarize_clip(*handle, id, content);
        });
    }
}

void capture_text(AppHandle& app, WatcherState& state, const platform::ClipboardText& copied) {
    const std::string& text = copied.text;
    if (state.last_seen == text) return;
    // Remembered before the own-copy test: what the program itself put on the clipboard is not
    // captured later either.
    state.last_seen = text;

    std::optional<std::string> source = foreground_app_name(app.foreground_app());
    if (is_own_app(source)) return;

    store::Clip clip;
    clip.id = new_uuid_v4();
    clip.content = text;
    clip.source_app = std::move(source);
    clip.created_at = now_ms();
    type_text_clip(app, clip, copied.marked_secret);

    Status inserted;
    {
        auto db = app.db().lock();
        inserted = db ? store::insert_clip((*db)->get(), store::clip_row(clip)) : Status(fail(db.error()));
    }
    if (!inserted) {
        note_store_failure(app, state, inserted.error());
        return;
    }
    note_stored(app, state);
    prune_history(app, clip.id);

    app.emit("clip-added", clip_added_payload(clip));
    if (clip.is_secret) announce_secret(app, clip);
    start_text_follow_ups(app, clip);
}

ReadAgain capture_image(AppHandle& app, WatcherState& state, platform::ClipboardImage image) {
    std::string key = "__image_" + std::to_string(image.width) + "x" + std::to_string(image.height);
    if (state.last_seen == key) return ReadAgain::on_change;
    if (state.failed_image == key && image_retry_waits(state)) return ReadAgain::at_image_retry;

    // The image stays unseen, so it is captured at a later pass once another application is in front.
    std::optional<std::string> source = foreground_app_name(app.foreground_app());
    if (is_own_app(source)) return ReadAgain::with_another_app_in_front;
    // Nothing can be stored past a lock left by a failed holder, which stays so; writing the file
    // would only leave it behind.
    if (app.db().is_poisoned()) return ReadAgain::on_change;

    store::Clip clip;
    clip.id = new_uuid_v4();
    clip.content = "[image:" + std::to_string(image.width) + "x" + std::to_string(image.height) + "]";
    clip.content_type = "image";
    clip.source_app = std::move(source);
    clip.tags = {"screenshot"};
    clip.created_at = now_ms();

    // Only a PNG that reached its file is handed to text extraction: a placeholder clip has no
    // picture to read.
    std::optional<std::vector<uint8_t>> png;
    std::optional<fs::path> file;
    if (app.folders().roaming_data) {
        if (auto encoded = encode_png(image)) {
            fs::path path = app.folders().app_data() / "brimel" / "images" / (clip.id + ".png");
            if (auto written = write_image_file(path, *encoded)) {
                clip.content = "images/" + clip.id + ".png";
                png = std::move(*encoded);
                file = std::move(path);
            } else {
                log_line("image file write failed: " + written.error());
            }
        }
    }
    image = platform::ClipboardImage{};  // the pixels are no longer needed; free them before the database work

    Status inserted;
    {
        auto db = app.db().lock();
        inserted = db ? store::insert_clip((*db)->get(), store::clip_row(clip)) : Status(fail(db.error()));
    }
    if (!inserted) {
        if (file) {
            std::error_code ignored;
            fs::remove(*file, ignored);
        }
        state.failed_image = key;
        state.failed_at_ms = now_ms();
        note_store_failure(app, state, inserted.error());
        return ReadAgain::at_image_retry;
    }
    note_stored(app, state);
    prune_history(app, clip.id);

    app.emit("clip-added", clip_added_payload(clip));
    if (png) {
        AppHandle* handle = &app;
        app.runtime().spawn([handle, id = clip.id, bytes = std::move(*png)] {
            handle->follow_ups().ocr_image_clip(*handle, id, base64_encode(bytes));
        });
    }
    state.failed_image.reset();
    state.last_seen = std::move(key);
    return ReadAgain::on_change;
}

// Written once, not at every pass: a clipboard held for minutes would fill the log. A read that
// gave way to a new owner is no failure: copies made in quick succession cut reads short.
void note_failed_read(WatcherState& state, const platform::ClipboardError& error) {
    if (error.fault == platform::ClipboardFault::owner_changed || state.read_failure == error.text) return;
    log_line("read failed: " + error.text);
    state.read_failure = error.text;
}

// Reads the clipboard, text first, and captures what is new.
ReadAgain read_and_capture(AppHandle& app, WatcherState& state) {
    platform::Clipboard& clipboard = app.clipboard();
    auto text = guarded_read([&] { return clipboard.read_marked_text(); });
    if (!text) note_failed_read(state, text.error());
    if (text && *text && !trim_white_space((*text)->text).empty()) {
        state.read_failure.reset();
        capture_text(app, state, **text);
        return ReadAgain::on_change;
    }
    // A failed text read falls through to the image, and the next pass reads the text again.
    auto image = guarded_read([&] { return clipboard.read_image(); });
    if (!image) {
        note_failed_read(state, image.error());
        return ReadAgain::next_pass;
    }
    if (text) state.read_failure.reset();
    const ReadAgain after_image = *image ? capture_image(app, state, std::move(**image)) : ReadAgain::on_change;
    return text ? after_image : ReadAgain::next_pass;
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
// ended, so passes never overlap. A change of the clipboard cuts a pending pause short, and one
// during a pass skips the next pause. Timer handlers run on one strand, which the stop request
// and the change notices also go through.
class WatchLoop : public std::enable_shared_from_this<WatchLoop> {
public:
    WatchLoop(AppHandle& app, std::chrono::milliseconds pause)
        : app_(app), timer_(StoppableTimer::create(app.runtime())), pause_(pause) {}

    void start() {
        app_.clipboard().on_change([weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->timer_->stopped()) return;
            asio::post(self->timer_->strand(), [self] { self->changed(); });
        });
        asio::post(timer_->strand(), [self = shared_from_this()] { self->pause(); });
    }

private:
    void pause() {
        if (timer_->stopped()) return;
        if (changed_) {
            run_pass();
            return;
        }
        // Read after the pass that posted this pause has ended.
        const bool settled = waits_for_change(state_);
        timer_->timer().expires_after(settled ? std::chrono::milliseconds(kWatcherWaitForChange) : pause_);
        timer_->timer().async_wait([self = shared_from_this()](const std::error_code&) {
            // A change cancels the wait too; only the stop ends the loop.
            if (self->timer_->stopped()) return;
            self->run_pass();
        });
    }

    void run_pass() {
        // The pass takes the change count after this: a change noticed so far is seen by it.
        changed_ = false;
        app_.runtime().spawn_blocking([self = shared_from_this()] {
            self->pass();
            asio::post(self->timer_->strand(), [self] { self->pause(); });
        });
    }

    // During a pass there is no wait to cancel: the flag makes the next pass start at once.
    void changed() {
        changed_ = true;
        timer_->timer().cancel();
    }

    void pass() {
        try {
            watch_pass(app_, state_);
        } catch (const std::exception& e) {
            log_line(std::string("pass failed: ") + e.what());
        } catch (...) {
            log_line("pass failed");
        }
    }

    AppHandle& app_;
    std::shared_ptr<StoppableTimer> timer_;
    std::chrono::milliseconds pause_;
    WatcherState state_;  // written only by the pass, one at a time; read by the pause after it
    bool changed_ = false;  // on the strand
};

}  // namespace

void watch_pass(AppHandle& app, WatcherState& state) {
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

void watch_clipboard(AppHandle& app, std::chrono::milliseconds pause) {
    std::make_shared<WatchLoop>(app, pause)->start();
}

// Event payloads are assembled key by key, so their keys are written in ascending order.
std::string clip_added_payload(const store::Clip& clip) { return to_json_text(SortedJson(store::to_json(clip))); }

}  // namespace brimel::clipboard
