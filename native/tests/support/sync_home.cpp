/*
 * Builds test homes for sync and the sealed data they exchange. The free functions make keys, seal
 * and open content, and shape rows as another machine would push them; SyncHome creates a FakeApp,
 * points its settings and secrets at a table and then adds or reads clips through SQL. Most
 * helpers turn a failure into a marked text or value instead of throwing, so that a comparison in
 * the test shows it.
 */
#include "support/sync_home.hpp"

#include <gtest/gtest.h>

#include "crypto.hpp"
#include "store/sqlite.hpp"
#include "util/base64.hpp"

namespace brimel::test {

std::string sync_key_text(uint8_t first, size_t size) {
    std::vector<uint8_t> bytes(size);
    // The cast wraps at 256: counting from 250, the seventh byte is 0.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return base64_encode(bytes);
}

// The failure text contains characters outside the Base64 alphabet, so it cannot be mistaken for
// sealed content.
std::string seal(const std::string& key_text, const std::string& content) {
    const auto key = outbound::decode_sync_key(key_text);
    if (!key) return "<sealing failed>";
    const auto blob = encrypt_bytes(*key, content);
    return blob ? base64_encode(*blob) : "<sealing failed>";
}

// A key that does not decode and a blob that does not open give the same text.
std::string unseal(const std::string& key_text, const std::string& blob) {
    const auto key = outbound::decode_sync_key(key_text);
    if (!key) return "<not sealed under that key>";
    const auto content = decrypt_base64(*key, blob);
    return content ? *content : "<not sealed under that key>";
}

// A key that fails to seal is not reported here: the row then carries the failure text as its
// encrypted_content. The tags are a string holding a JSON array, not an array.
nlohmann::json remote_row(const std::string& id, const std::string& device_id, const std::string& key_text,
                          const std::string& content, int64_t created_at) {
    return {{"id", id},
            {"device_id", device_id},
            {"encrypted_content", seal(key_text, content)},
            {"content_type", "text"},
            {"tags", "[]"},
            {"created_at", created_at}};
}

// A success becomes text too, so a test that expects an error prints what the run answered
// instead.
std::string error_text(const Result<int64_t>& run) {
    return run ? "<answered " + std::to_string(*run) + ">" : run.error();
}

std::string error_text(const Result<outbound::SyncPullReport>& run) {
    return run ? "<answered " + std::to_string(run->stored) + ">" : run.error();
}

// The member initializer has already created app_, so db() works in the body. The arguments are
// moved into config_ first, and the lines after it must read them from there; this also keeps
// config() equal to what the home stores. The checks are EXPECT because ASSERT returns a
// value-less return, which a constructor does not allow in GoogleTest.
SyncHome::SyncHome(const FakeSyncTable& table, std::string device_id, std::string key_text) {
    config_ = {.supabase_url = table.base_url(),
               .device_id = std::move(device_id),
               .anon_key = kAnonKey,
               .key_text = std::move(key_text)};
    // UPDATE adds no row, so the new database must already hold both settings.
    EXPECT_TRUE(
        store::execute(db(), "UPDATE settings SET value = ?1 WHERE key = 'supabase_url'", {config_.supabase_url}));
    EXPECT_TRUE(
        store::execute(db(), "UPDATE settings SET value = ?1 WHERE key = 'sync_device_id'", {config_.device_id}));
    EXPECT_TRUE(app_->memory_secrets().set_secret("supabase_anon_key", config_.anon_key));
    EXPECT_TRUE(app_->memory_secrets().set_secret(outbound::kSyncKeySecret, config_.key_text));
}

void SyncHome::add_clip(const TestClip& clip) {
    // The columns not named here, such as project_id and is_starred, get the defaults of the
    // table.
    auto added = store::execute(db(),
                                "INSERT INTO clips (id, content, content_type, tags, created_at, is_secret) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                {clip.id, clip.content, clip.type, clip.tags, clip.created_at, int64_t{clip.secret}});
    EXPECT_TRUE(added) << added.error();
}

std::vector<std::string> SyncHome::contents() {
    // Clips of equal time are ordered by content, which keeps the expected list stable.
    return store::query_list<std::string>(db(), "SELECT content FROM clips ORDER BY created_at DESC, content", {},
                                          [](const store::Statement& row) { return row.text(0); })
        .value_or(std::vector<std::string>{"<query failed>"});
}

std::vector<StoredClip> SyncHome::stored_clips() {
    return store::query_list<StoredClip>(
               db(),
               "SELECT content, content_type, tags, source_app, created_at, project_id IS NULL, is_starred, is_secret "
               "FROM clips ORDER BY created_at DESC, content",
               {},
               [](const store::Statement& row) -> Result<StoredClip> {
                   // The column numbers follow the SELECT and the values follow the order of
                   // StoredClip's fields, so the three must change together. Column 5 is the
                   // result of IS NULL, hence true for a clip without a project.
                   return StoredClip{TRY(row.text(0)),  TRY(row.text(1)),    TRY(row.text(2)),
                                     TRY(row.opt_text(3)).value_or("<null>"), TRY(row.int64(4)),
                                     TRY(row.boolean(5)), TRY(row.boolean(6)), TRY(row.boolean(7))};
               })
        .value_or(std::vector<StoredClip>{});
}

// A count is not negative, so -1 tells a failed query from an empty table.
int64_t SyncHome::count(const std::string& sql) { return store::query_single_value<int64_t>(db(), sql).value_or(-1); }

}  // namespace brimel::test
