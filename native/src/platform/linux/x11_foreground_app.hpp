// The application in front on an X11 desktop: the process of the active window (or, without a
// window manager, of the focus window), over a connection of its own.
#pragma once

#include <memory>
#include <mutex>

#include "platform/foreground_app.hpp"
#include "platform/window_lookup.hpp"

struct _XDisplay;  // Xlib's Display

namespace brimel::platform {

class X11ForegroundApp : public ForegroundApp {
public:
    // Opens its own connection to $DISPLAY; without one every lookup answers none.
    X11ForegroundApp();
    ~X11ForegroundApp() override;
    X11ForegroundApp(const X11ForegroundApp&) = delete;
    X11ForegroundApp& operator=(const X11ForegroundApp&) = delete;

    // Xlib is not made thread-safe for the process (XInitThreads would have to come before GTK's
    // first call); the one connection is used under a mutex instead.
    std::optional<uint32_t> foreground_process_id() override;
    std::optional<std::string> process_image_path(uint32_t pid) override;

private:
    std::mutex mutex_;
    _XDisplay* display_ = nullptr;
    std::unique_ptr<WindowTree> tree_;  // over display_, its atoms looked up once
};

}  // namespace brimel::platform
