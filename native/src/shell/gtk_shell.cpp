// The GTK shell: the window `main` with its web view on our scheme, the bridge, the tray, the
// automation hooks of test mode, and the main loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux/gtk_main_thread.hpp"
#include "runtime/run_mode.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/gtk_bridge.hpp"
#include "shell/gtk_downloads.hpp"
#include "shell/gtk_main_window.hpp"
#include "shell/gtk_scheme.hpp"
#include "shell/gtk_script_dialogs.hpp"
#include "shell/gtk_tray.hpp"
#include "shell/gtk_web_extensions.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/page_reloads.hpp"
#include "shell/scheme_responses.hpp"

namespace brimel::shell {

namespace {

// The name WebDriver clients give as `browserName`.
constexpr const char* kAutomationName = "brimel";

// Set by the tests that check the web process as it runs outside test mode.
constexpr const char* kUndumpableWebProcessVariable = "BRIMEL_TEST_UNDUMPABLE_WEB_PROCESS";

// One local page that never navigates elsewhere: no cache of other pages or resources, so the
// web process keeps nothing it would only need for browsing.
WebKitWebContext* create_page_context() {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

// Given to the view when it is made, so that the first page already runs with them. A page of
// text needs no GPU compositing, whose software GL (llvmpipe) keeps a compositor and its render
// threads alive in the web process. WebDriver's screenshots wait for a composited frame, so a
// view that a driver may control keeps WebKit's default.
WebKitSettings* create_page_settings(bool automation) {
    WebKitSettings* settings = webkit_settings_new();
    if (!automation)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

class GtkShell final : public DesktopShell, public ShellOperations {
public:
    GtkShell(ShellApp& app, const AppConfig& config) : app_(app), config_(config), bridge_(app, *this) {}

    ~GtkShell() override {
        app_.attach(nullptr);
        app_.set_page_sink(nullptr);
        // The window and its view stay until the process ends: the main loop is over.
    }

    Status create() {
        // A stop signal during the setup step is handled as soon as the main loop runs.
        auto quit = +[](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_CONTINUE;
        };
        g_unix_signal_add(SIGINT, quit, nullptr);
        g_unix_signal_add(SIGTERM, quit, nullptr);

        automation_ = is_test_mode();
        auto icon = TRY(window_icon_pixbuf(config_.default_window_icon));
        icon_ = icon;
        window_ = create_main_window(config_.main_window, icon_, /*hide_on_close=*/true);
        // Only a WebDriver session (test mode) destroys the window, by closing the view; the
        // program then ends.
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             auto* shell = static_cast<GtkShell*>(self);
                             shell->window_ = nullptr;
                             shell->view_ = nullptr;
                             gtk_main_quit();
                         }),
                         this);

        WebKitWebContext* context = create_page_context();
        register_page_scheme(context);
        save_downloads_privately(context);
        // The web process is as unreadable as the main process; test mode keeps both readable
        // for the tests that look into them, unless a test asks for the web process as it ships.
        load_own_web_extensions(context, automation_ && !test_mode_variable(kUndumpableWebProcessVariable));
        if (automation_) {
            webkit_web_context_set_automation_allowed(context, TRUE);
            g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
        }
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        WebKitSettings* settings = create_page_settings(automation_);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, "settings", settings, "is-controlled-by-automation",
                                             automation_ ? TRUE : FALSE, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        g_object_unref(context);  // the view keeps all three
        // The view shows only our own page, whose copy buttons write the clipboard after an
        // awaited command (outside the click's user gesture, which the web view would require).
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
        if (!automation_) {
            // No Back, Forward, Reload menu: a reload would throw the page's state away. The
            // page's own menus are drawn by the page and stay. A driven session keeps WebKit's
            // own dialogs, which the driver answers.
            g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                                   WebKitHitTestResult*, gpointer) { return TRUE; }),
                             nullptr);
            use_own_script_dialogs(view_, GTK_WINDOW(window_));
        }
        if (automation_) {
            webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
            g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                                 auto* shell = static_cast<GtkShell*>(self);
                                 if (shell->window_) gtk_widget_destroy(shell->window_);
                             }),
                             this);
        }
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        bridge_.attach(view_, webkit_web_view_get_user_content_manager(view_));

        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
        // The window exists on the display from the start (title, icon, hints), unmapped.
        gtk_widget_realize(window_);
        load_page(view_);

        app_.set_page_sink([this](const std::string& event, const std::string& payload) {
            bridge_.post_event(event, payload);
        });
        app_.attach(this);
        return {};
    }

    Status build_tray() override {
        TrayHandlers handlers;
        handlers.on_click = [this](TrayAction action) { on_tray_click(action); };
        handlers.on_menu_item = [this](std::string_view id) { on_tray_menu_event(id); };
        tray_ = TRY(Tray::create(icon_, std::move(handlers)));
        return {};
    }

    void set_tray_tooltip(const std::string& text) override {
        platform::invoke_on_main([this, text] {
            if (tray_) tray_->set_tooltip(text);
        });
    }

    void show_main_window() override {
        platform::invoke_on_main([this] { show_main_window_internal(window_); });
    }

    void activate_quick_paste() override {
        platform::invoke_on_main([this] {
            show_main_window_internal(window_);
            app_.emit("quick-paste-activated", "null");
        });
    }

    void quit() override {
        platform::invoke_on_main([] { gtk_main_quit(); });
    }

    void run() override { gtk_main(); }

    // ShellOperations (main thread)
    Status hide_window(std::string_view label) override {
        if (label != config_.main_window.label) return fail("window \"" + std::string(label) + "\" not found");
        if (window_) gtk_widget_hide(window_);
        return {};
    }

    Status open_external(const std::string& address) override {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
        std::string text = "could not open " + address + ": " + (error ? error->message : "no handler");
        if (error) g_error_free(error);
        return fail(std::move(text));
    }

private:
    void on_tray_click(TrayAction action) {
        switch (action) {
            case TrayAction::ToggleWindow:
                toggle_main_window(window_);
                break;
            case TrayAction::QuickPaste:
                activate_quick_paste();
                break;
            case TrayAction::None:
                break;
        }
    }

    void on_tray_menu_event(std::string_view id) {
        if (id == "open") {
            show_main_window_internal(window_);
        } else if (id == "settings") {
            show_main_window_internal(window_);
            app_.emit("navigate-to-settings", "null");
        } else if (id == "quit") {
            gtk_main_quit();
        }
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* shell = static_cast<GtkShell*>(self);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string address = uri ? uri : "";
        NavigationRequest request{address, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                  webkit_navigation_action_get_navigation_type(action) ==
                                      WEBKIT_NAVIGATION_TYPE_LINK_CLICKED};
        switch (decide_navigation(request)) {
            case NavigationVerdict::Allow:
                webkit_policy_decision_use(decision);
                break;
            case NavigationVerdict::OpenExternally:
                webkit_policy_decision_ignore(decision);
                if (auto opened = shell->open_external(address); !opened)
                    std::fprintf(stderr, "[shell] %s\n", opened.error().c_str());
                break;
            case NavigationVerdict::Refuse:
                webkit_policy_decision_ignore(decision);
                std::fprintf(stderr, "[shell] navigation refused: %s\n", address.c_str());
                break;
        }
        return TRUE;
    }

    // A crashed page would leave the window blank until the program restarts: load it again (its
    // listeners went with it, and the new page registers its own).
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or ended by the program";
        auto wait = shell->reloads_.after_crash(PageReloads::Clock::now());
        if (wait.count() == 0) {
            std::fprintf(stderr, "[shell] the page's process ended (%s); loading the page again\n", why);
            shell->load_page(view);
            return;
        }
        std::fprintf(stderr, "[shell] the page's process ended (%s); loading the page again in %lld s\n", why,
                     static_cast<long long>(wait.count()));
        if (shell->reload_source_ != 0) g_source_remove(shell->reload_source_);
        shell->reload_source_ = g_timeout_add_seconds(
            static_cast<guint>(wait.count()),
            +[](gpointer self) -> gboolean {
                auto* shell = static_cast<GtkShell*>(self);
                shell->reload_source_ = 0;
                shell->load_page(shell->view_);
                return G_SOURCE_REMOVE;
            },
            shell);
    }

    void load_page(WebKitWebView* view) {
        webkit_web_view_load_uri(view, page_address(config_.main_window.url).c_str());
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, kAutomationName);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
    }

    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        // Hidden elements cannot be clicked: a driven window is shown.
        show_main_window_internal(shell->window_);
        return shell->view_;
    }

    ShellApp& app_;
    AppConfig config_;
    PageBridge bridge_;
    bool automation_ = false;
    GdkPixbuf* icon_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<Tray> tray_;
    PageReloads reloads_;
    guint reload_source_ = 0;
};

}  // namespace

void prepare_web_engine() {
    // WebKit's watch over the system's free memory reads /proc on a thread of the program every
    // few seconds for as long as it runs, idle or not. WebKit reads the switch when the first web
    // context is made; it is set before any thread starts, since setenv races with getenv.
    setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", /*overwrite=*/0);
}

bool open_display() {
    // The class of every window ("brimel", "Brimel"). No application name is set: GTK would give
    // it as title to its tooltip and menu windows, and only the window `main` is called "Brimel".
    g_set_prgname("brimel");
    return gtk_init_check(nullptr, nullptr);
}

Result<std::unique_ptr<DesktopShell>> DesktopShell::create(ShellApp& app, const AppConfig& config) {
    auto shell = std::make_unique<GtkShell>(app, config);
    TRY(shell->create());
    return std::unique_ptr<DesktopShell>(std::move(shell));
}

}  // namespace brimel::shell
