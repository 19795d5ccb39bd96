/*
 * Builds the application handle, queues work for the secrets store and carries events to the
 * listeners and the page. One mutex covers the listener map, the page sink and the updater
 * settings. Secrets jobs go through the run time's ordered lane, so each one sees the store that
 * the jobs before it left in place.
 */
#include "core/app.hpp"

#include <cstdio>
#include <exception>

#include "util/secret_memory.hpp"

namespace brimel {

// Each service pointer starts on an object that stands for its absence, not on null, so the
// accessors can dereference it before start-up sets the real one.
CoreApp::CoreApp(store::Connection connection, platform::KnownFolders folders, Runtime& runtime)
    : db_(std::move(connection)),
      folders_(std::move(folders)),
      runtime_(runtime),
      clipboard_(std::make_shared<platform::NoClipboard>()),
      secrets_(std::make_shared<secrets::UnopenedSecretsStore>()),
      foreground_app_(std::make_shared<platform::NoForegroundApp>()),
      keyboard_(std::make_shared<platform::NoKeyboard>()),
      follow_ups_(std::make_shared<NoFollowUpTasks>()),
      global_shortcuts_(std::make_shared<platform::NoGlobalShortcuts>()),
      autostart_(std::make_shared<platform::NoAutostart>()) {}

void CoreApp::with_secrets(std::function<void(secrets::SecretsStore&)> work) {
    runtime_.spawn_blocking_in_order([this, work = std::move(work)]() mutable {
        run_in_secret_scope([&] {
            try {
                // Copying the shared pointer keeps this store alive until the job ends, even if
                // the job itself calls set_secrets_store.
                const auto store = secrets_;  // the opening job replaces it
                work(*store);
            } catch (const std::exception& e) {
                // One job that throws must not end the lane's thread, nor the program.
                std::fprintf(stderr, "[secrets] a job failed: %s\n", e.what());
            }
            work = nullptr;  // what it captured goes inside the scope
        });
    });
}

void CoreApp::emit(const std::string& event, const std::string& payload_json) {
    std::vector<std::shared_ptr<Listener>> targets;
    PageSink sink;
    {
        std::lock_guard lock(mutex_);
        // Looked up with find, so that an event nobody listens to adds no empty entry. The list is
        // copied: a listener added while this event runs hears only the next one.
        if (auto it = listeners_.find(event); it != listeners_.end()) targets = it->second;
        sink = page_sink_;
    }
    // Listeners and the sink run outside our mutex so that they may emit or listen themselves.
    for (auto& l : targets) (*l)(payload_json);
    if (sink) sink(event, payload_json);
}

void CoreApp::listen(const std::string& event, Listener listener) {
    std::lock_guard lock(mutex_);
    // No method removes a listener, so whatever it captures must stay valid as long as events are
    // emitted.
    listeners_[event].push_back(std::make_shared<Listener>(std::move(listener)));
}

updater::UpdaterSettings CoreApp::updater_settings() const {
    std::lock_guard lock(mutex_);
    return updater_settings_;
}

void CoreApp::set_updater_settings(updater::UpdaterSettings settings) {
    std::lock_guard lock(mutex_);
    updater_settings_ = std::move(settings);
}

void CoreApp::set_page_sink(PageSink sink) {
    std::lock_guard lock(mutex_);
    page_sink_ = std::move(sink);
}

}  // namespace brimel
