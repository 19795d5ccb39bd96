#include "commands/paste.hpp"

#include <chrono>
#include <thread>

#include "commands/encoding.hpp"
// The keystroke routine; a bare "paste.hpp" would find this folder's own header first.
#include "clipboard/paste.hpp"

namespace brimel::commands {

namespace {

// The page hides its window just before it calls; the previous application needs a moment to
// take the focus back.
constexpr auto kFocusReturnPause = std::chrono::milliseconds(200);

}  // namespace

Result<std::string> simulate_paste(AppHandle& app, const CommandArgs&) {
    // The pause is slept on this task thread rather than on a pool timer: a timer's completion
    // needs a free task thread, which every waiting paste would otherwise be holding.
    std::this_thread::sleep_for(kFocusReturnPause);
    Keyboard& keyboard = app.keyboard();
    TRY(run_blocking_and_wait(app.runtime(), "paste", [&keyboard] { return send_paste_keystroke(keyboard); }));
    return encode_null();
}

}  // namespace brimel::commands
