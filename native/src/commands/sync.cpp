/*
 * Runs push and pull through one template that obtains the sync configuration, performs the run
 * and encodes its result. Key generation needs no configuration and works on the secrets store
 * directly. Each command replies through answer_with.
 */
#include "commands/sync.hpp"

#include "commands/encoding.hpp"
#include "outbound/sync_config.hpp"
#include "outbound/sync_pull.hpp"
#include "outbound/sync_push.hpp"
#include "secrets/secrets_store.hpp"

namespace brimel::commands {

namespace {

// The configuration comes from the secrets lane first; the run itself goes on the task pool.
template <class Run, class Encode>
void answer_sync_run(AppHandle& app, CommandReply reply, Run run, Encode encode) {
    // The app is held by reference and must outlive the run; the reply, the run and the encoder
    // are kept in the closure.
    outbound::with_sync_config(app, [&app, reply = std::move(reply), run, encode](Result<outbound::SyncConfig> config) {
        answer_with(reply, "sync", [&]() -> Result<std::string> {
            // Without a configuration its error becomes the answer and the run is not started.
            if (!config) return fail(std::move(config).error());
            return encode(TRY(run(app, *config)));
        });
    });
}

}  // namespace

void sync_push(AppHandle& app, CommandArgs, CommandReply reply) {
    answer_sync_run(app, std::move(reply), outbound::sync_push,
                    [](int64_t count) { return encode_count(static_cast<uint64_t>(count)); });
}

void sync_pull(AppHandle& app, CommandArgs, CommandReply reply) {
    answer_sync_run(app, std::move(reply), outbound::sync_pull,
                    [](const outbound::SyncPullReport& report) { return to_json_text(to_json(report)); });
}

void sync_generate_key(AppHandle& app, CommandArgs, CommandReply reply) {
    // Made and stored on the secrets lane, inside its secret scope.
    app.with_secrets([reply = std::move(reply)](secrets::SecretsStore& store) {
        answer_with(reply, "sync key", [&]() -> Result<std::string> {
            const std::string key = TRY(outbound::new_sync_key_text());
            // The key is answered only after this succeeds, so the page is not shown a key that
            // was not stored.
            TRY(store.set_secret(outbound::kSyncKeySecret, key));
            return encode_text(key);
        });
    });
}

}  // namespace brimel::commands
