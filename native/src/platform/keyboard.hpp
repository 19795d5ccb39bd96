// Keystroke synthesis for pasting into the application in front, and the external program that
// pastes when synthesis fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace brimel::platform {

// One keyboard simulator session. Destroying it releases every key it still holds down.
class KeySender {
public:
    virtual ~KeySender() = default;
    virtual Status control_down() = 0;
    // Presses and releases the key that types the character (with the current layout).
    virtual Status key_click(char character) = 0;
    virtual Status control_up() = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual Result<std::unique_ptr<KeySender>> open_sender() = 0;
    // The program and arguments (no shell) that paste with Ctrl+V when the sender fails.
    virtual std::vector<std::string> fallback_paste_command() const = 0;
};

// The headless program: no display to send keys to.
class NoKeyboard : public Keyboard {
public:
    Result<std::unique_ptr<KeySender>> open_sender() override { return fail("no display to send keystrokes to"); }
    std::vector<std::string> fallback_paste_command() const override { return {"xdotool", "key", "ctrl+v"}; }
};

}  // namespace brimel::platform
