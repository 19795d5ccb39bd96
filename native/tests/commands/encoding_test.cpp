/*
 * Pins the exact JSON text that the command encoders return, by building records in memory and
 * comparing whole strings. Key order, spacing and the choice between null, an empty value and a
 * missing key are therefore all part of the contract, and a result that is merely equivalent JSON
 * fails. Text escaping is settled first, then scalars and empty lists, and the record tests build
 * on those forms. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "commands/encoding.hpp"

namespace brimel::commands {
namespace {

TEST(EncodingText, EscapesExactlyWhatJsonRequires) {
    struct Case {
        const char* what;
        std::string text;
        std::string json;
    };
    // Some inputs are split into adjacent literals because a hex escape takes every hex digit that
    // follows: "\x01b" would be the single byte 0x1b, not 0x01 followed by b. The U+0000 case
    // passes an explicit length of 3, since construction from a plain C string would stop at the
    // zero byte. In the invalid case the lone byte 0xff is replaced by the three bytes ef bf bd,
    // and the text around it survives.
    const std::vector<Case> cases = {
        {"quotation mark", "say \"hi\"", R"("say \"hi\"")"},
        {"backslash", "C:\\dir", R"("C:\\dir")"},
        {"tab", "a\tb", R"("a\tb")"},
        {"line feed", "a\nb", R"("a\nb")"},
        {"carriage return", "a\rb", R"("a\rb")"},
        {"form feed", "a\fb", R"("a\fb")"},
        {"backspace", "a\bb", R"("a\bb")"},
        {"U+0001", std::string("a\x01" "b"), R"("a\u0001b")"},
        {"U+001F in lower-case hex", std::string("\x1f"), R"("\u001f")"},
        {"U+0000", std::string("a\0b", 3), R"("a\u0000b")"},
        {"DEL stays raw", "\x7f", "\"\x7f\""},
        {"slash stays raw", "https://x/y", R"("https://x/y")"},
        {"accented letter raw", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"emoji raw", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"line separator raw", "\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
        {"invalid UTF-8 becomes U+FFFD", "a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
        {"empty", "", R"("")"},
    };
    // The label is printed on failure, because the compared strings alone may hold unprintable
    // bytes.
    for (const auto& c : cases) EXPECT_EQ(encode_text(c.text), c.json) << c.what;

    // The same escaping inside records.
    store::Clip clip;
    clip.content = "tab\there \"q\" \x01";
    // A substring search is enough here because only the content field matters; the full record
    // layout is pinned by the clip test below.
    EXPECT_NE(encode_clip(clip).find(R"("content":"tab\there \"q\" \u0001")"), std::string::npos);
}

TEST(EncodingScalars, SingleValues) {
    EXPECT_EQ(encode_null(), "null");
    EXPECT_EQ(encode_bool(true), "true");
    EXPECT_EQ(encode_bool(false), "false");
    EXPECT_EQ(encode_optional_text(std::nullopt), "null");
    EXPECT_EQ(encode_optional_text(std::string("v")), R"("v")");
    // A present but empty string must stay distinct from an absent one: this gives two quotes,
    // while nullopt gives null.
    EXPECT_EQ(encode_optional_text(std::string("")), R"("")");
    EXPECT_EQ(encode_count(0), "0");
    // The largest unsigned 64-bit value guards against a signed conversion, which would print -1,
    // and against a floating-point one, which would lose digits.
    EXPECT_EQ(encode_count(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(encode_text_list({"a", "b\n"}), R"(["a","b\n"])");
}

TEST(EncodingLists, EmptyListsAreEmptyArrays) {
    // The encoders take different parameter types, so each call is wrapped in a lambda with a
    // common signature. The braces inside each lambda then become an empty list of the right
    // element type.
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"text", [] { return encode_text_list({}); }},
        {"clip", [] { return encode_clip_list({}); }},
        {"project", [] { return encode_project_list({}); }},
        {"rule", [] { return encode_rule_list({}); }},
        {"webhook", [] { return encode_webhook_list({}); }},
        {"vault item", [] { return encode_vault_item_list({}); }},
        {"credential", [] { return encode_credential_list({}); }},
        {"notion page", [] { return encode_notion_page_list({}); }},
        {"delivery", [] { return encode_delivery_list({}); }},
    };
    for (const auto& [what, encode] : cases) EXPECT_EQ(encode(), "[]") << what;
}

TEST(EncodingRecords, ClipsKeepFieldOrderWithNullsPresent) {
    // Initialisation is positional, so these values must follow the member order of the struct.
    // The timestamps exceed 32 bits, which would expose a narrowing conversion.
    store::Clip full{"c1", "body", "url", "inbox", "firefox", "https://s", {"a", "b"}, true, 1700000000000, true,
                     1700000060000, "sum"};
    // Optional fields are left unset to show that their keys are still written with null, whereas
    // an empty tag list gives [] and unset flags give false.
    store::Clip bare;
    bare.id = "c2";
    bare.content = "x";
    bare.content_type = "text";
    // A negative time must be written with its sign, neither clamped nor treated as unsigned.
    bare.created_at = -5;
    const std::string full_json =
        R"({"id":"c1","content":"body","content_type":"url","project_id":"inbox","source_app":"firefox",)"
        R"("source_url":"https://s","tags":["a","b"],"is_starred":true,"created_at":1700000000000,"is_secret":true,)"
        R"("expires_at":1700000060000,"summary":"sum"})";
    const std::string bare_json =
        R"({"id":"c2","content":"x","content_type":"text","project_id":null,"source_app":null,"source_url":null,)"
        R"("tags":[],"is_starred":false,"created_at":-5,"is_secret":false,"expires_at":null,"summary":null})";
    EXPECT_EQ(encode_clip(full), full_json);
    // A list is the single-record forms joined by a comma without spaces, in input order, so the
    // strings above can be reused.
    EXPECT_EQ(encode_clip_list({full, bare}), "[" + full_json + "," + bare_json + "]");
}

TEST(EncodingRecords, VaultItemIdIsANumberAndAbsentItemIsNull) {
    // The id is an integer and appears without quotes, unlike the text ids of the other records.
    // Times 1 and 2 differ so that swapped fields would show.
    store::VaultItem item{42, "Sig", "Regards", "General", ";sig", "text", 1, 2};
    const std::string json =
        R"({"id":42,"title":"Sig","content":"Regards","folder":"General","shortcut":";sig","type":"text",)"
        R"("created_at":1,"updated_at":2})";
    EXPECT_EQ(encode_vault_item(item), json);
    EXPECT_EQ(encode_optional_vault_item(item), json);
    EXPECT_EQ(encode_optional_vault_item(std::nullopt), "null");
    EXPECT_EQ(encode_vault_item_list({item}), "[" + json + "]");
}

TEST(EncodingRecords, OtherRecordListsUseTheRecordForms) {
    EXPECT_EQ(encode_project_list({{"inbox", "Inbox", "#6366f1", 1, 2}}),
              R"([{"id":"inbox","name":"Inbox","color":"#6366f1","created_at":1,"updated_at":2}])");
    EXPECT_EQ(encode_credential_list({{"k", "GitHub", "me", std::nullopt, std::nullopt}}),
              R"([{"id":"k","label":"GitHub","username":"me","url":null,"project_id":null}])");
    // Two elements check the separator and that the order is kept.
    EXPECT_EQ(encode_notion_page_list({{"n1", "Page", "https://n"}, {"n2", "P2", "https://m"}}),
              R"([{"id":"n1","title":"Page","url":"https://n"},{"id":"n2","title":"P2","url":"https://m"}])");
    EXPECT_EQ(encode_webhook({"w", "Hook", "https://h", "p", {}, false, 3}),
              R"({"id":"w","name":"Hook","url":"https://h","project_id":"p","content_types":[],"is_active":false,)"
              R"("created_at":3})");
    EXPECT_EQ(encode_rule_list({{"r", "n", "^x", "project", "inbox", true}}),
              R"([{"id":"r","name":"n","pattern":"^x","action_type":"project","action_value":"inbox","is_active":true}])");
}

TEST(EncodingAnswers, DeliveriesUseCamelCaseKeysInRowOrder) {
    WebhookDelivery pending{"d1", "w1", "c1", "https://h", "pending", 0, 5, std::nullopt, std::nullopt,
                            std::nullopt, 10, 11};
    // The encoder copies the row as it stands and infers nothing from the status: this dead
    // delivery has used 5 of 5 attempts, yet its nextRetryAt of 20 is still written. Its missing
    // webhook and clip ids become null.
    WebhookDelivery dead{"d2", std::nullopt, std::nullopt, "https://h", "dead", 5, 5, 500, "HTTP 500",
                         20, 12, 13};
    EXPECT_EQ(encode_delivery_list({pending, dead}),
              R"([{"id":"d1","webhookId":"w1","clipId":"c1","url":"https://h","status":"pending","attempt":0,)"
              R"("maxAttempts":5,"statusCode":null,"errorMessage":null,"nextRetryAt":null,"createdAt":10,"updatedAt":11},)"
              R"({"id":"d2","webhookId":null,"clipId":null,"url":"https://h","status":"dead","attempt":5,)"
              R"("maxAttempts":5,"statusCode":500,"errorMessage":"HTTP 500","nextRetryAt":20,"createdAt":12,"updatedAt":13}])");
    EXPECT_EQ(encode_delivery_stats({3, 2, 1}), R"({"pending":3,"delivered":2,"dead":1})");
}

TEST(EncodingAnswers, ClipStatsWritesAllEightKeysAndPairsAsArrays) {
    // A default value still writes every key, with zeros and empty arrays, so a reader need not
    // test for missing ones.
    EXPECT_EQ(encode_clip_stats({}),
              R"({"total":0,"today":0,"this_week":0,"this_month":0,"total_chars":0,"by_type":[],"by_day":[],)"
              R"("by_project":[]})");
    // Each pair becomes a two-element array, not an object keyed by name: {"text", 4} turns into
    // ["text",4], and the order of the pairs is kept.
    ClipStats s{5, 1, 2, 3, 99, {{"text", 4}, {"url", 1}}, {{"2024-01-02", 5}}, {{"Inbox", 5}}};
    EXPECT_EQ(encode_clip_stats(s),
              R"({"total":5,"today":1,"this_week":2,"this_month":3,"total_chars":99,"by_type":[["text",4],["url",1]],)"
              R"("by_day":[["2024-01-02",5]],"by_project":[["Inbox",5]]})");
}

TEST(EncodingAnswers, SmallRecordsInFieldOrder) {
    EXPECT_EQ(encode_update_info({false, std::nullopt, "1.5.1", std::nullopt}),
              R"({"available":false,"version":null,"current":"1.5.1","error":null})");
    // The fields are independent: an error does not suppress the version or reset the available
    // flag.
    EXPECT_EQ(encode_update_info({true, "1.6.0", "1.5.1", "offline"}),
              R"({"available":true,"version":"1.6.0","current":"1.5.1","error":"offline"})");
    EXPECT_EQ(encode_api_key_status({true, false, true, false}),
              R"({"claude":true,"extension":false,"supabase":true,"ollamaReachable":false})");
    EXPECT_EQ(encode_translation({"en", "Bonjour"}), R"({"original_lang":"en","translation":"Bonjour"})");
    EXPECT_EQ(encode_classification({"code", {"rust", "cli"}, std::nullopt}),
              R"({"content_type":"code","tags":["rust","cli"],"suggested_project":null})");
    EXPECT_EQ(encode_classification({"text", {}, "Work"}),
              R"({"content_type":"text","tags":[],"suggested_project":"Work"})");
    // Keys here are camelCase while the classification above uses snake_case, so no single naming
    // rule can be applied across records.
    EXPECT_EQ(encode_espanso_import_result({3, 1, 2, 0, {"line 4: no trigger"}}),
              R"({"imported":3,"skippedDynamic":1,"skippedDuplicate":2,"skippedInvalid":0,"warnings":["line 4: no trigger"]})");
}

TEST(EncodingAnswers, LinkPreviewKeysAreSorted) {
    // Nothing found is the empty text, never null.
    EXPECT_EQ(encode_og_preview({}), R"({"description":"","image":"","site_name":"","title":""})");
    // The initialiser runs title, description, image, site name, but the output is alphabetical by
    // key, so T moves from first to last.
    EXPECT_EQ(encode_og_preview({"T", "D", "https://i", "S"}),
              R"({"description":"D","image":"https://i","site_name":"S","title":"T"})");
}

// The salt is the exception to writing null for absent optionals: its key disappears altogether
// when there is no value.
TEST(EncodingAnswers, BundleResultsNestTheManifestAndOmitAnAbsentSalt) {
    BundleManifest plain{"brimel-bundle@1", "1.5.1", "2024-05-01T10:00:00Z", false, std::nullopt, "ab12",
                         {10, 2, 3, 4, 5}, {"credentials", "secret_clips"}};
    const std::string plain_json =
        R"({"schema":"brimel-bundle@1","appVersion":"1.5.1","exportedAt":"2024-05-01T10:00:00Z","encrypted":false,)"
        R"("checksumSha256":"ab12","counts":{"clips":10,"projects":2,"vaultItems":3,"rules":4,"webhooks":5},)"
        R"("excluded":["credentials","secret_clips"]})";
    // The manifest is nested as a JSON object, not as an escaped string, so its encoded form
    // appears here unchanged.
    EXPECT_EQ(encode_bundle_export_result({"brimel.zip", "UEsD", plain}),
              R"({"filename":"brimel.zip","dataBase64":"UEsD","manifest":)" + plain_json + "}");

    // Working on a copy changes just the encryption fields and the exclusions, leaving the other
    // manifest values to be expected as before.
    BundleManifest sealed = plain;
    sealed.encrypted = true;
    sealed.salt = "00ff";
    // An empty exclusion list still writes its key as [], in contrast to the salt.
    sealed.excluded = {};
    // All eleven counters differ, so a value written under the wrong key is caught. They follow
    // member order, for example 8 and 12 are the skipped and updated vault items. With a salt
    // present, its key sits between encrypted and checksumSha256.
    EXPECT_EQ(encode_bundle_import_result({{1, 2, 3, 4, 5, 8, 12, 6, 9, 7, 11}, sealed}),
              R"({"clipsImported":1,"clipsSkipped":2,"clipsUpdated":3,"projectsImported":4,"vaultItemsImported":5,)"
              R"("vaultItemsSkipped":8,"vaultItemsUpdated":12,"rulesImported":6,"rulesDisabled":9,"webhooksImported":7,"webhooksDisabled":11,)"
              R"("manifest":{"schema":"brimel-bundle@1","appVersion":"1.5.1",)"
              R"("exportedAt":"2024-05-01T10:00:00Z","encrypted":true,"salt":"00ff","checksumSha256":"ab12",)"
              R"("counts":{"clips":10,"projects":2,"vaultItems":3,"rules":4,"webhooks":5},"excluded":[]}})");
}

}  // namespace
}  // namespace brimel::commands
