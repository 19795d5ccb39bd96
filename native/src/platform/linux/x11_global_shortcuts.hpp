// Global shortcuts on X11: passive key grabs on the root window (with the Caps Lock and Num Lock
// variants, so the locks do not disable a shortcut), whose key presses a GDK filter on the root
// window hands to the quick-paste handler. All X work happens on the GTK main thread.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/global_shortcuts.hpp"

namespace brimel::platform {

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    using Handler = std::function<void()>;

    // On the GTK main thread once the display is open. `on_press` runs on the main thread for each
    // press of any registered shortcut. Callers on other threads wait for the main thread until
    // `stop` is requested (the program is ending).
    X11GlobalShortcuts(Handler on_press, std::stop_token stop);
    ~X11GlobalShortcuts() override;
    X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
    X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

    // From any thread; applied on the main thread and waited for.
    Status unregister_all() override;
    Status register_shortcut(const std::string& accelerator) override;

    // The root window's filter (main thread): true when the X event was a key event of ours.
    bool handle_x_event(const void* xevent);

private:
    struct Grab {
        unsigned keycode;
        std::vector<unsigned> masks;  // the modifiers of each grabbed variant, lock bits included
    };

    Status on_main(std::function<Status()> work);
    Status grab(const std::string& accelerator);
    void ungrab_all();

    Handler on_press_;
    std::stop_token stop_;
    std::thread::id main_thread_;
    std::vector<Grab> grabs_;  // main thread only
};

}  // namespace brimel::platform
