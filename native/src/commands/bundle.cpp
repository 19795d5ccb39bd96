#include "commands/bundle.hpp"

#include "bundle/bundle_export.hpp"
#include "bundle/bundle_import.hpp"
#include "commands/encoding.hpp"
#include "util/base64.hpp"
#include "util/text.hpp"

namespace brimel::commands {

Result<std::string> export_brimel_bundle(AppHandle& app, const CommandArgs& args) {
    bundle::BundleExportOptions options;
    options.projects = args.boolean("includeProjects");
    options.vault_items = args.boolean("includeVault");
    options.rules = args.boolean("includeRules");
    options.webhooks = args.boolean("includeWebhooks");
    options.password = args.opt_text("password");
    auto db = TRY(app.db().lock());
    return encode_bundle_export_result(TRY(bundle::export_bundle(db->get(), options)));
}

Result<std::string> import_brimel_bundle(AppHandle& app, const CommandArgs& args) {
    const auto bytes = base64_decode(trim_white_space(args.text("dataBase64")));
    if (!bytes) return fail("Bundle base64 invalide");
    const std::string& strategy_text = args.text("mergeStrategy");
    const auto strategy = bundle::parse_merge_strategy(strategy_text);
    if (!strategy) return fail("Strategie merge inconnue: " + strategy_text);
    // A lock left by a failed holder stops the import before anything is read.
    if (app.db().is_poisoned()) return fail(kPoisonedLockText);
    // The archive, the key derivation and the decryption need no database: others go on meanwhile.
    auto read = TRY(bundle::read_bundle(*bytes, args.opt_text("password")));
    return encode_bundle_import_result(TRY(
        bundle::merge_read_bundle(store::batches_under_lock(app.db(), kPoisonedLockText), std::move(read), *strategy)));
}

}  // namespace brimel::commands
