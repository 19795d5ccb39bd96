#include "rules/rules_engine.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "outbound/webhook_payload.hpp"
#include "rules/rule_pattern.hpp"
#include "store/clip_store.hpp"
#include "store/rule_store.hpp"
#include "store/settings.hpp"
#include "store/webhook_store.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::rules {

namespace {

constexpr int64_t kDefaultExpireMinutes = 30;
constexpr size_t kDiscordContentMaxBytes = 1900;
constexpr std::chrono::milliseconds kDiscordTimeout{5000};
constexpr std::string_view kDiscordHeading = "**New clip (rule)**\n";

// Off only for a readable value other than exactly "true"; an unusable lock ends the pass too.
bool engine_is_on(AppHandle& app) {
    return store::read_setting_flag(app.db(), "rules_enabled", store::FlagRule::exactly_true, /*when_missing=*/true,
                                    /*when_poisoned=*/false);
}

std::optional<std::vector<store::Rule>> read_active_rules(AppHandle& app) {
    auto db = app.db().lock();
    if (!db) return std::nullopt;
    auto rules = store::list_active_rules((*db)->get());
    if (!rules) return std::nullopt;
    return std::move(*rules);
}

void set_project(AppHandle& app, const std::string& clip_id, const std::string& project_id) {
    bool changed = false;
    {
        auto db = app.db().lock();
        if (!db) return;
        // A value that names no project fails the foreign key, a vanished clip changes no row:
        // neither is announced, so the page never shows a project the clip does not have.
        changed = store::set_clip_project((*db)->get(), clip_id, project_id).value_or(false);
    }
    if (!changed) return;
    OrderedJson payload = OrderedJson::object();
    payload["id"] = clip_id;
    payload["project_id"] = project_id;
    app.emit("clip-updated", to_json_text(payload));
}

void set_expiry(AppHandle& app, const std::string& clip_id, const std::string& minutes_text) {
    const int64_t minutes = parse_signed_decimal(minutes_text).value_or(kDefaultExpireMinutes);
    // Counts beyond about 1.5e14 minutes pin the expiry to the end of the int64 range.
    const int64_t expires_at = add_minutes_saturating(now_ms(), minutes);
    auto db = app.db().lock();
    if (!db) return;
    (void)store::set_clip_expiry((*db)->get(), clip_id, expires_at);
}

struct WebhookTarget {
    std::optional<std::string> webhook_id;
    std::string url;
};

// The webhook the value names, or else the value itself as a URL; nullopt when the lock is unusable.
std::optional<WebhookTarget> find_webhook_target(AppHandle& app, const std::string& value) {
    auto db = app.db().lock();
    if (!db) return std::nullopt;
    auto url = store::read_webhook_url((*db)->get(), value);
    if (!url) return WebhookTarget{std::nullopt, value};
    return WebhookTarget{value.empty() ? std::nullopt : std::optional<std::string>(value), std::move(*url)};
}

void queue_webhook(AppHandle& app, const std::string& clip_id, const std::string& content,
                   const std::string& content_type, const std::string& value) {
    auto target = find_webhook_target(app, value);
    if (!target) return;
    // The lock is released here: queueing takes it again for its insert.
    app.follow_ups().queue_webhook_delivery(app, target->webhook_id, clip_id, target->url,
                                            outbound::build_webhook_payload(clip_id, content, content_type, "rule"));
}

void post_to_discord(AppHandle& app, const std::string& content, const std::string& url) {
    const std::string text = std::string(kDiscordHeading) + std::string(utf8_prefix(content, kDiscordContentMaxBytes));
    // Whatever comes back (status, error, time-out) changes nothing for the pass.
    app.follow_ups().post_discord_message(app, url, text, kDiscordTimeout);
}

}  // namespace

void apply_rules(AppHandle& app, const std::string& clip_id, const std::string& content,
                 const std::string& content_type) {
    if (!engine_is_on(app)) return;
    auto rules = read_active_rules(app);
    if (!rules) return;
    for (const auto& rule : *rules) {
        // No compiled pattern is kept between passes; a pattern that does not compile skips its rule.
        auto pattern = compile_rule_pattern(rule.pattern);
        if (!pattern || !rule_pattern_matches(**pattern, content)) continue;
        if (rule.action_type == "project") {
            set_project(app, clip_id, rule.action_value);
        } else if (rule.action_type == "expire") {
            set_expiry(app, clip_id, rule.action_value);
        } else if (rule.action_type == "webhook") {
            queue_webhook(app, clip_id, content, content_type, rule.action_value);
        } else if (rule.action_type == "discord") {
            post_to_discord(app, content, rule.action_value);
        }
    }
}

}  // namespace brimel::rules
