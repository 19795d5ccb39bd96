/*
 * Sends key presses and releases to the desktop through the XTEST extension. open_sender opens a
 * connection, checks that the extension is there and hands the connection to a sender, which
 * closes it when destroyed. Presses and releases asked for by the caller go through send, which
 * also keeps held_ in step, so that the destructor knows which keys are still down.
 */
#include "platform/linux/xtest_keyboard.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macro would replace the core's result type.
#undef Status

namespace brimel::platform {

namespace {

std::string describe(char character) {
    // A printable character is shown in quotes, another one as hex: a line feed becomes 0x0A.
    // Without the cast to unsigned char a negative char would widen to eight hex digits and be cut
    // off by the buffer.
    if (character >= 0x20 && character < 0x7F) return std::string("'") + character + "'";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(character));
    return code;
}

// One connection, used by the one thread that pastes; the keys it pressed are released when it
// ends, whatever step failed.
class XTestKeySender : public KeySender {
public:
    explicit XTestKeySender(Display* display) : display_(display) {}
    ~XTestKeySender() override {
        // The last key pressed is released first. XSync then waits until the server has processed
        // the releases, before the connection closes.
        for (auto it = held_.rbegin(); it != held_.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    XTestKeySender(const XTestKeySender&) = delete;
    XTestKeySender& operator=(const XTestKeySender&) = delete;

    Status control_down() override {
        const KeyCode key = keycode_of(XK_Control_L);
        if (key == 0) return fail("no key gives Control_L in the current keyboard layout");
        TRY(send(key, true));
        return {};
    }

    Status key_click(char character) override {
        // Printable ASCII characters are their own keysyms.
        if (character < 0x20 || character >= 0x7F) return fail("no keysym for the character " + describe(character));
        const KeyCode key = keycode_of(static_cast<KeySym>(static_cast<unsigned char>(character)));
        if (key == 0) return fail("no key types " + describe(character) + " in the current keyboard layout");
        TRY(send(key, true));
        TRY(send(key, false));
        return {};
    }

    Status control_up() override {
        const KeyCode key = keycode_of(XK_Control_L);
        if (key == 0) return fail("no key gives Control_L in the current keyboard layout");
        TRY(send(key, false));
        return {};
    }

private:
    KeyCode keycode_of(KeySym symbol) { return XKeysymToKeycode(display_, symbol); }

    Status send(KeyCode key, bool press) {
        if (!XTestFakeKeyEvent(display_, key, press ? True : False, CurrentTime))
            return fail("the X server refused the synthetic key event");
        // Xlib buffers requests; the flush sends this event now, not with some later call.
        XFlush(display_);
        if (press) {
            held_.push_back(key);
        } else {
            // Removes every entry for the key, so one release also clears a key that was pressed
            // twice.
            std::erase(held_, key);
        }
        return {};
    }

    Display* display_;
    std::vector<KeyCode> held_;
};

}  // namespace

Result<std::unique_ptr<KeySender>> XTestKeyboard::open_sender() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        return fail(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        // No sender owns the connection yet, so it is closed here.
        XCloseDisplay(display);
        return fail("the X server has no XTEST extension");
    }
    return std::unique_ptr<KeySender>(std::make_unique<XTestKeySender>(display));
}

}  // namespace brimel::platform
