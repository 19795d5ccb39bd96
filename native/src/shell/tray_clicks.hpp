// What a mouse event on the tray icon asks for. The left button's release toggles the window and
// a left double click opens the quick paste; the release that ends a double click belongs to that
// double click and toggles nothing (otherwise every double click would end with the window hidden
// again). Right-button presses open the menu, which the tray does by itself.
#pragma once

namespace brimel::shell {

enum class TrayPointer { Press, DoublePress, Release };

enum class TrayAction { None, ToggleWindow, QuickPaste };

class TrayClicks {
public:
    static constexpr unsigned kLeftButton = 1;

    TrayAction on_event(TrayPointer kind, unsigned button);

private:
    bool in_double_click_ = false;
};

}  // namespace brimel::shell
