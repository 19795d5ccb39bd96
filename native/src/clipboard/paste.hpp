// Pasting for the user: Ctrl+V sent to the application in front, with an external program as the
// fallback. Both routines block; callers run them on the blocking pool.
#pragma once

#include <string>

#include "handle/app_handle.hpp"
#include "util/result.hpp"

namespace brimel::clipboard {

Status send_paste_keystroke(platform::Keyboard& keyboard);

// Puts the text on the clipboard, waits 200 ms, then pastes. A failed clipboard write answers its
// own error and nothing is pasted.
Status set_clipboard_and_paste(AppHandle& app, const std::string& text);

}  // namespace brimel::clipboard
