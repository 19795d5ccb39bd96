/*
 * Opens and serves an encrypted table of secrets that lives in memory and is mirrored in a
 * snapshot file. Opening checks the folders, clears leftover temporary files, reads or creates the
 * salt, derives the key from it, and only then loads the snapshot. The resulting vault sits behind
 * one lock, which get, set and delete take for their whole run. Both kinds of change go through
 * one routine that edits the table, commits all of it and undoes the edit when the commit fails.
 * The key's pages are readable only while a load or commit runs.
 */
#include "secrets/stronghold.hpp"

#include <argon2.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "util/file_io.hpp"

namespace brimel::secrets {

namespace fs = std::filesystem;

namespace {

// The derived key depends on all three values as well as on passphrase and salt: changing one of
// them would leave existing snapshots unreadable.
constexpr uint32_t kArgonPasses = 2;
constexpr uint32_t kArgonMemoryKiB = 19456;
constexpr uint32_t kArgonLanes = 1;

constexpr const char* kClientMissingText = "error loading client data; no data present";
constexpr const char* kSnapshotFolderText = "snapshot file is missing (Could not create snapshot file)";

using Salt = std::array<uint8_t, kSaltLength>;

// Anything at all at `path`, a dangling link included; an unreadable folder counts as something.
bool something_exists_at(const fs::path& path) {
    struct stat st{};
    // Only ENOENT counts as absence. With EACCES, for instance, the answer is true, so a snapshot
    // that can't be examined is not mistaken for a first start.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The salt, none when nothing is at `path`.
Result<std::optional<Salt>> read_salt(const fs::path& path) {
    const std::string shown = path.string();
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a parent in the path is no folder, so no salt can be there either.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<Salt>{};
        return fail("could not read salt file " + shown + ": " + errno_text(errno));
    }
    // lstat describes a link itself, so a symbolic link is refused here even when it leads to a
    // regular file.
    if (!S_ISREG(st.st_mode)) return fail("salt file " + shown + " is not a regular file");
    // Regular files only, no link followed: a pipe put there would block the read for ever.
    const auto bytes = read_file(path, kSaltLength, FileKind::regular_only);
    if (!bytes) {
        // The size from lstat gives a clearer message when the read failed on an over-long file:
        // 40 bytes are reported as "holds 40 bytes instead of 32".
        if (static_cast<uint64_t>(st.st_size) > kSaltLength)
            return fail("salt file " + shown + " holds " + std::to_string(st.st_size) + " bytes instead of " +
                        std::to_string(kSaltLength));
        return fail("could not read salt file " + shown + ": " + bytes.error());
    }
    // A short file can be read without error, so the length must be checked before memcpy takes
    // exactly 32 bytes from it.
    if (bytes->size() != kSaltLength)
        return fail("salt file " + shown + " holds " + std::to_string(bytes->size()) + " bytes instead of " +
                    std::to_string(kSaltLength));
    Salt salt{};
    std::memcpy(salt.data(), bytes->data(), kSaltLength);
    return std::optional<Salt>(salt);
}

// Writes a new salt file through a temporary file beside it: exclusive, 0600, no link followed,
// flushed, renamed into place, and the folder flushed.
Status write_salt(const fs::path& path, const Salt& salt) {
    if (auto written = write_file_atomically(path, salt, 0600); !written)
        return fail("could not write salt file " + path.string() + ": " + errno_text(written.error().error));
    return {};
}

Timestamp now_timestamp() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // A clock set before 1970 gives a negative count, which the unsigned casts below would turn
    // into a huge time; it becomes zero instead. Otherwise 1,500,000,000 ns splits into 1 second
    // and 500,000,000 nanoseconds.
    if (ns < 0) ns = 0;
    return Timestamp{static_cast<uint64_t>(ns / 1'000'000'000), static_cast<uint32_t>(ns % 1'000'000'000)};
}

// `len` is the number of bytes found to be wrong and `index` the start of the sequence, not the
// position of the offending byte.
std::string utf8_invalid(size_t len, size_t index) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(index);
}

}  // namespace

std::string secrets_passphrase() {
    const char* v = std::getenv(kPassphraseEnvVar);
    // A variable that is set but empty counts as unset, so it can't lead to an empty passphrase.
    if (v && *v) return v;
    return kBuiltInPassphrase;
}

Bytes record_key(std::string_view name) {
    std::string key = std::string(kRecordKeyPrefix).append(name);
    return Bytes(key.begin(), key.end());
}

// Walks the bytes one sequence at a time and stops at the first bad one. The lead byte fixes the
// width and the range of the second byte.
std::optional<std::string> utf8_error_of(std::span<const uint8_t> s) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The narrowed ranges shut out overlong forms (E0, F0), surrogates (ED) and values above
        // U+10FFFF (F4). For example ED A0 80 fails at its second byte, since A0 is above 9F, and
        // is reported as 1 byte from index 0.
        size_t width = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte; later ones are always 80..BF
        if (b >= 0xC2 && b <= 0xDF) width = 2;
        else if (b == 0xE0) width = 3, lo = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) width = 3;
        else if (b == 0xED) width = 3, hi = 0x9F;
        else if (b == 0xF0) width = 4, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) width = 4;
        else if (b == 0xF4) width = 4, hi = 0x8F;
        else return utf8_invalid(1, i);
        for (size_t k = 1; k < width; ++k) {
            // Checked byte by byte, so a wrong byte is reported before a missing one: E2 82 at the
            // end is incomplete, while E2 41 at the end is invalid.
            if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            const uint8_t c = s[i + k];
            // `k` bytes were acceptable before this one, so E2 82 41 is reported as a sequence of
            // 2 bytes.
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return utf8_invalid(k, i);
        }
        i += width;
    }
    return std::nullopt;
}

Result<ProtectedStoreKey> ProtectedStoreKey::derive(std::string_view passphrase,
                                                    std::span<const uint8_t, kSaltLength> salt) {
    // sodium_init answers 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return fail(kKeyMemoryErrorText);
    void* memory = sodium_malloc(sizeof(StoreKey));
    if (!memory) return fail(kKeyMemoryErrorText);
    auto* key = new (memory) StoreKey{};
    int rc = argon2id_hash_raw(kArgonPasses, kArgonMemoryKiB, kArgonLanes, passphrase.data(), passphrase.size(),
                               salt.data(), salt.size(), key->data(), key->size());
    if (rc != ARGON2_OK) {
        // No ProtectedStoreKey owns the memory yet, so this path must free it itself.
        sodium_free(memory);
        return fail(std::string("key derivation failed: ") + argon2_error_message(rc));
    }
    ProtectedStoreKey out(key);
    // From here on the pages can't be accessed outside use(). Returning moves `out`, which hands
    // over the pointer without touching the key bytes.
    out.protect();
    return out;
}

// The source must be left null, or both destructors would free the same memory.
ProtectedStoreKey::ProtectedStoreKey(ProtectedStoreKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

ProtectedStoreKey::~ProtectedStoreKey() {
    if (key_) sodium_free(key_);  // wipes the bytes before it gives the pages back
}

void ProtectedStoreKey::protect() const { sodium_mprotect_noaccess(key_); }

// A moved-from key has no memory and answers false, which use() turns into its error. Access isn't
// counted: the end of one use() closes the pages for all, so calls on one key must not overlap.
bool ProtectedStoreKey::unprotect() const { return key_ && sodium_mprotect_readonly(key_) == 0; }

Result<std::shared_ptr<StrongholdStore>> open_stronghold_store(const platform::KnownFolders& folders,
                                                               std::string passphrase, int work_factor,
                                                               SnapshotCommitter committer) {
    // Declared before any return, so the buffer of this parameter is wiped on success and on every
    // failure alike.
    struct Wipe {
        std::string& s;
        ~Wipe() { sodium_memzero(s.data(), s.size()); }
    } wipe{passphrase};

    if (!folders.roaming_data) return fail("unknown path");
    const fs::path snapshot_path = folders.app_data() / kSnapshotFileName;
    if (!folders.local_data) return fail("unknown path");
    const fs::path salt_path = folders.app_local_data() / kSaltFileName;
    if (sodium_init() < 0) return fail(ProtectedStoreKey::kKeyMemoryErrorText);

    // A file where a folder of the store belongs would otherwise read as a snapshot that exists.
    for (const fs::path& folder : {snapshot_path.parent_path(), salt_path.parent_path()}) {
        // Climbs to the nearest ancestor that exists and judges only that one. If /a/b is a file
        // and the folder is /a/b/c, lstat fails on /a/b/c, then finds /a/b and the open is
        // refused. A link is let through, as it may lead to a folder.
        for (fs::path up = folder; !up.empty() && up != up.parent_path(); up = up.parent_path()) {
            struct stat st{};
            if (::lstat(up.c_str(), &st) != 0) continue;
            if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
                return fail(up.string() + " is a file where the secrets folder " + folder.string() + " belongs");
            break;
        }
    }
    // A commit (or the first salt write) cut off before its rename left its temporary file; the
    // file it would have replaced is whole. Nothing of this run writes them before the open.
    (void)remove_unfinished_writes(snapshot_path);
    (void)remove_unfinished_writes(salt_path);

    // Taken once, before a salt can be made, and used twice: to refuse a new salt and to decide
    // whether to load.
    const bool snapshot_exists = something_exists_at(snapshot_path);
    auto stored_salt = TRY(read_salt(salt_path));
    Salt salt{};
    if (stored_salt) {
        salt = *stored_salt;
    } else {
        // A new salt gives a new key, and the existing snapshot could never be opened again.
        if (snapshot_exists)
            return fail("salt file " + salt_path.string() + " is missing while the snapshot " +
                        snapshot_path.string() + " exists; no new salt is made");
        TRY(make_private_folder(salt_path.parent_path()));
        randombytes_buf(salt.data(), salt.size());
        // The salt is on disk before any snapshot can be written under its key; a failure here
        // ends the open.
        TRY(write_salt(salt_path, salt));
    }

    auto key = TRY(ProtectedStoreKey::derive(passphrase, salt));

    SnapshotContents contents;
    if (snapshot_exists)
        contents = TRY(key.use([&](const StoreKey& k) { return load_snapshot(snapshot_path, k); }));

    const ClientId client = client_id_of(kStoreClientName);
    // The new client exists only in memory until the first set or delete commits it. Other clients
    // of the file stay in `contents` and are written back with it.
    if (!contents.clients.contains(client)) {
        ClientData fresh;
        fresh.store_created = now_timestamp();
        contents.clients.emplace(client, std::move(fresh));
    }

    if (!committer)
        committer = [work_factor](const fs::path& path, const StoreKey& k, const SnapshotContents& c) {
            return commit_snapshot(path, k, c, work_factor);
        };
    return std::make_shared<StrongholdStore>(StrongholdStore::OpenVault{
        snapshot_path, std::move(key), std::move(contents), client, std::move(committer)});
}

// A record that doesn't exist is a success with no value; a missing client, a failed lock or bytes
// that aren't UTF-8 are errors.
Result<std::optional<std::string>> StrongholdStore::get_secret(const std::string& name) {
    try {
        const Bytes key = record_key(name);
        auto vault = vault_.lock();
        if (!vault) return fail(kSecretsLockPoisonedText);
        auto client = (*vault)->contents.clients.find((*vault)->client);
        if (client == (*vault)->contents.clients.end()) return fail(kClientMissingText);
        auto entry = client->second.entries.find(key);
        if (entry == client->second.entries.end()) return std::optional<std::string>{};
        const Bytes& value = entry->second.value;
        if (auto bad = utf8_error_of(value)) return fail(*bad);
        return std::optional<std::string>(std::string(value.begin(), value.end()));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

Status StrongholdStore::set_secret(const std::string& name, const std::string& value) {
    try {
        const Bytes key = record_key(name);
        auto vault = vault_.lock();
        if (!vault) return fail(kSecretsLockPoisonedText);
        // The new entry carries no expiry, so overwriting a record also drops the one it had.
        return replace_and_save(*vault, key, StoreEntry{Bytes(value.begin(), value.end()), std::nullopt});
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

Status StrongholdStore::delete_secret(const std::string& name) {
    try {
        const Bytes key = record_key(name);
        auto vault = vault_.lock();
        if (!vault) return fail(kSecretsLockPoisonedText);
        // Deleting a record that doesn't exist is no error, but it still rewrites the file.
        return replace_and_save(*vault, key, std::nullopt);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// Takes the caller's guard, so the lock is held across change, save and undo, and no reader sees a
// value that is later taken back.
Status StrongholdStore::replace_and_save(Guarded<OpenVault>::Guard& vault, const Bytes& key,
                                         std::optional<StoreEntry> entry) {
    OpenVault& v = *vault;
    auto client = v.contents.clients.find(v.client);
    if (client == v.contents.clients.end()) return fail(kClientMissingText);
    auto& entries = client->second.entries;

    const auto put = [&](std::optional<StoreEntry> e) {
        if (e) entries.insert_or_assign(key, std::move(*e));
        else entries.erase(key);
    };
    // None means that the record didn't exist, so undoing a failed first set erases it, while
    // undoing a failed overwrite or delete restores the old entry, expiry included.
    std::optional<StoreEntry> previous;
    if (auto it = entries.find(key); it != entries.end()) previous = it->second;
    put(std::move(entry));

    Status saved = [&]() -> Status {
        // The folder is made only when no snapshot is there, as on the first commit.
        if (!something_exists_at(v.snapshot_path) && !make_private_folder(v.snapshot_path.parent_path()))
            return fail(kSnapshotFolderText);
        return v.key.use([&](const StoreKey& k) { return v.commit(v.snapshot_path, k, v.contents); });
    }();
    // A change that is not on disk would be lost at the next start, and meanwhile later reads would
    // show what the caller was told had failed.
    if (!saved) put(std::move(previous));
    return saved;
}

}  // namespace brimel::secrets
