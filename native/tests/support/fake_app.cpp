/*
 * Builds a core on a temporary folder and records what the program asks of its surroundings, such
 * as events, notices, window shows and quits. create() prepares folder, database and runtime, and
 * the constructor hands the in-memory platform parts to CoreApp while keeping a pointer to each
 * for the tests. Calls from runtime threads and reads by the test meet at one mutex, and the
 * readers return copies.
 */
#include "support/fake_app.hpp"

#include <stdexcept>

#include "store/database.hpp"

namespace brimel::test {

std::unique_ptr<FakeApp> FakeApp::create() {
    auto dir = std::make_unique<TempDir>();
    platform::KnownFolders folders;
    folders.home = dir->path() / "home";
    folders.roaming_data = dir->path() / "data";
    folders.local_data = dir->path() / "local";
    folders.temp = dir->path() / "tmp";
    // The path is taken from `folders` before the return statement moves it away.
    auto conn = store::init_database_at(folders.app_data() / "brimel.db");
    if (!conn) throw std::runtime_error("init_database failed: " + conn.error());
    auto runtime = std::make_unique<Runtime>(4, 2);
    return std::make_unique<FakeApp>(std::move(*conn), std::move(folders), std::move(dir), std::move(runtime));
}

// The base class is initialized before the members, so *runtime is read while the parameter still
// owns it; the move into runtime_ leaves the Runtime at the same address.
FakeApp::FakeApp(store::Connection connection, platform::KnownFolders folders, std::unique_ptr<TempDir> dir,
                 std::unique_ptr<Runtime> runtime)
    : CoreApp(std::move(connection), std::move(folders), *runtime), dir_(std::move(dir)), runtime_(std::move(runtime)) {
    set_clipboard(clipboard_);
    set_secrets_store(secrets_);
    set_foreground_app(foreground_);
    set_keyboard(keyboard_);
    set_follow_ups(follow_ups_);
    set_global_shortcuts(shortcuts_);
    set_autostart(autostart_);
}

void FakeApp::show_main_window() {
    std::lock_guard lock(mutex_);
    ++window_shows_;
}

Status FakeApp::notify(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    // A refused notice isn't recorded, so notices() lists only the accepted ones.
    if (notice_error_) return fail(*notice_error_);
    notices_.emplace_back(title, body);
    return {};
}

void FakeApp::refuse_notices(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    notice_error_ = std::move(error);
}

void FakeApp::quit_app() {
    std::lock_guard lock(mutex_);
    ++quits_;
}

int FakeApp::quits() const {
    std::lock_guard lock(mutex_);
    return quits_;
}

void FakeApp::release_freed_memory() {
    std::lock_guard lock(mutex_);
    ++memory_releases_;
}

int FakeApp::memory_releases() const {
    std::lock_guard lock(mutex_);
    return memory_releases_;
}

std::vector<std::pair<std::string, std::string>> FakeApp::notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

int FakeApp::window_shows() const {
    std::lock_guard lock(mutex_);
    return window_shows_;
}

FakeApp::~FakeApp() {
    // Tasks may still hold the handle: let them finish before the state goes away.
    runtime_->shutdown();
}

void FakeApp::emit(const std::string& event, const std::string& payload_json) {
    // Runs before mutex_ is taken, so the base class never works under this lock, and a test that
    // sees the event in the log knows this call has returned.
    CoreApp::emit(event, payload_json);
    {
        std::lock_guard lock(mutex_);
        events_.push_back({event, payload_json});
    }
    // Wakes every waiter, as each may be waiting for a different name or count.
    cv_.notify_all();
}

std::vector<RecordedEvent> FakeApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<RecordedEvent> FakeApp::events_named(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const auto& e : events_)
        if (e.name == name) out.push_back(e);
    return out;
}

bool FakeApp::wait_for_events(const std::string& name, size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts from the app's creation, not from this call: if one such event is already logged,
    // waiting for the next takes a count of 2.
    return cv_.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const auto& e : events_)
            if (e.name == name) ++n;
        return n >= count;
    });
}

// The guard is a temporary that ends with this statement, so the pointer outlives the lock;
// locked_db() is the form that keeps it.
sqlite3* FakeApp::raw_db() { return db().lock_even_if_poisoned()->get(); }

}  // namespace brimel::test
