/*
 * Turns command results into JSON text by three routes: records go through the to_json overload
 * for their type and then to_json_text, plain values are written straight from the C++ value, and
 * a classification is written by the ai code. Two private templates carry the record route, one
 * for a single value and one for a list, so a new record type needs a to_json overload and a
 * one-line wrapper. No state is kept between calls, and a result is plain text with no error case.
 */
#include "commands/encoding.hpp"

namespace brimel::commands {

namespace {

template <class T>
std::string encode_list(const std::vector<T>& items) {
    // Starting from an explicit array makes an empty list come out as [], where a default-made
    // JSON value would be null.
    OrderedJson out = OrderedJson::array();
    // Items keep the vector's order and duplicates stay, so any sorting has to happen before the
    // call.
    for (const auto& item : items) out.push_back(to_json(item));
    return to_json_text(out);
}

template <class T>
std::string encode_one(const T& value) {
    return to_json_text(to_json(value));
}

}  // namespace

std::string encode_null() { return "null"; }
std::string encode_bool(bool value) { return value ? "true" : "false"; }
std::string encode_text(const std::string& text) { return json_quote(text); }
std::string encode_optional_text(const std::optional<std::string>& text) {
    // Presence is tested, not length: a text that is there but empty gives "" and only an absent
    // one gives null.
    return text ? json_quote(*text) : encode_null();
}
// Written as bare digits, so 42 arrives as a number and not as "42". A reader that parses numbers
// as doubles holds them exactly up to 2^53.
std::string encode_count(uint64_t count) { return std::to_string(count); }
// The parentheses matter: with braces the list could be taken as one element of a new array,
// giving [["a","b"]] for a and b.
std::string encode_text_list(const std::vector<std::string>& list) { return to_json_text(OrderedJson(list)); }

std::string encode_clip(const store::Clip& clip) { return encode_one(clip); }
std::string encode_clip_list(const std::vector<store::Clip>& clips) { return encode_list(clips); }
std::string encode_project(const store::Project& project) { return encode_one(project); }
std::string encode_project_list(const std::vector<store::Project>& projects) { return encode_list(projects); }
std::string encode_rule(const store::Rule& rule) { return encode_one(rule); }
std::string encode_rule_list(const std::vector<store::Rule>& rules) { return encode_list(rules); }
std::string encode_webhook(const store::Webhook& webhook) { return encode_one(webhook); }
std::string encode_webhook_list(const std::vector<store::Webhook>& webhooks) { return encode_list(webhooks); }
std::string encode_vault_item(const store::VaultItem& item) { return encode_one(item); }
std::string encode_optional_vault_item(const std::optional<store::VaultItem>& item) {
    // No item is a successful answer of null, not an error.
    return item ? encode_one(*item) : encode_null();
}
std::string encode_vault_item_list(const std::vector<store::VaultItem>& items) { return encode_list(items); }
std::string encode_credential_list(const std::vector<store::Credential>& credentials) {
    return encode_list(credentials);
}
std::string encode_notion_page_list(const std::vector<store::NotionPage>& pages) { return encode_list(pages); }
std::string encode_delivery_list(const std::vector<WebhookDelivery>& deliveries) { return encode_list(deliveries); }

std::string encode_delivery_stats(const DeliveryStats& stats) { return encode_one(stats); }
std::string encode_clip_stats(const ClipStats& stats) { return encode_one(stats); }
std::string encode_api_key_status(const ApiKeyStatus& status) { return encode_one(status); }
std::string encode_update_info(const UpdateInfo& info) { return encode_one(info); }
std::string encode_translation(const Translation& translation) { return encode_one(translation); }
std::string encode_classification(const Classification& classification) {
    // This text is passed on unchanged, so its form is set by classification_json alone.
    return ai::classification_json(classification);
}
std::string encode_og_preview(const OgPreview& preview) { return encode_one(preview); }
std::string encode_espanso_import_result(const EspansoImportResult& result) { return encode_one(result); }
std::string encode_bundle_export_result(const BundleExportResult& result) { return encode_one(result); }
std::string encode_bundle_import_result(const BundleImportResult& result) { return encode_one(result); }

}  // namespace brimel::commands
