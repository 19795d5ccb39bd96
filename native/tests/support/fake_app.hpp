// A core on a temporary data folder whose application handle records every emitted event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "platform/fake/fixed_foreground_app.hpp"
#include "platform/fake/memory_autostart.hpp"
#include "platform/fake/memory_clipboard.hpp"
#include "platform/fake/recorded_global_shortcuts.hpp"
#include "platform/fake/recorded_keyboard.hpp"
#include "support/recorded_follow_ups.hpp"
#include "support/temp_dir.hpp"

namespace brimel::test {

struct RecordedEvent {
    std::string name;
    std::string payload;  // JSON text
};

class FakeApp : public CoreApp {
public:
    // Opens a migrated database in a fresh temporary folder, which also serves as home and data folder.
    static std::unique_ptr<FakeApp> create();

    FakeApp(store::Connection connection, platform::KnownFolders folders, std::unique_ptr<TempDir> dir,
            std::unique_ptr<Runtime> runtime);
    ~FakeApp() override;

    void emit(const std::string& event, const std::string& payload_json) override;
    void show_main_window() override;
    Status notify(const std::string& title, const std::string& body) override;
    std::vector<std::pair<std::string, std::string>> notices() const;
    // Notices fail with `error` from now on; nullopt accepts them again.
    void refuse_notices(std::optional<std::string> error);
    void quit_app() override;
    int quits() const;
    // Counted, not done: the tests' memory is not the program's.
    void release_freed_memory() override;
    int memory_releases() const;

    platform::MemoryClipboard& fake_clipboard() { return *clipboard_; }
    secrets::MemorySecretsStore& memory_secrets() { return *secrets_; }
    platform::FixedForegroundApp& fake_foreground() { return *foreground_; }
    platform::RecordedKeyboard& fake_keyboard() { return *keyboard_; }
    RecordedFollowUps& recorded_follow_ups() { return *follow_ups_; }
    platform::RecordedGlobalShortcuts& fake_shortcuts() { return *shortcuts_; }
    platform::MemoryAutostart& fake_autostart() { return *autostart_; }
    int window_shows() const;

    std::vector<RecordedEvent> events() const;
    std::vector<RecordedEvent> events_named(const std::string& name) const;
    // Waits until `count` events of that name were emitted; false on time-out.
    bool wait_for_events(const std::string& name, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    sqlite3* raw_db();  // for fixtures; tests hold no lock meanwhile

    // The connection with the database lock held to the end of the full expression that asked for
    // it, as in `stored_clips(app->locked_db())`: for reads and writes while tasks of the run time
    // (the rules, say) may use the connection too. Not for code that takes the lock itself.
    class LockedDb {
    public:
        explicit LockedDb(store::DbGuard guard) : guard_(std::move(guard)) {}
        operator sqlite3*() const { return guard_->get(); }

    private:
        store::DbGuard guard_;
    };
    LockedDb locked_db() { return LockedDb(db().lock_even_if_poisoned()); }
    const std::filesystem::path& dir() const { return dir_->path(); }

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<Runtime> runtime_;
    std::shared_ptr<platform::MemoryClipboard> clipboard_ = std::make_shared<platform::MemoryClipboard>();
    std::shared_ptr<secrets::MemorySecretsStore> secrets_ = std::make_shared<secrets::MemorySecretsStore>();
    std::shared_ptr<platform::FixedForegroundApp> foreground_ = std::make_shared<platform::FixedForegroundApp>();
    std::shared_ptr<platform::RecordedKeyboard> keyboard_ = std::make_shared<platform::RecordedKeyboard>();
    std::shared_ptr<RecordedFollowUps> follow_ups_ = std::make_shared<RecordedFollowUps>();
    std::shared_ptr<platform::RecordedGlobalShortcuts> shortcuts_ =
        std::make_shared<platform::RecordedGlobalShortcuts>();
    std::shared_ptr<platform::MemoryAutostart> autostart_ = std::make_shared<platform::MemoryAutostart>();
    std::optional<std::string> notice_error_;
    int quits_ = 0;
    int memory_releases_ = 0;
    int window_shows_ = 0;
    std::vector<std::pair<std::string, std::string>> notices_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<RecordedEvent> events_;
};

}  // namespace brimel::test
