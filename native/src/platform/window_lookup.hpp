// Which process owns the window in front, decided from what the window system tells (the active
// window a window manager announces, else the keyboard focus and its ancestors), and the program
// file of a process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brimel::platform {

// The few questions the lookup asks the window system; each answers none when it cannot tell
// (no such property, a window that is gone).
class WindowTree {
public:
    using Window = uint64_t;

    virtual ~WindowTree() = default;
    virtual Window root() = 0;
    // _NET_ACTIVE_WINDOW of the root: none when the property is absent, 0 when no window is active.
    virtual std::optional<Window> active_window() = 0;
    // _NET_SUPPORTING_WM_CHECK of a window.
    virtual std::optional<Window> supporting_wm_check(Window window) = 0;
    // _NET_WM_PID of a window.
    virtual std::optional<uint32_t> window_pid(Window window) = 0;
    virtual std::optional<Window> parent(Window window) = 0;
    // The window that has the keyboard focus (0 for none, 1 for "pointer root").
    virtual std::optional<Window> input_focus() = 0;
    // Whether the window is mapped and seen (false for one that is gone).
    virtual bool is_viewable(Window window) = 0;
};

// A window manager that follows the desktop conventions runs: the root names its check window and
// that window names itself (a manager that has ended leaves the root's property behind).
bool window_manager_running(WindowTree& tree);

// The process of the window in front: with a running window manager the active window's process;
// without one, that of the focus window or of its nearest ancestor that names a process.
std::optional<uint32_t> foreground_window_pid(WindowTree& tree);

// The program file of a running process, from the link `exe` of its folder below `proc_root`.
std::optional<std::string> process_exe_path(uint32_t pid,
                                            const std::filesystem::path& proc_root = "/proc");

}  // namespace brimel::platform
