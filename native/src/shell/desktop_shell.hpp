// The desktop shell as start-up sees it: the display, the window `main` with the page, the tray,
// and the main loop. GTK stays behind this header (gtk_*.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/app.hpp"
#include "shell/app_config.hpp"
#include "util/result.hpp"

namespace brimel::shell {

inline constexpr const char* kNoDisplayText = "cannot open display";

class DesktopShell;

// The application handle of the program: the core's, plus the window operations of the shell.
class ShellApp final : public CoreApp {
public:
    using CoreApp::CoreApp;

    // Shows, un-minimises and focuses the window on the main thread; before the shell exists, or
    // when it has no window, nothing happens.
    void show_main_window() override;
    // A notice through the desktop's notification service (libnotify).
    Status notify(const std::string& title, const std::string& body) override;
    // Ends the main loop, as "Quitter" does.
    void quit_app() override;

    void attach(DesktopShell* shell) { shell_.store(shell); }

private:
    std::atomic<DesktopShell*> shell_{nullptr};
};

// A notice through the desktop's notification service (libnotify), title and body shown as plain
// text; it needs no display, so start-up can tell a desktop user why it stops.
Status show_desktop_notice(const std::string& title, const std::string& body);

// Settles how the web engine runs, through its environment: first thing in the program, before
// any thread starts.
void prepare_web_engine();

// Connects to the display; false when there is none.
bool open_display();

class DesktopShell {
public:
    // Creates the window `main` from the configuration, hidden, with its web view on our page, and
    // hooks the page's bridge and the event delivery to `app`. Main thread, after open_display().
    static Result<std::unique_ptr<DesktopShell>> create(ShellApp& app, const AppConfig& config);

    virtual ~DesktopShell() = default;

    // The tray icon with its menu and click handling; its failure ends start-up.
    virtual Status build_tray() = 0;
    // From any thread; applied on the main thread.
    virtual void set_tray_tooltip(const std::string& text) = 0;
    // From any thread: show, leave the minimised state, take the focus.
    virtual void show_main_window() = 0;
    // From any thread: what the quick-paste shortcut and the tray's double click do (show the
    // window, then tell the page to open the overlay).
    virtual void activate_quick_paste() = 0;
    // From any thread: ends the main loop.
    virtual void quit() = 0;
    // Runs the main loop until "Quitter" (or a stop signal) ends it.
    virtual void run() = 0;
};

}  // namespace brimel::shell
