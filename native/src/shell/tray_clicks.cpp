/*
 * Maps tray pointer events to actions, remembering only whether a double click is still waiting
 * for its release.
 */
#include "shell/tray_clicks.hpp"

namespace brimel::shell {

TrayAction TrayClicks::on_event(TrayPointer kind, unsigned button) {
    if (button != kLeftButton) return TrayAction::None;
    switch (kind) {
        case TrayPointer::Press:
            // A new press forgets a double click whose release never came, which would otherwise
            // swallow this click's toggle.
            in_double_click_ = false;
            return TrayAction::None;
        case TrayPointer::DoublePress:
            in_double_click_ = true;
            return TrayAction::QuickPaste;
        case TrayPointer::Release:
            if (in_double_click_) {
                in_double_click_ = false;
                return TrayAction::None;
            }
            return TrayAction::ToggleWindow;
    }
    return TrayAction::None;
}

}  // namespace brimel::shell
