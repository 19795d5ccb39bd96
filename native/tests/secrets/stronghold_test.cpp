#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "secrets/stronghold.hpp"
#include "support/restricted.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace brimel::secrets {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Small enough that each commit and load takes a millisecond or so.
constexpr int kTestWorkFactor = 10;
constexpr const char* kPassphrase = "brimel-hold-key";

std::string hex_of(const StoreKey& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : key) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0f]);
    }
    return out;
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const Bytes& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

unsigned mode_of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A home whose roaming and local data folders do not exist yet.
struct Home {
    TempDir dir;
    platform::KnownFolders folders() const {
        platform::KnownFolders f;
        f.home = dir.path() / "home";
        f.roaming_data = dir.path() / "roaming";
        f.local_data = dir.path() / "local";
        f.temp = dir.path() / "tmp";
        return f;
    }
    fs::path snapshot() const { return folders().app_data() / "brimel_vault.hold"; }
    fs::path salt() const { return folders().app_local_data() / "stronghold_salt.txt"; }

    Result<std::shared_ptr<StrongholdStore>> open(std::string passphrase = kPassphrase,
                                                  SnapshotCommitter committer = {}) const {
        return open_stronghold_store(folders(), std::move(passphrase), kTestWorkFactor, std::move(committer));
    }
    std::shared_ptr<StrongholdStore> open_ok() const {
        auto s = open();
        if (!s) throw std::runtime_error("open failed: " + s.error());
        return *s;
    }
    // The store key of this home's salt file, derived here as the store does.
    ProtectedStoreKey key(std::string_view passphrase = kPassphrase) const {
        Bytes salt = file_bytes(this->salt());
        if (salt.size() != kSaltLength) throw std::runtime_error("salt missing");
        auto k = ProtectedStoreKey::derive(passphrase, std::span<const uint8_t, kSaltLength>(salt.data(), kSaltLength));
        if (!k) throw std::runtime_error(k.error());
        return std::move(*k);
    }
    SnapshotContents load() const {
        auto c = key().use([&](const StoreKey& k) { return load_snapshot(snapshot(), k); });
        if (!c) throw std::runtime_error("load failed: " + c.error());
        return *c;
    }
    void commit(const SnapshotContents& contents) const {
        auto done = key().use([&](const StoreKey& k) { return commit_snapshot(snapshot(), k, contents, kTestWorkFactor); });
        if (!done) throw std::runtime_error("commit failed: " + done.error());
    }
};

std::optional<std::string> value_of(SecretsStore& store, const std::string& name) {
    auto v = store.get_secret(name);
    if (!v) throw std::runtime_error("get failed: " + v.error());
    return *v;
}

TEST(StoreKey, Argon2idKnownAnswerAndDeterminism) {
    std::array<uint8_t, kSaltLength> salt;
    salt.fill(0x07);
    auto key = ProtectedStoreKey::derive("passphrase-15ch", salt);
    ASSERT_TRUE(key) << key.error();
    std::string hex = key->use([](const StoreKey& k) -> Result<std::string> { return hex_of(k); }).value();
    EXPECT_EQ(hex.substr(0, 8), "6181578a");
    EXPECT_EQ(hex.substr(56), "33fc0f38");

    auto again = ProtectedStoreKey::derive("passphrase-15ch", salt);
    EXPECT_EQ(again->use([](const StoreKey& k) -> Result<std::string> { return hex_of(k); }).value(), hex);
    salt[31] ^= 1;
    auto other = ProtectedStoreKey::derive("passphrase-15ch", salt);
    EXPECT_NE(other->use([](const StoreKey& k) -> Result<std::string> { return hex_of(k); }).value(), hex);
}

TEST(Passphrase, EnvironmentReplacesTheBuiltInValueWhenNonEmpty) {
    EXPECT_EQ(std::string(kBuiltInPassphrase).size(), 15u);
    struct Case {
        std::optional<std::string> env;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, kBuiltInPassphrase},
        {"", kBuiltInPassphrase},
        {"another passphrase", "another passphrase"},
        {" ", " "},
    };
    for (const auto& c : cases) {
        ScopedEnv env(kPassphraseEnvVar, c.env);
        EXPECT_EQ(secrets_passphrase(), c.expected) << (c.env ? "'" + *c.env + "'" : "unset");
    }
}

TEST(Utf8Check, NamesTheIndexAndLengthOfTheFirstBadSequence) {
    struct Case {
        Bytes bytes;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {bytes_of(""), std::nullopt},
        {bytes_of("plain ascii"), std::nullopt},
        {bytes_of("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91"), std::nullopt},
        {{'a', 'b', 'c', 0xff}, "invalid utf-8 sequence of 1 bytes from index 3"},
        {{0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
        {{0xc0, 0xaf}, "invalid utf-8 sequence of 1 bytes from index 0"},           // overlong lead
        {{'x', 0xe0, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 1"},  // overlong 3-byte
        {{0xed, 0xa0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},       // surrogate
        {{0xe2, 0x82, 'x'}, "invalid utf-8 sequence of 2 bytes from index 0"},
        {{0xf0, 0x9f, 0x94, 'x'}, "invalid utf-8 sequence of 3 bytes from index 0"},
        {{0xf4, 0x90, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
        {{'o', 'k', 0xe2, 0x82}, "incomplete utf-8 byte sequence from index 2"},
        {{0xf0}, "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_error_of(c.bytes), c.error) << testing::PrintToString(c.bytes);
}

TEST(Open, FirstStartWritesOnlyAPrivateSaltAndNoSnapshotUntilTheFirstChange) {
    Home home;
    auto store = home.open_ok();

    EXPECT_EQ(file_bytes(home.salt()).size(), 32u);
    EXPECT_EQ(mode_of(home.salt()), 0600u);
    EXPECT_EQ(mode_of(home.salt().parent_path()), 0700u);
    EXPECT_EQ(mode_of(home.dir.path() / "local"), 0700u);
    EXPECT_EQ(names_in(home.salt().parent_path()), std::vector<std::string>{"stronghold_salt.txt"});
    EXPECT_FALSE(fs::exists(home.dir.path() / "roaming"));
    EXPECT_EQ(value_of(*store, "extension_secret"), std::nullopt);
    EXPECT_EQ(value_of(*store, ""), std::nullopt);

    ASSERT_TRUE(store->set_secret("claude_api_key", "sk-ant-1"));
    EXPECT_EQ(mode_of(home.snapshot().parent_path()), 0700u);
    EXPECT_EQ(mode_of(home.dir.path() / "roaming"), 0700u);
    EXPECT_EQ(mode_of(home.snapshot()), 0600u);
    EXPECT_EQ(names_in(home.snapshot().parent_path()), std::vector<std::string>{"brimel_vault.hold"});

    // The salt is made once: a second start keeps it.
    Bytes salt = file_bytes(home.salt());
    auto reopened = home.open_ok();
    EXPECT_EQ(file_bytes(home.salt()), salt);
    EXPECT_EQ(value_of(*reopened, "claude_api_key"), "sk-ant-1");
}

TEST(Open, DeleteOfAnAbsentNameStillWritesTheSnapshot) {
    Home home;
    auto store = home.open_ok();
    ASSERT_TRUE(store->delete_secret("notion_api_key"));
    ASSERT_TRUE(fs::exists(home.snapshot()));
    const auto& client = home.load().clients.at(client_id_of("brimel"));
    EXPECT_TRUE(client.entries.empty());
}

TEST(Records, SetReplaceDeleteAndReopenReadBack) {
    Home home;
    auto store = home.open_ok();
    ASSERT_TRUE(store->set_secret("claude_api_key", "first"));
    ASSERT_TRUE(store->set_secret("notion_api_key", "secret_notion"));
    ASSERT_TRUE(store->set_secret("discord_webhook_url", ""));
    ASSERT_TRUE(store->set_secret("claude_api_key", "second"));
    EXPECT_EQ(value_of(*store, "claude_api_key"), "second");
    EXPECT_EQ(value_of(*store, "discord_webhook_url"), "");

    auto reopened = home.open_ok();
    EXPECT_EQ(value_of(*reopened, "claude_api_key"), "second");
    EXPECT_EQ(value_of(*reopened, "notion_api_key"), "secret_notion");
    EXPECT_EQ(value_of(*reopened, "discord_webhook_url"), "");  // an empty value is a value

    ASSERT_TRUE(reopened->delete_secret("notion_api_key"));
    EXPECT_EQ(value_of(*reopened, "notion_api_key"), std::nullopt);
    auto third = home.open_ok();
    EXPECT_EQ(value_of(*third, "notion_api_key"), std::nullopt);
    EXPECT_EQ(value_of(*third, "claude_api_key"), "second");
}

TEST(Records, FileHoldsPrefixedKeysOfTheOneClientWithoutExpiry) {
    Home home;
    auto store = home.open_ok();
    const std::string value = "9f3c1e0a7b2d4c8e9f3c1e0a7b2d4c8e";
    ASSERT_TRUE(store->set_secret("extension_secret", value));
    ASSERT_TRUE(store->set_secret("sync_encryption_key", "k\xc3\xa9y"));

    SnapshotContents contents = home.load();
    ASSERT_EQ(contents.clients.size(), 1u);
    const ClientData& client = contents.clients.at(client_id_of("brimel"));
    ASSERT_EQ(client.entries.size(), 2u);
    const StoreEntry& ext = client.entries.at(bytes_of("brimel.extension_secret"));
    EXPECT_EQ(bytes_of("brimel.extension_secret").size(), 23u);
    EXPECT_EQ(ext.value, bytes_of(value));
    EXPECT_EQ(ext.expiry, std::nullopt);
    EXPECT_EQ(client.entries.at(bytes_of("brimel.sync_encryption_key")).value, bytes_of("k\xc3\xa9y"));
    EXPECT_EQ(client.scan_interval, std::nullopt);
    EXPECT_EQ(client.last_scan, std::nullopt);
    EXPECT_GT(client.store_created.seconds, 1'600'000'000u);
}

TEST(Records, OtherClientsAndTheCreationTimeSurviveEveryCommit) {
    Home home;
    home.open_ok();  // makes the salt
    SnapshotContents seeded;
    ClientData ours;
    ours.store_created = Timestamp{1'700'000'000, 123'456'789};
    ours.entries[bytes_of("brimel.claude_api_key")] = StoreEntry{bytes_of("old"), std::nullopt};
    ClientData foreign;
    foreign.store_created = Timestamp{1'600'000'000, 5};
    foreign.entries[bytes_of("k")] = StoreEntry{bytes_of("v"), Timestamp{1'900'000'000, 0}};
    seeded.clients[client_id_of("brimel")] = ours;
    seeded.clients[client_id_of("someone-else")] = foreign;
    home.commit(seeded);

    auto store = home.open_ok();
    EXPECT_EQ(value_of(*store, "claude_api_key"), "old");
    ASSERT_TRUE(store->set_secret("claude_api_key", "new"));

    SnapshotContents after = home.load();
    EXPECT_EQ(after.clients.at(client_id_of("someone-else")), foreign);
    const ClientData& mine = after.clients.at(client_id_of("brimel"));
    EXPECT_EQ(mine.store_created, ours.store_created);
    EXPECT_EQ(mine.entries.at(bytes_of("brimel.claude_api_key")).value, bytes_of("new"));
}

TEST(Records, SnapshotWithoutOurClientGivesAnEmptyOneThatTheNextChangeWrites) {
    Home home;
    home.open_ok();
    SnapshotContents seeded;
    seeded.clients[client_id_of("someone-else")] = ClientData{};
    home.commit(seeded);

    auto store = home.open_ok();
    EXPECT_EQ(value_of(*store, "claude_api_key"), std::nullopt);
    ASSERT_TRUE(store->set_secret("claude_api_key", "x"));
    SnapshotContents after = home.load();
    EXPECT_EQ(after.clients.size(), 2u);
    EXPECT_EQ(after.clients.at(client_id_of("brimel")).entries.size(), 1u);
}

TEST(Records, ValueThatIsNotUtf8IsAnsweredWithTheDecodersMessage) {
    Home home;
    home.open_ok();
    SnapshotContents seeded;
    ClientData ours;
    ours.entries[bytes_of("brimel.claude_api_key")] = StoreEntry{{'s', 'k', '-', 0xff, 'x'}, std::nullopt};
    ours.entries[bytes_of("brimel.notion_api_key")] = StoreEntry{bytes_of("fine"), std::nullopt};
    seeded.clients[client_id_of("brimel")] = ours;
    home.commit(seeded);

    auto store = home.open_ok();
    auto bad = store->get_secret("claude_api_key");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid utf-8 sequence of 1 bytes from index 3");
    EXPECT_EQ(value_of(*store, "notion_api_key"), "fine");
}

TEST(Records, ConcurrentWritersLoseNoChange) {
    Home home;
    auto store = home.open_ok();
    constexpr int kThreads = 4, kEach = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string name = "n" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(store->set_secret(name, "v" + name));
                auto read = store->get_secret(name);
                EXPECT_TRUE(read && *read == "v" + name);
            }
        });
    for (auto& th : threads) th.join();

    auto reopened = home.open_ok();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            std::string name = "n" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(value_of(*reopened, name), "v" + name);
        }
}

TEST(Open, WrongPassphraseFailsWithTheLoadErrorAndTouchesNothing) {
    Home home;
    ASSERT_TRUE(home.open_ok()->set_secret("claude_api_key", "sk"));
    const Bytes snapshot = file_bytes(home.snapshot());
    const Bytes salt = file_bytes(home.salt());

    auto other = home.open("another-passphr");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "inner error occurred(invalid file failed to decode/decrypt age content BadFileKey)");
    EXPECT_EQ(file_bytes(home.snapshot()), snapshot);
    EXPECT_EQ(file_bytes(home.salt()), salt);
    EXPECT_EQ(value_of(*home.open_ok(), "claude_api_key"), "sk");
}

TEST(Open, DamagedSnapshotFailsWithTheLoadError) {
    Home home;
    home.open_ok();
    write_file(home.snapshot(), bytes_of("PARTI\x03"));
    auto store = home.open();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "inner error occurred(invalid file not a snapshot)");
}

TEST(Open, SnapshotWithoutItsSaltFailsAndLeavesBothFilesAlone) {
    Home home;
    ASSERT_TRUE(home.open_ok()->set_secret("claude_api_key", "sk"));
    const Bytes snapshot = file_bytes(home.snapshot());
    fs::remove(home.salt());

    for (int start = 0; start < 2; ++start) {  // every later start fails the same way
        auto store = home.open();
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), "salt file " + home.salt().string() + " is missing while the snapshot " +
                                     home.snapshot().string() + " exists; no new salt is made");
        EXPECT_FALSE(fs::exists(home.salt()));
        EXPECT_EQ(names_in(home.salt().parent_path()), std::vector<std::string>{});
        EXPECT_EQ(file_bytes(home.snapshot()), snapshot);
    }
}

TEST(Open, UnusableSaltFailsTheOpenWithAClearError) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& salt)> prepare;
        std::string reason;  // after "salt file <path> "
    };
    const Case cases[] = {
        {"short", [](const fs::path& p) { write_file(p, Bytes(31, 1)); }, "holds 31 bytes instead of 32"},
        {"long", [](const fs::path& p) { write_file(p, Bytes(33, 1)); }, "holds 33 bytes instead of 32"},
        {"empty", [](const fs::path& p) { write_file(p, Bytes{}); }, "holds 0 bytes instead of 32"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, "is not a regular file"},
        {"link",
         [](const fs::path& p) {
             write_file(p.parent_path() / "real", Bytes(32, 1));
             fs::create_symlink(p.parent_path() / "real", p);
         },
         "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Home home;
        c.prepare(home.salt());
        const bool was_file = fs::is_regular_file(fs::symlink_status(home.salt()));
        const Bytes before = was_file ? file_bytes(home.salt()) : Bytes{};
        auto store = home.open();
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), "salt file " + home.salt().string() + " " + c.reason);
        if (was_file) EXPECT_EQ(file_bytes(home.salt()), before);
        EXPECT_FALSE(fs::exists(home.dir.path() / "roaming"));
    }
}

TEST(Open, FoldersThatCannotBeResolvedOrMadeFailTheOpen) {
    Home home;
    {
        platform::KnownFolders f = home.folders();
        f.roaming_data.reset();
        auto s = open_stronghold_store(f, kPassphrase, kTestWorkFactor);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), "unknown path");
    }
    {
        platform::KnownFolders f = home.folders();
        f.local_data.reset();
        auto s = open_stronghold_store(f, kPassphrase, kTestWorkFactor);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), "unknown path");
    }
    {
        write_file(home.dir.path() / "local", bytes_of("a file where a folder belongs"));
        auto s = home.open();
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), (home.dir.path() / "local").string() + " is a file where the secrets folder " +
                                 home.folders().app_local_data().string() + " belongs");
    }
}

// Each failed save must leave the store as it was before the call.
TEST(Commit, FailedSaveIsAnsweredAndTheChangeUndone) {
    struct Case {
        const char* what;
        std::function<Status(SecretsStore&)> change;
    };
    const Case cases[] = {
        {"set of a new name", [](SecretsStore& s) { return s.set_secret("notion_api_key", "n"); }},
        {"set that replaces", [](SecretsStore& s) { return s.set_secret("claude_api_key", "replaced"); }},
        {"delete of a stored name", [](SecretsStore& s) { return s.delete_secret("claude_api_key"); }},
        {"delete of an absent name", [](SecretsStore& s) { return s.delete_secret("supabase_anon_key"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Home home;
        auto store = home.open_ok();
        ASSERT_TRUE(store->set_secret("claude_api_key", "kept"));
        // A folder in the snapshot's place: the rename over it fails.
        fs::remove(home.snapshot());
        fs::create_directories(home.snapshot() / "inside");

        auto answer = c.change(*store);
        ASSERT_FALSE(answer);
        EXPECT_NE(answer.error().find("I/O error"), std::string::npos) << answer.error();
        EXPECT_EQ(value_of(*store, "claude_api_key"), "kept");
        EXPECT_EQ(value_of(*store, "notion_api_key"), std::nullopt);
        EXPECT_EQ(value_of(*store, "supabase_anon_key"), std::nullopt);
        EXPECT_EQ(names_in(home.snapshot().parent_path()), std::vector<std::string>{"brimel_vault.hold"});

        // Once the file can be written again, it holds exactly what the store answers.
        fs::remove_all(home.snapshot());
        ASSERT_TRUE(store->set_secret("sync_encryption_key", "s"));
        auto reopened = home.open_ok();
        EXPECT_EQ(value_of(*reopened, "claude_api_key"), "kept");
        EXPECT_EQ(value_of(*reopened, "notion_api_key"), std::nullopt);
        EXPECT_EQ(value_of(*reopened, "sync_encryption_key"), "s");
    }
}

// A program killed in the middle of a commit (or of the first start's salt write) leaves the
// temporary file of that write: the file it would have replaced is whole, and the next open
// removes the leftover.
TEST(Open, RemovesWhatAWriteCutOffBeforeItsRenameLeft) {
    {
        SCOPED_TRACE("a commit");
        Home home;
        auto store = home.open_ok();
        ASSERT_TRUE(store->set_secret("claude_api_key", "kept"));
        const auto cut_at = file_bytes(home.snapshot()).size() / 2;
        ASSERT_EQ(test::run_cut_off_past_file_size(cut_at, [&] { (void)store->set_secret("claude_api_key", "cut off"); }),
                  SIGXFSZ);
        ASSERT_EQ(names_in(home.snapshot().parent_path()).size(), 2u);

        auto reopened = home.open_ok();
        EXPECT_EQ(names_in(home.snapshot().parent_path()), std::vector<std::string>{"brimel_vault.hold"});
        EXPECT_EQ(value_of(*reopened, "claude_api_key"), "kept");
    }
    {
        SCOPED_TRACE("the salt of the first start");
        Home home;
        ASSERT_EQ(test::run_cut_off_past_file_size(kSaltLength / 2, [&] { (void)home.open(); }), SIGXFSZ);
        ASSERT_EQ(names_in(home.salt().parent_path()).size(), 1u);
        ASSERT_NE(names_in(home.salt().parent_path()), std::vector<std::string>{"stronghold_salt.txt"});

        auto store = home.open_ok();
        EXPECT_EQ(names_in(home.salt().parent_path()), std::vector<std::string>{"stronghold_salt.txt"});
        ASSERT_TRUE(store->set_secret("claude_api_key", "new"));
        EXPECT_EQ(value_of(*home.open_ok(), "claude_api_key"), "new");
    }
}

TEST(Commit, SnapshotFolderThatCannotBeMadeIsAnsweredAndUndone) {
    Home home;
    auto store = home.open_ok();
    write_file(home.dir.path() / "roaming", bytes_of("a file where a folder belongs"));
    auto answer = store->set_secret("claude_api_key", "x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "snapshot file is missing (Could not create snapshot file)");
    EXPECT_EQ(value_of(*store, "claude_api_key"), std::nullopt);
}

TEST(Lock, HolderThatFailsPoisonsTheStoreForEveryLaterOperation) {
    Home home;
    home.open_ok();
    int commits = 0;
    auto store = home.open(kPassphrase, [&](const fs::path&, const StoreKey&, const SnapshotContents&) -> Status {
        ++commits;
        throw std::runtime_error("disk vanished");
    });
    ASSERT_TRUE(store);
    auto first = (*store)->set_secret("claude_api_key", "x");
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "disk vanished");

    auto get = (*store)->get_secret("claude_api_key");
    ASSERT_FALSE(get);
    EXPECT_EQ(get.error(), "Secrets lock poisoned");
    EXPECT_EQ((*store)->set_secret("a", "b").error(), "Secrets lock poisoned");
    EXPECT_EQ((*store)->delete_secret("a").error(), "Secrets lock poisoned");
    EXPECT_EQ(commits, 1);
}

}  // namespace
}  // namespace brimel::secrets
