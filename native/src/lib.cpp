#include "lib.hpp"

#include <pthread.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "clipboard/watcher.hpp"
#include "commands/shortcut.hpp"
#include "core/background_loops.hpp"
#include "core/follow_ups.hpp"
#include "core/secrets_setup.hpp"
#include "core/tray_tooltip.hpp"
#include "http/loopback_server.hpp"
#include "outbound/delivery.hpp"
#include "outbound/sync_on_request.hpp"
#include "platform/linux/gtk_clipboard.hpp"
#include "platform/linux/x11_foreground_app.hpp"
#include "platform/linux/x11_global_shortcuts.hpp"
#include "platform/linux/xtest_keyboard.hpp"
#include "platform/xdg_autostart.hpp"
#include "runtime/run_mode.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_config.hpp"
#include "shell/desktop_shell.hpp"
#include "store/database.hpp"
#include "updater/update_task.hpp"
#include "updater/updater_settings.hpp"
#include "util/heap.hpp"

namespace brimel {

namespace {

constexpr size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr int kConfigBuilderFailedExitCode = 101;
constexpr const char* kRunFailedText = "Error while running Brimel application";

struct ConfigJob {
    std::optional<shell::AppConfig> config;
    std::string error;
};

void* build_config(void* data) {
    auto* job = static_cast<ConfigJob*>(data);
    try {
        job->config = shell::build_app_context();
    } catch (const std::exception& e) {
        job->error = e.what();
    } catch (...) {
        job->error = "unknown failure";
    }
    return nullptr;
}

// The configuration builder needs a deep stack: it runs on a thread of its own with 8 MiB.
// Answers the exit code when the program must stop.
std::optional<int> build_config_on_large_stack(ConfigJob& job) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    int rc = pthread_attr_setstacksize(&attr, kConfigThreadStack);
    if (rc == 0) rc = pthread_create(&thread, &attr, build_config, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        return 1;
    }
    pthread_join(thread, nullptr);
    if (!job.config) {
        std::fprintf(stderr, "[app] the generated application configuration failed while it was being built: %s\n",
                     job.error.c_str());
        return kConfigBuilderFailedExitCode;
    }
    return std::nullopt;
}

// The setup step, on the main thread once the window exists. Only the tray can fail it.
Status setup_app(shell::ShellApp& app, shell::DesktopShell& desktop) {
    start_secrets_setup(app);
    commands::register_global_shortcut_at_start(app);
    TRY(desktop.build_tray());
    clipboard::watch_clipboard(app);
    listen_tray_tooltip(app, [&desktop](const std::string& text) { desktop.set_tray_tooltip(text); });
    expire_clips_loop(app);
    updater::update_check_task(app);
    http::start_http_server(app);
    outbound::delivery_retry_loop(app);
    outbound::start_sync_on_request(app);
    sync_tick_loop(app);
    return {};
}

}  // namespace

int run() {
    shell::prepare_web_engine();
    // No core file and no attaching debugger of the same user: either would read the vault's key
    // and the passwords the page hands over. Tests and the end-to-end runs keep both.
    if (!is_test_mode()) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    give_large_blocks_own_mappings();
    store::preallocate_page_cache();

    auto connection = store::init_database();
    if (!connection) {
        std::fprintf(stderr, "Failed to initialize Brimel database: %s\n", connection.error().c_str());
        return 1;
    }

    // The managed state: the database inside its lock, then the vault without a key.
    Runtime runtime;
    auto app = std::make_unique<shell::ShellApp>(std::move(*connection), platform::known_folders_from_env(), runtime);

    ConfigJob job;
    if (auto stop = build_config_on_large_stack(job)) return *stop;
    app->set_updater_settings(
        updater::updater_settings_from_config(job.config->plugins.value("updater", nlohmann::json::object()),
                                              job.config->version,
                                              platform::own_executable_path().value_or(std::filesystem::path())));

    if (!shell::open_display()) {
        std::fprintf(stderr, "%s: %s\n", kRunFailedText, shell::kNoDisplayText);
        return 1;
    }
    auto desktop = shell::DesktopShell::create(*app, *job.config);
    if (!desktop) {
        std::fprintf(stderr, "%s: %s\n", kRunFailedText, desktop.error().c_str());
        return 1;
    }
    app->set_clipboard(std::make_shared<platform::GtkClipboard>(runtime.stop_token()));
    app->set_foreground_app(std::make_shared<platform::X11ForegroundApp>());
    app->set_keyboard(std::make_shared<platform::XTestKeyboard>());
    app->set_follow_ups(std::make_shared<ProgramFollowUps>());
    shell::DesktopShell* quick_paste = desktop->get();
    app->set_global_shortcuts(std::make_shared<platform::X11GlobalShortcuts>(
        [quick_paste] { quick_paste->activate_quick_paste(); }, runtime.stop_token()));
    app->set_autostart(std::make_shared<platform::XdgAutostart>(
        platform::xdg_autostart_folder_from_env(), platform::own_executable_path(), platform::kAppIdentifier));
    if (auto setup = setup_app(*app, **desktop); !setup) {
        std::fprintf(stderr, "%s: %s\n", kRunFailedText, setup.error().c_str());
        return 1;
    }

    (*desktop)->run();
    if (!runtime.shutdown(kShutdownBound)) {
        // The jobs still running hold the app and the database: no destructor may run under them.
        // SQLite's journal keeps the database whole through an abrupt end.
        std::fprintf(stderr, "[app] some work was still running %lld s after the end was asked; leaving without it\n",
                     static_cast<long long>(kShutdownBound.count()));
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace brimel
