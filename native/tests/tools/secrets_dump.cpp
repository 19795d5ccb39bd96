// Test-only: prints the secrets snapshot of the folders the environment names, as the program
// would find them (XDG_DATA_HOME or HOME, BRIMEL_SECRETS_PASSPHRASE or the built-in passphrase),
// as one JSON object on standard output:
//
//   {"snapshot": true, "entries": {"claude_api_key": "…", …}}   the store's client "brimel"
//   {"snapshot": false}                                           no snapshot file yet
//
// Nothing is written: the salt is read, never made, and the key is derived as the program derives
// it. A salt or snapshot that does not open is one line on standard error and exit code 1.
//
// It prints secret values: it exists for the end-to-end tests, on their own test data, and is
// built only with the test suites.

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "platform/known_folders.hpp"
#include "secrets/snapshot_file.hpp"
#include "secrets/stronghold.hpp"
#include "util/file_io.hpp"
#include "util/json.hpp"

namespace {

using namespace brimel;
using namespace brimel::secrets;

int run() {
    const platform::KnownFolders folders = platform::known_folders_from_env();
    if (!folders.roaming_data) {
        std::fprintf(stderr, "secrets_dump: no data folder (XDG_DATA_HOME or HOME)\n");
        return 1;
    }
    const std::filesystem::path snapshot = folders.app_data() / kSnapshotFileName;
    const std::filesystem::path salt_file = folders.app_local_data() / kSaltFileName;
    std::error_code error;
    if (!std::filesystem::exists(snapshot, error)) {
        std::printf("%s\n", to_json_text(SortedJson{{"snapshot", false}}).c_str());
        return 0;
    }
    auto salt = read_file(salt_file, kSaltLength + 1, FileKind::regular_only);
    if (!salt || salt->size() != kSaltLength) {
        std::fprintf(stderr, "secrets_dump: salt file %s: %s\n", salt_file.c_str(),
                     salt ? "not 32 bytes" : salt.error().c_str());
        return 1;
    }
    auto key = ProtectedStoreKey::derive(secrets_passphrase(), std::span<const uint8_t, kSaltLength>(salt->data(), kSaltLength));
    if (!key) {
        std::fprintf(stderr, "secrets_dump: %s\n", key.error().c_str());
        return 1;
    }
    auto contents = key->use([&](const StoreKey& k) { return load_snapshot(snapshot, k); });
    if (!contents) {
        std::fprintf(stderr, "secrets_dump: %s: %s\n", snapshot.c_str(), contents.error().c_str());
        return 1;
    }
    const auto client = contents->clients.find(client_id_of(kStoreClientName));
    SortedJson entries = SortedJson::object();
    if (client != contents->clients.end()) {
        const std::string prefix = kRecordKeyPrefix;
        for (const auto& [name, entry] : client->second.entries) {
            std::string text(name.begin(), name.end());
            if (text.starts_with(prefix)) text.erase(0, prefix.size());
            entries[text] = std::string(entry.value.begin(), entry.value.end());
        }
    }
    std::printf("%s\n", to_json_text(SortedJson{{"snapshot", true}, {"entries", entries}}).c_str());
    return 0;
}

}  // namespace

int main() { return run(); }
