// The core's application handle: owns the managed state and the listeners; the shell supplies
// the sink that carries events to the page.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "handle/app_handle.hpp"
#include "secrets/kept_secret.hpp"
#include "secrets/secrets_store.hpp"
#include "updater/updater_settings.hpp"

namespace brimel {

// The handle that commands and background work share. The service setters swap pointers without
// the mutex while the accessors hand out plain references, so a reference taken before a swap may
// outlive its object.
class CoreApp : public AppHandle {
public:
    using PageSink = std::function<void(const std::string& event, const std::string& payload_json)>;

    CoreApp(store::Connection connection, platform::KnownFolders folders, Runtime& runtime);

    store::DbState& db() override { return db_; }
    store::VaultState& vault() override { return vault_; }
    const platform::KnownFolders& folders() const override { return folders_; }
    Runtime& runtime() override { return runtime_; }
    platform::Clipboard& clipboard() override { return *clipboard_; }
    // Valid only until set_secrets_store replaces the store. Unlike with_secrets, this holds no
    // share in it, so a caller off the secrets lane has nothing to keep it alive.
    secrets::SecretsStore& secrets() override { return *secrets_; }
    void with_secrets(std::function<void(secrets::SecretsStore&)> work) override;
    const secrets::KeptSecret& extension_secret() const override { return extension_secret_; }
    platform::ForegroundApp& foreground_app() override { return *foreground_app_; }
    platform::Keyboard& keyboard() override { return *keyboard_; }
    FollowUpTasks& follow_ups() override { return *follow_ups_; }
    platform::GlobalShortcuts& global_shortcuts() override { return *global_shortcuts_; }
    platform::Autostart& autostart() override { return *autostart_; }
    // Returns a copy, since the settings can be replaced under the mutex at any time.
    updater::UpdaterSettings updater_settings() const override;

    // Set by start-up before the first command runs; the secrets store on the secrets lane.
    void set_clipboard(std::shared_ptr<platform::Clipboard> clipboard) { clipboard_ = std::move(clipboard); }
    // The store is wrapped together with extension_secret_, the object that extension_secret()
    // returns. It belongs on the secrets lane because with_secrets reads the pointer there without
    // the mutex.
    void set_secrets_store(std::shared_ptr<secrets::SecretsStore> store) {
        secrets_ = std::make_shared<secrets::KeepingSecretsStore>(std::move(store), extension_secret_);
    }
    void set_foreground_app(std::shared_ptr<platform::ForegroundApp> app) { foreground_app_ = std::move(app); }
    void set_keyboard(std::shared_ptr<platform::Keyboard> keyboard) { keyboard_ = std::move(keyboard); }
    void set_follow_ups(std::shared_ptr<FollowUpTasks> tasks) { follow_ups_ = std::move(tasks); }
    void set_global_shortcuts(std::shared_ptr<platform::GlobalShortcuts> s) { global_shortcuts_ = std::move(s); }
    void set_autostart(std::shared_ptr<platform::Autostart> a) { autostart_ = std::move(a); }
    void set_updater_settings(updater::UpdaterSettings settings);

    // Runs on the caller's thread and returns once the listeners, in the order they were added,
    // and then the page sink have been called. The payload is passed on unparsed.
    void emit(const std::string& event, const std::string& payload_json) override;
    void listen(const std::string& event, Listener listener) override;

    // Set once by the shell before any event is sent; without one, events reach listeners only.
    void set_page_sink(PageSink sink);

private:
    store::DbState db_;
    store::VaultState vault_;
    platform::KnownFolders folders_;
    // Not owned. Jobs queued by with_secrets hold a pointer to this handle, so the run time must
    // have drained them before the handle is destroyed.
    Runtime& runtime_;
    std::shared_ptr<platform::Clipboard> clipboard_;
    // Declared before secrets_, so it exists before any store is wrapped around it and is
    // destroyed after that member.
    secrets::KeptSecret extension_secret_{"extension_secret"};
    std::shared_ptr<secrets::SecretsStore> secrets_;
    std::shared_ptr<platform::ForegroundApp> foreground_app_;
    std::shared_ptr<platform::Keyboard> keyboard_;
    std::shared_ptr<FollowUpTasks> follow_ups_;
    std::shared_ptr<platform::GlobalShortcuts> global_shortcuts_;
    std::shared_ptr<platform::Autostart> autostart_;
    updater::UpdaterSettings updater_settings_;
    // Guards updater_settings_, listeners_ and page_sink_, not the service pointers. It is mutable
    // because the const getter for the updater settings locks it.
    mutable std::mutex mutex_;
    // By event name. The shared pointers let emit copy a list without copying the callables, so a
    // listener keeps its own state from one event to the next.
    std::map<std::string, std::vector<std::shared_ptr<Listener>>> listeners_;
    PageSink page_sink_;
};

}  // namespace brimel
