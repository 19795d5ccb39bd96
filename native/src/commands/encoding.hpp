// The answer encoders: every command's success value written as the compact JSON text the page
// receives (records in field order, non-ASCII unescaped, invalid UTF-8 replaced by U+FFFD).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/answers.hpp"
#include "store/records.hpp"

namespace brimel {

std::string encode_null();
std::string encode_bool(bool value);
std::string encode_text(const std::string& text);
std::string encode_optional_text(const std::optional<std::string>& text);
std::string encode_count(uint64_t count);
std::string encode_text_list(const std::vector<std::string>& list);

std::string encode_clip(const Clip& clip);
std::string encode_clip_list(const std::vector<Clip>& clips);
std::string encode_project(const Project& project);
std::string encode_project_list(const std::vector<Project>& projects);
std::string encode_rule(const Rule& rule);
std::string encode_rule_list(const std::vector<Rule>& rules);
std::string encode_webhook(const Webhook& webhook);
std::string encode_webhook_list(const std::vector<Webhook>& webhooks);
std::string encode_vault_item(const VaultItem& item);
std::string encode_optional_vault_item(const std::optional<VaultItem>& item);
std::string encode_vault_item_list(const std::vector<VaultItem>& items);
std::string encode_credential_list(const std::vector<Credential>& credentials);
std::string encode_notion_page_list(const std::vector<NotionPage>& pages);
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

}  // namespace brimel
