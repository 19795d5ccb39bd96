/*
 * Finds the process behind the window in front by putting small questions to the X server.
 * XWindowTree answers them one at a time (active window, parent, focus, pid), and
 * foreground_window_pid turns those answers into a process id. The tree borrows the connection
 * that X11ForegroundApp opens and closes, so it exists only while that connection does. One lookup
 * can take several round trips, during which the mutex keeps the connection to one thread.
 */
#include "platform/linux/x11_foreground_app.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace brimel::platform {

namespace {

// Answers the window system's questions over one connection. A window can vanish between two
// questions: the request then fails (BadWindow, which GDK's error handler ignores for connections
// it did not open) and the answer is none.
class XWindowTree : public WindowTree {
public:
    explicit XWindowTree(Display* display)
        : display_(display),
          active_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
          wm_check_(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
          pid_(XInternAtom(display, "_NET_WM_PID", False)) {}

    Window root() override { return DefaultRootWindow(display_); }
    std::optional<Window> active_window() override { return property(root(), active_, XA_WINDOW); }
    std::optional<Window> supporting_wm_check(Window window) override { return property(window, wm_check_, XA_WINDOW); }
    std::optional<uint32_t> window_pid(Window window) override {
        auto value = property(window, pid_, XA_CARDINAL);
        if (!value) return std::nullopt;
        return static_cast<uint32_t>(*value);
    }
    std::optional<Window> parent(Window window) override {
        ::Window root_of = 0, parent_of = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &root_of, &parent_of, &children, &count)) return std::nullopt;
        // The list of children is of no use here, but XQueryTree allocates it and leaves freeing
        // it to the caller. For the root window the parent comes back as 0, a value and not none.
        if (children) XFree(children);
        return parent_of;
    }
    std::optional<Window> input_focus() override {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus;
    }

    bool is_viewable(Window window) override {
        XWindowAttributes attributes{};
        // IsViewable asks for more than a mapped window: its ancestors must be mapped too.
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

private:
    // The first 32-bit value of a property of the given type.
    std::optional<Window> property(Window window, Atom name, Atom type) {
        Atom actual_type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display_, window, name, 0, 1, False, type, &actual_type, &format,
                                              &count, &after, &data);
        std::optional<Window> value;
        // A property of another type still gives Success, with no items, so type, format and count
        // are checked as well. Xlib hands over 32-bit items as an array of longs, 8 bytes each on
        // 64-bit Linux, hence the read through unsigned long.
        if (status == Success && actual_type == type && format == 32 && count >= 1 && data)
            value = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data) XFree(data);
        return value;
    }

    Display* display_;
    Atom active_;
    Atom wm_check_;
    Atom pid_;
};

}  // namespace

X11ForegroundApp::X11ForegroundApp() : display_(XOpenDisplay(nullptr)) {
    if (display_) tree_ = std::make_unique<XWindowTree>(display_);
}

X11ForegroundApp::~X11ForegroundApp() {
    // The tree uses the connection, so it goes first.
    tree_.reset();
    if (display_) XCloseDisplay(display_);
}

std::optional<uint32_t> X11ForegroundApp::foreground_process_id() {
    std::lock_guard lock(mutex_);
    if (!tree_) return std::nullopt;
    return foreground_window_pid(*tree_);
}

std::optional<std::string> X11ForegroundApp::process_image_path(uint32_t pid) { return process_exe_path(pid); }

}  // namespace brimel::platform
