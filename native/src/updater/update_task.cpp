/*
 * Waits once on a timer, then looks for a newer release and installs it, reporting through events
 * on the app handle. A DelayedCheck owns the wait; the handlers pending on it hold the shared
 * pointers that keep it alive. Once started, its timer is used on the strand alone, while the
 * blocking check and install run elsewhere.
 */
#include "updater/update_task.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "updater/update_service.hpp"
#include "util/json.hpp"

namespace brimel::updater {

namespace {

bool updater_disabled() {
    const char* value = std::getenv("BRIMEL_DISABLE_UPDATER");
    return value && std::string_view(value) == "1";
}

void check_and_install(AppHandle& app) {
    auto service = updater::UpdateService::set_up(app.updater_settings(), app.runtime().stop_token());
    if (!service) return;  // a missing or broken configuration is no news for the user
    auto update = service->check();
    if (!update) {
        app.emit("update-check-failed", json_quote(update.error()));
        return;
    }
    if (!*update) return;
    OrderedJson payload;
    payload["current"] = (*update)->current;
    payload["version"] = (*update)->version;
    app.emit("update-available", to_json_text(payload));
    if (auto installed = service->download_and_install(**update, app); !installed)
        app.emit("update-failed", json_quote(installed.error()));
}

// The one wait, on a strand so that a stop request can cancel it: a pending timer would keep the
// task pool from draining at shut-down.
class DelayedCheck : public std::enable_shared_from_this<DelayedCheck> {
public:
    DelayedCheck(AppHandle& app, std::function<void()> on_done)
        : app_(app),
          strand_(asio::make_strand(app.runtime().executor())),
          timer_(strand_),
          on_done_(std::move(on_done)),
          stop_(app.runtime().stop_token()) {}

    void start(std::chrono::milliseconds delay) {
        std::weak_ptr<DelayedCheck> weak = weak_from_this();
        asio::post(strand_, [self = shared_from_this(), weak, delay] {
            self->timer_.expires_after(delay);
            self->timer_.async_wait([self](const std::error_code& ec) { self->fire(ec); });
            // The callback is stored inside this object, so a shared pointer in it would be a
            // cycle; hence the weak one. It is registered after async_wait because emplace runs it
            // at once when a stop was requested already, and the cancel it posts then still finds
            // a wait to end.
            self->on_stop_.emplace(self->stop_, std::function<void()>([weak] {
                                       if (auto again = weak.lock())
                                           asio::post(again->strand_, [again] { again->timer_.cancel(); });
                                   }));
        });
    }

private:
    void fire(const std::error_code& ec) {
        on_stop_.reset();
        // A timer that expired just before the cancel arrives here without an error, so the token
        // is asked as well. Neither case calls on_done_.
        if (ec || stop_.stop_requested()) return;
        if (updater_disabled()) return done();
        // Network and disk work would hold up a task pool thread; `self` keeps the object alive
        // until done() has run.
        app_.runtime().spawn_blocking([self = shared_from_this()] {
            check_and_install(self->app_);
            self->done();
        });
    }

    void done() {
        if (on_done_) on_done_();
    }

    AppHandle& app_;
    asio::strand<asio::any_io_executor> strand_;
    asio::steady_timer timer_;
    std::function<void()> on_done_;
    std::stop_token stop_;
    std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

}  // namespace

void update_check_task(AppHandle& app, std::function<void()> on_done) {
    std::make_shared<DelayedCheck>(app, std::move(on_done))->start(app.updater_settings().delay);
}

}  // namespace brimel::updater
