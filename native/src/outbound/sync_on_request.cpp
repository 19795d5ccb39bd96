#include "outbound/sync_on_request.hpp"

#include <atomic>
#include <memory>

#include "outbound/sync_pull.hpp"
#include "outbound/sync_push.hpp"

namespace brimel::outbound {

namespace {

// Marks a run as going for as long as it lives, so that a run whose work is dropped unrun (at
// the end of the program) does not keep later ones out.
class RunningMark {
public:
    explicit RunningMark(std::shared_ptr<std::atomic<bool>> running, std::function<void()> after_run)
        : running_(std::move(running)), after_run_(std::move(after_run)) {}
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
    ~RunningMark() {
        running_->store(false);
        if (after_run_) after_run_();
    }

private:
    std::shared_ptr<std::atomic<bool>> running_;
    std::function<void()> after_run_;
};

}  // namespace

void start_sync_on_request(AppHandle& app, std::function<void()> after_run) {
    auto running = std::make_shared<std::atomic<bool>>(false);
    app.listen("sync-requested", [&app, running, after_run](const std::string&) {
        if (running->exchange(true)) return;
        auto mark = std::make_shared<RunningMark>(running, after_run);
        with_sync_config(app, [&app, mark](Result<SyncConfig> config) {
            if (!config) return;
            (void)sync_push(app, *config);
            (void)sync_pull(app, *config);
        });
    });
}

}  // namespace brimel::outbound
