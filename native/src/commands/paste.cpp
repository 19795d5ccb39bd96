#include "commands/paste.hpp"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "commands/encoding.hpp"
// The keystroke routine; a bare "paste.hpp" would find this folder's own header first.
#include "../paste.hpp"

namespace brimel::commands {

namespace {

// The page hides its window just before it calls; the previous application needs a moment to
// take the focus back.
constexpr auto kFocusReturnPause = std::chrono::milliseconds(200);

// Runs the keystrokes on the pool for blocking work and waits for them. A job that throws or is
// dropped unrun answers a description of that end instead of leaving the call unanswered.
Status paste_on_blocking_pool(AppHandle& app) {
    auto done = std::make_shared<std::promise<Status>>();
    auto answer = done->get_future();
    Keyboard& keyboard = app.keyboard();
    app.runtime().spawn_blocking([done, &keyboard] {
        try {
            done->set_value(send_paste_keystroke(keyboard));
        } catch (const std::exception& e) {
            done->set_value(fail(std::string("The paste job failed: ") + e.what()));
        } catch (...) {
            done->set_value(fail("The paste job failed"));
        }
    });
    try {
        return answer.get();
    } catch (const std::future_error& e) {
        return fail(std::string("The paste job was cancelled: ") + e.what());
    }
}

}  // namespace

Result<std::string> simulate_paste(AppHandle& app, const CommandArgs&) {
    // The pause is slept on this task thread rather than on a pool timer: a timer's completion
    // needs a free task thread, which every waiting paste would otherwise be holding.
    std::this_thread::sleep_for(kFocusReturnPause);
    TRY_STATUS(paste_on_blocking_pool(app));
    return encode_null();
}

}  // namespace brimel::commands
