// The page's whole command vocabulary: names, modes and argument keys in decoding order. A body
// that is still `not_implemented` is replaced here, one entry at a time, as its area lands.
#include <vector>

#include "commands/clips.hpp"
#include "commands/dispatcher.hpp"
#include "commands/encoding.hpp"
#include "lib.hpp"

namespace brimel {

namespace {

constexpr auto S = CommandMode::Sync;
constexpr auto A = CommandMode::Async;

constexpr auto Text = ArgType::Text;
constexpr auto OptText = ArgType::OptText;
constexpr auto Bool = ArgType::Boolean;
constexpr auto Int = ArgType::Integer;
constexpr auto OptInt = ArgType::OptInteger;
constexpr auto OptInt32 = ArgType::OptInt32;
constexpr auto TextList = ArgType::TextList;

Result<std::string> get_app_version(AppHandle&, const CommandArgs&) { return encode_text(kAppVersion); }

Result<std::string> check_accessibility_permissions(AppHandle&, const CommandArgs&) { return encode_bool(true); }

const std::vector<Command>& table() {
    static const std::vector<Command> commands = {
        // Clip history store
        {"get_clips", A, {{"projectId", OptText}, {"limit", OptInt32}}, not_implemented},
        {"search_clips", A, {{"query", Text}, {"projectId", OptText}}, commands::search_clips},
        {"assign_clip_to_project", A, {{"clipId", Text}, {"projectId", Text}}, not_implemented},
        {"delete_clip", A, {{"clipId", Text}}, not_implemented},
        {"star_clip", A, {{"clipId", Text}, {"starred", Bool}}, not_implemented},
        {"update_clip", A, {{"clipId", Text}, {"content", Text}}, not_implemented},
        {"update_clip_tags", A, {{"clipId", Text}, {"tags", TextList}}, not_implemented},
        {"get_projects", A, {}, not_implemented},
        {"create_project", A, {{"name", Text}, {"color", Text}}, not_implemented},
        {"rename_project", A, {{"id", Text}, {"name", Text}}, not_implemented},
        {"delete_project", A, {{"id", Text}}, not_implemented},
        {"mark_clip_as_safe", A, {{"clipId", Text}}, not_implemented},
        {"set_clip_ttl", A, {{"clipId", Text}, {"minutes", Int}}, not_implemented},
        {"copy_to_clipboard", A, {{"content", Text}}, not_implemented},
        {"auto_cleanup_history", A, {}, not_implemented},
        {"get_stats", A, {}, not_implemented},
        {"get_image_data", A, {{"id", Text}}, not_implemented},
        {"copy_image_to_clipboard", A, {{"id", Text}}, not_implemented},
        {"wipe_all_clips", A, {}, not_implemented},

        // Application core
        {"get_setting", A, {{"key", Text}}, not_implemented},
        {"set_setting", A, {{"key", Text}, {"value", Text}}, not_implemented},
        {"get_api_key_status", A, {}, not_implemented},
        {"rotate_extension_secret", A, {}, not_implemented},
        {"set_global_shortcut", A, {{"shortcut", Text}}, not_implemented},
        {"check_for_update", A, {}, not_implemented},
        {"dev_reset_test_db", A, {}, not_implemented},
        {"dev_seed_test_clip", A, {{"content", Text}, {"contentType", OptText}}, not_implemented},
        {"get_autostart", S, {}, not_implemented},
        {"set_autostart", S, {{"enabled", Bool}}, not_implemented},
        {"get_global_shortcut", S, {}, not_implemented},
        {"show_main_window", S, {}, not_implemented},
        {"get_app_version", S, {}, get_app_version},
        {"check_accessibility_permissions", S, {}, check_accessibility_permissions},
        {"dev_is_test_mode", S, {}, not_implemented},
        {"dev_open_overlay", S, {}, not_implemented},

        // Clipboard capture and automation
        {"get_rules", A, {}, not_implemented},
        {"create_rule", A, {{"name", Text}, {"pattern", Text}, {"actionType", Text}, {"actionValue", Text}},
         not_implemented},
        {"delete_rule", A, {{"id", Text}}, not_implemented},
        {"toggle_rule", A, {{"id", Text}, {"active", Bool}}, not_implemented},
        {"simulate_paste", A, {}, not_implemented},

        // Vault and secrets
        {"vault_unlock", A, {{"masterPassword", Text}}, not_implemented},
        {"vault_lock", A, {}, not_implemented},
        {"vault_get_credentials", A, {{"projectId", OptText}}, not_implemented},
        {"vault_get_password", A, {{"id", Text}}, not_implemented},
        {"vault_save_credential", A,
         {{"label", Text}, {"username", Text}, {"password", Text}, {"url", OptText}, {"projectId", OptText}},
         not_implemented},
        {"vault_delete_credential", A, {{"id", Text}}, not_implemented},
        {"get_vault_items", A, {{"folder", OptText}}, not_implemented},
        {"get_vault_folders", A, {}, not_implemented},
        {"create_vault_item", A,
         {{"title", Text}, {"content", Text}, {"folder", Text}, {"shortcut", OptText}, {"itemType", Text}},
         not_implemented},
        {"update_vault_item", A,
         {{"id", Int}, {"title", Text}, {"content", Text}, {"folder", Text}, {"shortcut", OptText}, {"itemType", Text}},
         not_implemented},
        {"delete_vault_item", A, {{"id", Int}}, not_implemented},
        {"get_vault_item_by_shortcut", A, {{"shortcut", Text}}, not_implemented},
        {"notify_snippet_pasted", A, {{"title", Text}}, not_implemented},

        // AI assistant
        {"ai_classify_clip", A, {{"content", Text}}, not_implemented},
        {"translate_clip", A, {{"clipId", Text}}, not_implemented},

        // Outbound integrations
        {"get_webhooks", A, {}, not_implemented},
        {"create_webhook", A, {{"name", Text}, {"url", Text}, {"projectId", OptText}, {"contentTypes", TextList}},
         not_implemented},
        {"delete_webhook", A, {{"id", Text}}, not_implemented},
        {"toggle_webhook", A, {{"id", Text}, {"active", Bool}}, not_implemented},
        {"get_webhook_deliveries", A, {{"limit", OptInt}}, not_implemented},
        {"get_webhook_delivery_stats", A, {}, not_implemented},
        {"retry_webhook_delivery", A, {{"id", Text}}, not_implemented},
        {"delete_webhook_delivery", A, {{"id", Text}}, not_implemented},
        {"notion_search_pages", A, {{"query", Text}}, not_implemented},
        {"notion_append_clip", A, {{"clipId", Text}, {"pageId", Text}}, not_implemented},
        {"discord_send_clip", A, {{"clipId", Text}, {"webhookUrl", OptText}}, not_implemented},
        {"sync_push", A, {}, not_implemented},
        {"sync_pull", A, {}, not_implemented},
        {"sync_generate_key", A, {}, not_implemented},
        {"fetch_og", A, {{"url", Text}}, not_implemented},

        // Import and export
        {"import_espanso_yaml", A, {{"yamlContent", Text}, {"folder", OptText}}, not_implemented},
        {"export_history_json", A, {}, not_implemented},
        {"import_history_json", A, {{"jsonStr", Text}}, not_implemented},
        {"export_brimel_bundle", A,
         {{"includeProjects", Bool},
          {"includeVault", Bool},
          {"includeRules", Bool},
          {"includeWebhooks", Bool},
          {"password", OptText}},
         not_implemented},
        {"import_brimel_bundle", A, {{"dataBase64", Text}, {"mergeStrategy", Text}, {"password", OptText}},
         not_implemented},
    };
    return commands;
}

}  // namespace

std::span<const Command> command_table() { return table(); }

}  // namespace brimel
