/*
 * Passes the request to the desktop shell, or drops it when none is set.
 */
#include "shell/desktop_shell.hpp"

namespace brimel::shell {

void ShellApp::show_main_window() {
    if (DesktopShell* shell = shell_.load()) shell->show_main_window();
}

}  // namespace brimel::shell
