// Keystrokes for pasting on an X11 desktop: Ctrl+V synthesised through the XTEST extension, each
// session over a connection of its own; `xdotool key ctrl+v` when that fails.
#pragma once

#include "platform/keyboard.hpp"

namespace brimel::platform {

class XTestKeyboard : public Keyboard {
public:
    // Fails without a display or without the XTEST extension.
    Result<std::unique_ptr<KeySender>> open_sender() override;
    std::vector<std::string> fallback_paste_command() const override { return {"xdotool", "key", "ctrl+v"}; }
};

}  // namespace brimel::platform
