// The answer encoders: every command's success value written as the compact JSON text the page
// receives (records in field order, non-ASCII unescaped, invalid UTF-8 replaced by U+FFFD).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/answers.hpp"
#include "store/records.hpp"

namespace brimel::commands {

// The answer of commands that succeed with nothing to tell, such as rename_project; failures
// travel in the Result and never pass through here.
std::string encode_null();
std::string encode_bool(bool value);
// Takes raw text, not JSON. Text that is already JSON is quoted once more, so {"a":1} becomes
// "{\"a\":1}"; export_history_json relies on this to hand over its document as one string.
std::string encode_text(const std::string& text);
std::string encode_optional_text(const std::optional<std::string>& text);
// Unsigned, so a negative number must be dealt with before the call; import_history_json passes
// the number of clips added.
std::string encode_count(uint64_t count);
std::string encode_text_list(const std::vector<std::string>& list);

std::string encode_clip(const store::Clip& clip);
std::string encode_clip_list(const std::vector<store::Clip>& clips);
// create_project answers with this, which is how the page learns the new id and the timestamps set
// here in the program.
std::string encode_project(const store::Project& project);
std::string encode_project_list(const std::vector<store::Project>& projects);
std::string encode_rule(const store::Rule& rule);
std::string encode_rule_list(const std::vector<store::Rule>& rules);
std::string encode_webhook(const store::Webhook& webhook);
std::string encode_webhook_list(const std::vector<store::Webhook>& webhooks);
std::string encode_vault_item(const store::VaultItem& item);
// Lets a lookup that finds nothing be told apart from one that failed.
std::string encode_optional_vault_item(const std::optional<store::VaultItem>& item);
std::string encode_vault_item_list(const std::vector<store::VaultItem>& items);
std::string encode_credential_list(const std::vector<store::Credential>& credentials);
// The pages keep the order they are given in, which the search command promises to its caller.
std::string encode_notion_page_list(const std::vector<store::NotionPage>& pages);
std::string encode_delivery_list(const std::vector<WebhookDelivery>& deliveries);

std::string encode_delivery_stats(const DeliveryStats& stats);
std::string encode_clip_stats(const ClipStats& stats);
std::string encode_api_key_status(const ApiKeyStatus& status);
std::string encode_update_info(const UpdateInfo& info);
std::string encode_translation(const Translation& translation);
std::string encode_classification(const Classification& classification);
std::string encode_og_preview(const OgPreview& preview);
std::string encode_espanso_import_result(const EspansoImportResult& result);
std::string encode_bundle_export_result(const BundleExportResult& result);
std::string encode_bundle_import_result(const BundleImportResult& result);

}  // namespace brimel::commands
