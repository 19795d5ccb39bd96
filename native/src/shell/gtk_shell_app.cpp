/*
 * Passes window and quit requests to the attached shell, dropping them when there is none, and
 * shows desktop notices through libnotify.
 */
#include <libnotify/notify.h>

#include <mutex>

#include "shell/desktop_shell.hpp"
#include "shell/gtk_notice_body.hpp"

namespace brimel::shell {

void ShellApp::show_main_window() {
    // The pointer is loaded once, so the test and the call see the same value.
    if (DesktopShell* shell = shell_.load()) shell->show_main_window();
}

void ShellApp::quit_app() {
    if (DesktopShell* shell = shell_.load()) shell->quit();
}

Status ShellApp::notify(const std::string& title, const std::string& body) { return show_desktop_notice(title, body); }

Status show_desktop_notice(const std::string& title, const std::string& body) {
    static std::once_flag once;
    static bool ready = false;
    // Initialised on the first notice, once even with concurrent callers; a failure is kept, and
    // later notices fail without another try.
    std::call_once(once, [] { ready = notify_init("Brimel"); });
    if (!ready) return fail("the desktop notification service could not be started");
    NotifyNotification* notice =
        notify_notification_new(title.c_str(), notice_body_markup(body).c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(notice, &error);
    g_object_unref(notice);
    if (shown) return {};
    std::string text = error ? error->message : "the notice was refused";
    if (error) g_error_free(error);
    return fail(std::move(text));
}

}  // namespace brimel::shell
