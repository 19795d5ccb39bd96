// Program homes that sync through a FakeSyncTable: a FakeApp whose settings and secrets point at
// the table, its clips, and the sealed rows that other machines would have pushed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outbound/sync_config.hpp"
#include "outbound/sync_pull.hpp"
#include "support/fake_app.hpp"
#include "support/fake_sync_table.hpp"

namespace brimel::test {

inline constexpr const char* kAnonKey = "anon-test-key";

// Padded Base64 of `size` bytes counting up from `first`: sync_key_text(1) is a valid key.
std::string sync_key_text(uint8_t first, size_t size = 32);
// The content sealed as a push seals it; "<sealing failed>" for a key that is not one.
std::string seal(const std::string& key_text, const std::string& content);
// The content of a sealed blob, or "<not sealed under that key>".
std::string unseal(const std::string& key_text, const std::string& blob);
// A row of the table as another machine's push stores it.
nlohmann::json remote_row(const std::string& id, const std::string& device_id, const std::string& key_text,
                          const std::string& content, int64_t created_at);

// The error of a run, or "<answered N>" (N the clips stored, for a pull).
std::string error_text(const Result<int64_t>& run);
std::string error_text(const Result<outbound::SyncPullReport>& run);

struct TestClip {
    std::string id;
    std::string content;
    int64_t created_at = 1;
    bool secret = false;
    std::string type = "text";
    std::string tags = "[]";
};

struct StoredClip {
    std::string content, content_type, tags, source_app;
    int64_t created_at;
    bool project_null, starred, secret;
    friend bool operator==(const StoredClip&, const StoredClip&) = default;
};

class SyncHome {
public:
    SyncHome(const FakeSyncTable& table, std::string device_id, std::string key_text = sync_key_text(1));

    FakeApp& app() { return *app_; }
    sqlite3* db() { return app_->raw_db(); }
    // What the home's settings and secrets hold, as push and pull read them.
    const outbound::SyncConfig& config() const { return config_; }

    void add_clip(const TestClip& clip);
    // Newest first, as the history lists them.
    std::vector<std::string> contents();
    std::vector<StoredClip> stored_clips();
    int64_t count(const std::string& sql);

private:
    std::unique_ptr<FakeApp> app_ = FakeApp::create();
    outbound::SyncConfig config_;
};

}  // namespace brimel::test
