/*
 * Checks how the process behind the foreground window is found, and how a process id leads to the
 * path and name of its program. FakeTree holds a scripted window tree; foreground_window_pid asks
 * it whether a live window manager runs, then goes by the active window or by the focus and its
 * ancestors. Windows in one tree carry different pids, so the number that comes back shows which
 * way was taken. The last test builds a folder shaped like /proc and then looks up the running
 * test itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_lookup.hpp"
#include "clipboard/source_app.hpp"
#include "support/temp_dir.hpp"

namespace brimel::platform {
namespace {

using Window = WindowTree::Window;
constexpr Window kRoot = 100;

// A window tree of scripted properties; windows not listed are gone (every question answers none).
struct FakeWindow {
    // The tests fill this struct by position: check window, pid, parent, viewable. A field added
    // in between would shift their values.
    std::optional<Window> wm_check;
    std::optional<uint32_t> pid;
    Window parent = kRoot;
    bool viewable = true;
};

// Answers from plain fields that a test may change between two lookups. A question about an
// unlisted window gives none or false and does not fail, as for a window that closed in the middle
// of a lookup.
class FakeTree : public WindowTree {
public:
    std::map<Window, FakeWindow> windows;
    std::optional<Window> active;
    std::optional<Window> focus;

    Window root() override { return kRoot; }
    std::optional<Window> active_window() override { return active; }
    std::optional<Window> supporting_wm_check(Window w) override {
        // The root has no entry in the map, so its check window comes from a field of its own.
        // Asked for its pid or parent, the root gives none.
        if (w == kRoot) return root_wm_check;
        auto it = windows.find(w);
        return it == windows.end() ? std::nullopt : it->second.wm_check;
    }
    std::optional<uint32_t> window_pid(Window w) override {
        auto it = windows.find(w);
        return it == windows.end() ? std::nullopt : it->second.pid;
    }
    std::optional<Window> parent(Window w) override {
        auto it = windows.find(w);
        if (it == windows.end()) return std::nullopt;
        return it->second.parent;
    }
    std::optional<Window> input_focus() override { return focus; }
    bool is_viewable(Window w) override {
        auto it = windows.find(w);
        return it != windows.end() && it->second.viewable;
    }

    std::optional<Window> root_wm_check;

    // A live window manager whose check window is 5.
    void with_window_manager() {
        // The root names window 5 and window 5 names itself. Both halves are needed before the
        // manager counts as running.
        root_wm_check = 5;
        windows[5] = {5, 1, kRoot};
    }
};

TEST(ForegroundWindowPid, WithAWindowManagerTheActiveWindowDecides) {
    struct Case {
        std::string name;
        std::optional<Window> active;
        std::optional<uint32_t> expected;
    };
    // Window 20 has the focus and pid 7 in all of these cases, so an expected none shows that the
    // lookup does not fall back to the focus once there is an active-window property. An id of 0
    // is a property that names no window, while nullopt is no property at all.
    const std::vector<Case> cases = {
        {"the active window's process", 10, 42},
        {"no active window, though a window has the focus", 0, std::nullopt},
        {"an active window that names no process", 11, std::nullopt},
        {"an active window that names process 0", 12, std::nullopt},
        {"an active window that is gone", 99, std::nullopt},
        // The id a manager left behind, now the program's own hidden window's.
        {"an active window that is not mapped", 13, std::nullopt},
        {"no active-window property: the focus decides", std::nullopt, 7},
    };
    for (const auto& c : cases) {
        FakeTree tree;
        tree.with_window_manager();
        tree.windows[10] = {std::nullopt, 42, kRoot};
        tree.windows[11] = {std::nullopt, std::nullopt, kRoot};
        tree.windows[12] = {std::nullopt, 0, kRoot};
        // It does have a pid, so 43 would come back if the lookup did not ask whether the window
        // is viewable.
        tree.windows[13] = {std::nullopt, 43, kRoot, false};
        tree.windows[20] = {std::nullopt, 7, kRoot};
        tree.focus = 20;
        tree.active = c.active;
        EXPECT_TRUE(window_manager_running(tree)) << c.name;
        EXPECT_EQ(foreground_window_pid(tree), c.expected) << c.name;
    }
}

TEST(ForegroundWindowPid, WithoutAWindowManagerTheFocusAndItsAncestorsDecide) {
    struct Case {
        std::string name;
        std::optional<Window> focus;
        std::optional<uint32_t> expected;
    };
    // 30 (pid 7) holds 31 (no pid) holds 32 (pid 0) holds 33 (no pid); 40 has no process on its way
    // to the root; 50 and 51 are each other's parent; 60's parent is gone.
    const std::vector<Case> cases = {
        {"the focus window names its process", 30, 7},
        {"the nearest ancestor that names a process", 33, 7},
        {"no window on the way to the root names one", 40, std::nullopt},
        {"a cycle of parents", 50, std::nullopt},
        {"an ancestor that is gone", 60, std::nullopt},
        {"no focus", 0, std::nullopt},
        {"the focus follows the pointer", 1, std::nullopt},
        {"the focus cannot be read", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeTree tree;
        tree.windows[30] = {std::nullopt, 7, kRoot};
        tree.windows[31] = {std::nullopt, std::nullopt, 30};
        tree.windows[32] = {std::nullopt, 0, 31};
        // From 33 the walk passes 32, whose pid 0 does not count, then 31 without a pid, and ends
        // at 30 with pid 7.
        tree.windows[33] = {std::nullopt, std::nullopt, 32};
        tree.windows[40] = {std::nullopt, std::nullopt, kRoot};
        // From here the root is never reached, so the walk needs an end of its own; without one
        // this case would hang.
        tree.windows[50] = {std::nullopt, std::nullopt, 51};
        tree.windows[51] = {std::nullopt, std::nullopt, 50};
        // 61 is not in the map, so the walk finds neither a pid nor a further parent there.
        tree.windows[60] = {std::nullopt, std::nullopt, 61};
        tree.focus = c.focus;
        // An active-window property without a live manager is not believed.
        tree.active = 30;
        EXPECT_FALSE(window_manager_running(tree)) << c.name;
        EXPECT_EQ(foreground_window_pid(tree), c.expected) << c.name;
    }
}

TEST(ForegroundWindowPid, AManagerThatHasEndedIsNotBelieved) {
    FakeTree tree;
    tree.windows[10] = {std::nullopt, 42, kRoot};
    tree.windows[20] = {std::nullopt, 7, kRoot};
    // The active window leads to 42 and the focus to 7, so the result tells which of them was
    // believed.
    tree.active = 10;
    tree.focus = 20;

    tree.root_wm_check = 5;  // its check window is gone
    EXPECT_EQ(foreground_window_pid(tree), 7u);
    tree.windows[5] = {6, std::nullopt, kRoot};  // a check window that names another window
    EXPECT_EQ(foreground_window_pid(tree), 7u);
    tree.windows[5] = {5, std::nullopt, kRoot};  // alive
    EXPECT_EQ(foreground_window_pid(tree), 42u);
}

TEST(ProcessExePath, ReadsTheProgramLinkAndNamesTheProgramAsTheWatcherDoes) {
    test::TempDir proc;
    namespace fs = std::filesystem;
    fs::create_directories(proc.path() / "12");
    // A symlink can be made without its target, and the lookup has to return what the link says,
    // so these programs need not be installed.
    fs::create_symlink("/usr/bin/zenity", proc.path() / "12" / "exe");
    fs::create_directories(proc.path() / "34");
    fs::create_symlink("/opt/build/brimel", proc.path() / "34" / "exe");
    fs::create_directories(proc.path() / "56");  // a process whose link cannot be read

    EXPECT_EQ(process_exe_path(12, proc.path()), "/usr/bin/zenity");
    EXPECT_EQ(process_exe_path(56, proc.path()), std::nullopt);
    // 78 has no folder at all and 0 names no program; both give none, just like the link that
    // cannot be read.
    EXPECT_EQ(process_exe_path(78, proc.path()), std::nullopt);
    EXPECT_EQ(process_exe_path(0, proc.path()), std::nullopt);

    EXPECT_EQ(clipboard::app_display_name(*process_exe_path(12, proc.path())), "zenity");
    // The program's own file on Linux has no ".exe": it still reads as the program itself.
    EXPECT_TRUE(clipboard::is_own_app(clipboard::app_display_name(*process_exe_path(34, proc.path()))));

    // Without a folder argument the lookup uses its default, so this reads the real link of the
    // running process. The name expected below is that of the test binary and has to follow the
    // build target.
    const auto self = process_exe_path(static_cast<uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_EQ(fs::path(*self).filename(), "platform_window_lookup_test");
}

}  // namespace
}  // namespace brimel::platform
