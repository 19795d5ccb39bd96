#include "commands/paste.hpp"

#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>

#include "commands/encoding.hpp"
// The keystroke routine; a bare "paste.hpp" would find this folder's own header first.
#include "clipboard/paste.hpp"

namespace brimel::commands {

namespace {

// The page hides its window just before it calls; the previous application needs a moment to
// take the focus back.
constexpr auto kFocusReturnPause = std::chrono::milliseconds(200);

}  // namespace

void simulate_paste(AppHandle& app, CommandArgs, CommandReply reply) {
    auto pause = std::make_shared<asio::steady_timer>(app.runtime().executor(), kFocusReturnPause);
    pause->async_wait([pause, &app, reply = std::move(reply)](const asio::error_code&) mutable {
        app.runtime().spawn_blocking([&app, reply = std::move(reply)] {
            answer_with(reply, "paste", [&]() -> Result<std::string> {
                TRY(clipboard::send_paste_keystroke(app.keyboard()));
                return encode_null();
            });
        });
    });
}

}  // namespace brimel::commands
