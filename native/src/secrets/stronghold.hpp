// The encrypted secrets store: the six sensitive settings as records of the client "brimel" in the
// snapshot file brimel_vault.hold, under a key that Argon2id derives from the store passphrase and
// the 32-byte salt file stronghold_salt.txt. Every set and delete rewrites the file before it answers.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/known_folders.hpp"
#include "secrets/secrets_store.hpp"
#include "secrets/snapshot_file.hpp"
#include "util/guarded.hpp"
#include "util/result.hpp"

namespace brimel::secrets {

inline constexpr const char* kSnapshotFileName = "brimel_vault.hold";
inline constexpr const char* kSaltFileName = "stronghold_salt.txt";
inline constexpr const char* kStoreClientName = "brimel";
inline constexpr const char* kRecordKeyPrefix = "brimel.";
inline constexpr size_t kSaltLength = 32;

// The environment variable that, when set and non-empty, replaces the built-in store passphrase.
inline constexpr const char* kPassphraseEnvVar = "BRIMEL_SECRETS_PASSPHRASE";
// Every snapshot already written is keyed by this value: it must never change between versions.
inline constexpr const char* kBuiltInPassphrase = "brimel-hold-key";

// The store passphrase in force: the environment's value, else the built-in one.
std::string secrets_passphrase();

// The record key of a secret's name: "brimel." followed by the name.
Bytes record_key(std::string_view name);

// The decoder's message for bytes that are not valid UTF-8 (it names the byte index at which
// decoding failed), none for valid UTF-8.
std::optional<std::string> utf8_error_of(std::span<const uint8_t> bytes);

// The 32-byte store key in page-protected, locked memory that is wiped when released; readable
// only inside use().
class ProtectedStoreKey {
public:
    // Argon2id v19, 19,456 KiB, 2 passes, 1 lane, 32-byte tag; derived straight into protected memory.
    static Result<ProtectedStoreKey> derive(std::string_view passphrase, std::span<const uint8_t, kSaltLength> salt);

    ProtectedStoreKey(ProtectedStoreKey&& other) noexcept;
    ProtectedStoreKey& operator=(ProtectedStoreKey&&) = delete;
    ProtectedStoreKey(const ProtectedStoreKey&) = delete;
    ProtectedStoreKey& operator=(const ProtectedStoreKey&) = delete;
    ~ProtectedStoreKey();

    // `f` takes the key and answers a Status or a Result.
    template <class F>
    std::invoke_result_t<F, const StoreKey&> use(F&& f) const {
        if (!unprotect()) return fail(kKeyMemoryErrorText);
        struct Reprotect {
            const ProtectedStoreKey* k;
            ~Reprotect() { k->protect(); }
        } reprotect{this};
        return f(static_cast<const StoreKey&>(*key_));
    }

    static constexpr const char* kKeyMemoryErrorText = "protected memory for the store key is unavailable";

private:
    explicit ProtectedStoreKey(StoreKey* key) : key_(key) {}
    void protect() const;
    bool unprotect() const;
    StoreKey* key_;
};

// Writes the whole snapshot; the program's is commit_snapshot with the work factor it was opened with.
using SnapshotCommitter =
    std::function<Status(const std::filesystem::path&, const StoreKey&, const SnapshotContents&)>;

class StrongholdStore : public SecretsStore {
public:
    Result<std::optional<std::string>> get_secret(const std::string& name) override;
    Status set_secret(const std::string& name, const std::string& value) override;
    Status delete_secret(const std::string& name) override;

    struct OpenVault {
        std::filesystem::path snapshot_path;
        ProtectedStoreKey key;
        SnapshotContents contents;  // every client of the file; ours is kept up to date in place
        ClientId client;
        SnapshotCommitter commit;
    };
    explicit StrongholdStore(OpenVault vault) : vault_(std::move(vault)) {}

private:
    // Puts `entry` (or, with none, the absence) in place of the record and saves; when the save
    // fails the record is put back as it was and the save's error is answered.
    Status replace_and_save(Guarded<OpenVault>::Guard& vault, const Bytes& key, std::optional<StoreEntry> entry);

    Guarded<OpenVault> vault_;
};

// Opens the store: the snapshot in folders.app_data(), the salt in folders.app_local_data()
// (created on the first start; missing folders are made 0700). Commits use `work_factor`; a
// committer may stand in for the file writer. The error is the failing step's text.
Result<std::shared_ptr<StrongholdStore>> open_stronghold_store(const platform::KnownFolders& folders,
                                                               std::string passphrase,
                                                               int work_factor = kSnapshotWorkFactor,
                                                               SnapshotCommitter committer = {});

}  // namespace brimel::secrets
