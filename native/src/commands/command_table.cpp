// The page's whole command vocabulary: names, modes and argument keys in decoding order, and the
// body that answers each.
#include <vector>

#include "commands/ai.hpp"
#include "commands/bundle.hpp"
#include "commands/clipboard.hpp"
#include "commands/clips.hpp"
#include "commands/credentials.hpp"
#include "commands/dev.hpp"
#include "commands/discord.hpp"
#include "commands/dispatcher.hpp"
#include "commands/encoding.hpp"
#include "commands/espanso.hpp"
#include "commands/history_json.hpp"
#include "commands/link_preview.hpp"
#include "commands/notion.hpp"
#include "commands/paste.hpp"
#include "commands/projects.hpp"
#include "commands/rules.hpp"
#include "commands/settings.hpp"
#include "commands/shortcut.hpp"
#include "commands/snippets.hpp"
#include "commands/stats.hpp"
#include "commands/sync.hpp"
#include "commands/update.hpp"
#include "commands/vault.hpp"
#include "commands/webhooks.hpp"
#include "util/version.hpp"

namespace brimel::commands {

namespace {

// invoke_handler runs such a body on the thread that called it, so a plain body has been answered
// by the time that call returns, and a slow one would hold the caller up.
constexpr auto S = CommandMode::Sync;
// invoke_handler moves the arguments and the reply into a runtime task and returns without
// waiting, so the page cannot rely on answers arriving in the order of its calls.
constexpr auto A = CommandMode::Async;

// A required string: an absent key and a null are both errors, but an empty string passes.
// assign_clip_to_project depends on that, since an empty projectId takes the clip out of its
// project.
constexpr auto Text = ArgType::Text;
// An absent key and a null both read as nullopt. An empty string stays a present value, so a body
// that treats it as absent has to test for it, as discord_send_clip does with webhookUrl.
constexpr auto OptText = ArgType::OptText;
// Takes JSON true or false only; a 1 is refused with "expected a boolean, got the integer 1".
constexpr auto Bool = ArgType::Boolean;
// Required, with the full signed 64-bit range, so a body that calculates with the value must deal
// with overflow itself, as set_clip_ttl does by adding its minutes with saturation.
constexpr auto Int = ArgType::Integer;
// The 64-bit range again, but the body must read it with opt_integer: calling integer on this type
// throws, because the readers compare the declared type exactly.
constexpr auto OptInt = ArgType::OptInteger;
// The range is checked while decoding, so 3000000000 is refused instead of wrapping to a negative
// limit. Negative values within 32 bits reach the body.
constexpr auto OptInt32 = ArgType::OptInt32;
// Required, though an empty array passes. One element that is not a string fails the whole call
// before the body runs.
constexpr auto TextList = ArgType::TextList;

// Decoding, the body and the release of the arguments all run inside one secret scope, which
// run_and_release opens.
constexpr auto Secret = SecretUse::scoped;
// run_and_release opens no scope for these rows: the listing opens its own, and only while the
// history holds a secret clip. carries_secrets still answers true for them.
constexpr auto SecretClips = SecretUse::clips;

// Uses neither the app nor the database, so it waits for no lock on the calling thread.
Result<std::string> get_app_version(AppHandle&, const CommandArgs&) { return encode_text(kAppVersion); }

// A fixed answer with no system query behind it.
Result<std::string> check_accessibility_permissions(AppHandle&, const CommandArgs&) { return encode_bool(true); }

// Whether the window could be shown or not, the page gets null.
Result<std::string> show_main_window(AppHandle& app, const CommandArgs&) {
    // The row of this body is Sync, so the window is asked for on the thread that invoked the
    // handler.
    app.show_main_window();
    return encode_null();
}

// A row gives the name, the mode, the argument specs, the body and, where needed, the secret use.
// Keys and types must match what the body reads, or CommandArgs throws when the command runs.
// Specs are decoded in the order written and the first bad one is reported: create_rule called
// with no arguments complains about "name" alone. Keys the page sends beyond the specs are
// ignored. The body's signature decides how it answers: one that returns a Result is plain, while
// one that takes a CommandReply, such as discord_send_clip, is deferred and answers later. Names
// must be unique, since lookup stops at the first match.
const std::vector<Command>& table() {
    // Built on the first call, which C++ makes safe even when several threads arrive together, and
    // constant from then on. Async tasks keep a pointer to their row, so the rows must neither
    // move nor go away while a task can still run.
    static const std::vector<Command> commands = {
        // Clip history store. Secret clips are answered with their text, and deleted with the
        // database's copies of it.
        {"get_clips", A, {{"projectId", OptText}, {"limit", OptInt32}}, commands::get_clips, SecretClips},
        {"search_clips", A, {{"query", Text}, {"projectId", OptText}}, commands::search_clips, SecretClips},
        {"assign_clip_to_project", A, {{"clipId", Text}, {"projectId", Text}}, commands::assign_clip_to_project},
        {"delete_clip", A, {{"clipId", Text}}, commands::delete_clip, Secret},
        {"star_clip", A, {{"clipId", Text}, {"starred", Bool}}, commands::star_clip},
        {"update_clip", A, {{"clipId", Text}, {"content", Text}}, commands::update_clip},
        {"update_clip_tags", A, {{"clipId", Text}, {"tags", TextList}}, commands::update_clip_tags},
        {"get_projects", A, {}, commands::get_projects},
        {"create_project", A, {{"name", Text}, {"color", Text}}, commands::create_project},
        {"rename_project", A, {{"id", Text}, {"name", Text}}, commands::rename_project},
        {"delete_project", A, {{"id", Text}}, commands::delete_project},
        {"mark_clip_as_safe", A, {{"clipId", Text}}, commands::mark_clip_as_safe},
        {"set_clip_ttl", A, {{"clipId", Text}, {"minutes", Int}}, commands::set_clip_ttl},
        {"copy_to_clipboard", A, {{"content", Text}}, commands::copy_to_clipboard},
        {"auto_cleanup_history", A, {}, commands::auto_cleanup_history},
        {"get_stats", A, {}, commands::get_stats},
        {"get_image_data", A, {{"id", Text}}, commands::get_image_data},
        {"copy_image_to_clipboard", A, {{"id", Text}}, commands::copy_image_to_clipboard},
        {"wipe_all_clips", A, {}, commands::wipe_all_clips},

        // Application core
        {"get_setting", A, {{"key", Text}}, commands::get_setting},
        {"set_setting", A, {{"key", Text}, {"value", Text}}, commands::set_setting},
        {"get_api_key_status", A, {}, commands::get_api_key_status},
        {"rotate_extension_secret", A, {}, commands::rotate_extension_secret},
        {"set_global_shortcut", A, {{"shortcut", Text}}, commands::set_global_shortcut},
        {"check_for_update", A, {}, commands::check_for_update},
        {"dev_reset_test_db", A, {}, commands::dev_reset_test_db},
        {"dev_seed_test_clip", A, {{"content", Text}, {"contentType", OptText}}, commands::dev_seed_test_clip},
        {"get_autostart", S, {}, commands::get_autostart},
        {"set_autostart", S, {{"enabled", Bool}}, commands::set_autostart},
        {"get_global_shortcut", S, {}, commands::get_global_shortcut},
        {"show_main_window", S, {}, show_main_window},
        {"get_app_version", S, {}, get_app_version},
        {"check_accessibility_permissions", S, {}, check_accessibility_permissions},
        {"dev_is_test_mode", S, {}, commands::dev_is_test_mode},
        {"dev_open_overlay", S, {}, commands::dev_open_overlay},

        // Clipboard capture and automation
        {"get_rules", A, {}, commands::get_rules},
        {"create_rule", A, {{"name", Text}, {"pattern", Text}, {"actionType", Text}, {"actionValue", Text}},
         commands::create_rule},
        {"delete_rule", A, {{"id", Text}}, commands::delete_rule},
        {"toggle_rule", A, {{"id", Text}, {"active", Bool}}, commands::toggle_rule},
        {"simulate_paste", A, {}, commands::simulate_paste},

        // Vault and secrets
        {"vault_unlock", A, {{"masterPassword", Text}}, commands::vault_unlock, Secret},
        {"vault_lock", A, {}, commands::vault_lock},
        {"vault_get_credentials", A, {{"projectId", OptText}}, commands::vault_get_credentials},
        {"vault_get_password", A, {{"id", Text}}, commands::vault_get_password, Secret},
        {"vault_save_credential", A,
         {{"label", Text}, {"username", Text}, {"password", Text}, {"url", OptText}, {"projectId", OptText}},
         commands::vault_save_credential, Secret},
        {"vault_delete_credential", A, {{"id", Text}}, commands::vault_delete_credential},
        {"get_vault_items", A, {{"folder", OptText}}, commands::get_vault_items},
        {"get_vault_revision", A, {}, commands::get_vault_revision},
        {"get_vault_folders", A, {}, commands::get_vault_folders},
        {"create_vault_item", A,
         {{"title", Text}, {"content", Text}, {"folder", Text}, {"shortcut", OptText}, {"itemType", Text}},
         commands::create_vault_item},
        {"update_vault_item", A,
         {{"id", Int}, {"title", Text}, {"content", Text}, {"folder", Text}, {"shortcut", OptText}, {"itemType", Text}},
         commands::update_vault_item},
        {"delete_vault_item", A, {{"id", Int}}, commands::delete_vault_item},
        {"get_vault_item_by_shortcut", A, {{"shortcut", Text}}, commands::get_vault_item_by_shortcut},
        {"notify_snippet_pasted", A, {{"title", Text}}, commands::notify_snippet_pasted},

        // AI assistant
        {"ai_classify_clip", A, {{"content", Text}}, commands::ai_classify_clip},
        {"translate_clip", A, {{"clipId", Text}}, commands::translate_clip},

        // Outbound integrations
        {"get_webhooks", A, {}, commands::get_webhooks},
        {"create_webhook", A, {{"name", Text}, {"url", Text}, {"projectId", OptText}, {"contentTypes", TextList}},
         commands::create_webhook},
        {"delete_webhook", A, {{"id", Text}}, commands::delete_webhook},
        {"toggle_webhook", A, {{"id", Text}, {"active", Bool}}, commands::toggle_webhook},
        {"get_webhook_deliveries", A, {{"limit", OptInt}}, commands::get_webhook_deliveries},
        {"get_webhook_delivery_stats", A, {}, commands::get_webhook_delivery_stats},
        {"retry_webhook_delivery", A, {{"id", Text}}, commands::retry_webhook_delivery},
        {"delete_webhook_delivery", A, {{"id", Text}}, commands::delete_webhook_delivery},
        {"notion_search_pages", A, {{"query", Text}}, commands::notion_search_pages},
        {"notion_append_clip", A, {{"clipId", Text}, {"pageId", Text}}, commands::notion_append_clip},
        {"discord_send_clip", A, {{"clipId", Text}, {"webhookUrl", OptText}}, commands::discord_send_clip},
        {"sync_push", A, {}, commands::sync_push},
        {"sync_pull", A, {}, commands::sync_pull},
        {"sync_generate_key", A, {}, commands::sync_generate_key, Secret},
        {"fetch_og", A, {{"url", Text}}, commands::fetch_og},

        // Import and export
        {"import_espanso_yaml", A, {{"yamlContent", Text}, {"folder", OptText}}, commands::import_espanso_yaml},
        {"export_history_json", A, {}, commands::export_history_json},
        {"import_history_json", A, {{"jsonStr", Text}}, commands::import_history_json},
        {"export_brimel_bundle", A,
         {{"includeProjects", Bool},
          {"includeVault", Bool},
          {"includeRules", Bool},
          {"includeWebhooks", Bool},
          {"password", OptText}},
         commands::export_brimel_bundle, Secret},
        {"import_brimel_bundle", A, {{"dataBase64", Text}, {"mergeStrategy", Text}, {"password", OptText}},
         commands::import_brimel_bundle, Secret},
    };
    // Returned by reference: a copy would leave the span of command_table and the row pointers
    // taken from it dangling.
    return commands;
}

}  // namespace

// The span only views the static vector, so calling this repeatedly costs nothing after the first
// time. Both the page's invoke_handler and carries_secrets look names up here, so a new row serves
// both.
std::span<const Command> command_table() { return table(); }

}  // namespace brimel::commands
