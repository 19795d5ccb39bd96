#include "platform/window_lookup.hpp"

#include <system_error>

namespace brimel::platform {

namespace {

// Window trees are shallow; the bound only guards against a tree that answers in a cycle.
constexpr int kMaxAncestors = 64;

constexpr WindowTree::Window kNoWindow = 0;
constexpr WindowTree::Window kPointerRoot = 1;

std::optional<uint32_t> known_pid(std::optional<uint32_t> pid) {
    if (pid && *pid != 0) return pid;
    return std::nullopt;
}

}  // namespace

bool window_manager_running(WindowTree& tree) {
    const auto check = tree.supporting_wm_check(tree.root());
    if (!check || *check == kNoWindow) return false;
    const auto self = tree.supporting_wm_check(*check);
    return self && *self == *check;
}

std::optional<uint32_t> foreground_window_pid(WindowTree& tree) {
    if (window_manager_running(tree)) {
        if (const auto active = tree.active_window()) {
            // A hidden window is in front of nothing. A manager may leave the id of a window that
            // has gone in the property, and the X server may give that id to a new window later.
            if (*active == kNoWindow || !tree.is_viewable(*active)) return std::nullopt;
            return known_pid(tree.window_pid(*active));
        }
    }

    const auto focus = tree.input_focus();
    if (!focus || *focus == kNoWindow || *focus == kPointerRoot) return std::nullopt;
    const WindowTree::Window root = tree.root();
    WindowTree::Window window = *focus;
    for (int depth = 0; depth < kMaxAncestors && window != kNoWindow && window != root; ++depth) {
        if (auto pid = known_pid(tree.window_pid(window))) return pid;
        const auto up = tree.parent(window);
        if (!up) return std::nullopt;
        window = *up;
    }
    return std::nullopt;
}

std::optional<std::string> process_exe_path(uint32_t pid, const std::filesystem::path& proc_root) {
    if (pid == 0) return std::nullopt;
    std::error_code error;
    auto target = std::filesystem::read_symlink(proc_root / std::to_string(pid) / "exe", error);
    if (error || target.empty()) return std::nullopt;
    return target.string();
}

}  // namespace brimel::platform
