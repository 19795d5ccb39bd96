/*
 * Opens the secrets store at start-up, hands it to the application and then runs the migration and
 * the extension secret's set-up against the database. Failures are written to stderr and the
 * program goes on. The whole sequence is one job on the secrets lane, so jobs queued after it find
 * its outcome in place.
 */
#include "core/secrets_setup.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/run_mode.hpp"
#include "secrets/migrate.hpp"
#include "secrets/stronghold.hpp"
#include "util/text.hpp"

namespace brimel {

namespace fs = std::filesystem;

void run_secrets_setup(CoreApp& app, int work_factor) {
    auto store = secrets::open_stronghold_store(app.folders(), secrets::secrets_passphrase(), work_factor);
    if (!store) {
        app.set_secrets_store(std::make_shared<secrets::UnopenedSecretsStore>());
        // The program goes on without secrets; the line says which file failed, which is never
        // overwritten, so that nothing in it is lost.
        std::string line = "[secrets] Failed to init vault: " + store.error();
        const auto snapshot = app.folders().app_data() / secrets::kSnapshotFileName;
        std::error_code error;
        // The error_code form does not throw; if the file cannot be examined, the line just leaves
        // out this remark.
        if (fs::is_regular_file(snapshot, error))
            line += " (the secrets file " + snapshot.string() + " is left as it is)";
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    // Must come before the two steps below, which are handed the application and not the store.
    app.set_secrets_store(std::move(*store));

    auto db = app.db().lock();
    if (!db) return;  // an earlier holder failed: the next start tries again
    if (auto moved = secrets::migrate_secrets(**db, app); !moved)
        std::fprintf(stderr, "[secrets] Migration failed: %s\n", moved.error().c_str());
    // Runs even when the migration failed, under the same database lock.
    if (auto ensured = secrets::ensure_extension_secret(**db, app); !ensured)
        std::fprintf(stderr, "[secrets] extension_secret bootstrap failed: %s\n", ensured.error().c_str());
}

// The variable counts only in test mode. A missing, unreadable or out-of-range value, such as 0,
// falls back to the normal factor.
int snapshot_work_factor() {
    if (!is_test_mode()) return secrets::kSnapshotWorkFactor;
    const char* text = std::getenv(kTestWorkFactorEnvVar);
    if (!text) return secrets::kSnapshotWorkFactor;
    const auto factor = parse_signed_decimal(text);
    if (!factor || *factor < 1 || *factor > secrets::kMaxSnapshotWorkFactor) return secrets::kSnapshotWorkFactor;
    return static_cast<int>(*factor);
}

// Returns once the job is queued. The job ignores the store it is passed because it replaces it.
void start_secrets_setup(CoreApp& app) {
    app.with_secrets([&app](secrets::SecretsStore&) { run_secrets_setup(app, snapshot_work_factor()); });
}

}  // namespace brimel
