#include "lib.hpp"

#include <pthread.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "clipboard/watcher.hpp"
#include "commands/shortcut.hpp"
#include "core/background_loops.hpp"
#include "core/follow_ups.hpp"
#include "core/instance_listener.hpp"
#include "core/secrets_setup.hpp"
#include "core/tray_tooltip.hpp"
#include "http/loopback_server.hpp"
#include "outbound/delivery.hpp"
#include "outbound/sync_on_request.hpp"
#include "platform/instance_lock.hpp"
#include "platform/linux/gtk_clipboard.hpp"
#include "platform/linux/gtk_main_thread.hpp"
#include "platform/linux/x11_foreground_app.hpp"
#include "platform/linux/x11_global_shortcuts.hpp"
#include "platform/linux/xtest_keyboard.hpp"
#include "platform/xdg_autostart.hpp"
#include "runtime/fatal_signals.hpp"
#include "runtime/run_mode.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_config.hpp"
#include "shell/desktop_shell.hpp"
#include "store/database.hpp"
#include "updater/update_task.hpp"
#include "updater/updater_settings.hpp"
#include "util/file_io.hpp"
#include "util/heap.hpp"

namespace brimel {

namespace {

constexpr size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr int kConfigBuilderFailedExitCode = 101;
constexpr const char* kRunFailedText = "Error while running Brimel application";
constexpr const char* kDatabaseFailedText = "Failed to initialize Brimel database";
constexpr const char* kDatabaseFailedNoticePrefix = "Impossible d'ouvrir l'historique de Brimel : ";
constexpr const char* kAlreadyRunningNotice =
    "Brimel est deja lance : ouvrez-le depuis son icone dans la zone de notification";
// How long a second start keeps asking a first one that may still be starting.
constexpr std::chrono::seconds kFirstStartBound{8};
// How long a second start's request waits for the main loop to show the window.
constexpr std::chrono::seconds kShowWindowBound{2};

// Started from a menu, nobody reads standard error: what stops the start is said here too.
void tell_desktop_user(const std::string& text) {
    if (auto told = shell::show_desktop_notice(kNoticeTitle, text); !told)
        std::fprintf(stderr, "[app] the desktop notice could not be shown: %s\n", told.error().c_str());
}

// One program per data folder, from before the database opens to the end. When another holds the
// folder, this start asks it to show its window and answers the exit code, 0. Without a lock
// (a folder that cannot be made or locked) the start goes on: the database says what is wrong.
std::optional<int> hold_data_folder(const std::filesystem::path& folder, std::optional<platform::InstanceLock>& held) {
    if (!make_private_folder(folder)) return std::nullopt;
    auto lock = platform::InstanceLock::take(folder / platform::kInstanceLockFileName);
    if (lock) {
        held.emplace(std::move(*lock));
        return std::nullopt;
    }
    if (!lock.error().held_elsewhere) {
        std::fprintf(stderr, "[app] %s; going on without the one-instance lock\n", lock.error().text.c_str());
        return std::nullopt;
    }
    // A double click starts two programs at once: the first may not listen yet, so ask again a while.
    const auto deadline = std::chrono::steady_clock::now() + kFirstStartBound;
    auto asked = ask_running_instance_to_show(folder / kInstanceSocketFileName);
    while (!asked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        asked = ask_running_instance_to_show(folder / kInstanceSocketFileName);
    }
    if (asked) {
        std::fprintf(stderr, "[app] Brimel is already running: its window is shown\n");
    } else {
        std::fprintf(stderr, "[app] Brimel is already running; its window could not be shown: %s\n",
                     asked.error().c_str());
        tell_desktop_user(kAlreadyRunningNotice);
    }
    return 0;
}

// A second start's request, answered on the main loop as the tray's "Ouvrir Brimel" is.
Status show_window_on_main_loop(shell::DesktopShell& desktop, const std::stop_token& stop) {
    auto shown = platform::ask_main_loop<bool>(stop, kShowWindowBound,
                                               [&desktop](std::shared_ptr<platform::MainLoopReply<bool>> reply) {
                                                   desktop.show_main_window();
                                                   reply->give(true);
                                               });
    if (!shown) return fail(shown.error());
    return {};
}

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
    // and the passwords the page hands over. Tests and the end-to-end runs keep both, and write
    // a crash's stack to their log.
    if (!is_test_mode())
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    else
        print_fatal_signals();
    give_large_blocks_own_mappings();
    store::preallocate_page_cache();

    const platform::KnownFolders folders = platform::known_folders_from_env();
    const std::filesystem::path database = store::database_path(folders);
    std::optional<platform::InstanceLock> instance;
    if (auto stop = hold_data_folder(database.parent_path(), instance)) return *stop;

    auto connection = store::init_database_at(database);
    if (!connection) {
        std::fprintf(stderr, "%s: %s\n", kDatabaseFailedText, connection.error().c_str());
        tell_desktop_user(kDatabaseFailedNoticePrefix + connection.error() + " (" + database.string() + ")");
        return 1;
    }

    // The managed state: the database inside its lock, then the vault without a key.
    Runtime runtime;
    auto app = std::make_unique<shell::ShellApp>(std::move(*connection), folders, runtime);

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

    std::unique_ptr<InstanceListener> listener;
    if (instance) {
        auto listening = InstanceListener::listen(
            database.parent_path() / kInstanceSocketFileName,
            [quick_paste, stop = runtime.stop_token()] { return show_window_on_main_loop(*quick_paste, stop); });
        if (listening) listener = std::move(*listening);
        else std::fprintf(stderr, "[app] a second start cannot reach this one: %s\n", listening.error().c_str());
    }

    (*desktop)->run();
    listener.reset();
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
