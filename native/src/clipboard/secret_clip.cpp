/*
 * Decides whether a new text clip is a secret, fills in its type, flag and expiry, and emits the
 * event that reports one. type_text_clip works on the clip in place; announce_secret only reads
 * it.
 */
#include "clipboard/secret_clip.hpp"

#include <string>
#include <string_view>

#include "clipboard/content_type.hpp"
#include "store/settings.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::clipboard {

namespace {

constexpr int64_t kDefaultSecretTtlMinutes = 30;
constexpr size_t kSecretPreviewChars = 20;

// Anything unusable, a poisoned lock included, gives the default lifetime.
int64_t secret_ttl_minutes(AppHandle& app) {
    return store::read_setting_int(app.db(), "secret_ttl_minutes", parse_signed_decimal, kDefaultSecretTtlMinutes,
                                   /*when_poisoned=*/kDefaultSecretTtlMinutes);
}

std::string secret_preview(std::string_view content) {
    size_t end = 0;
    // Steps by whole characters so that the cut never splits one: twenty two-byte letters give 40
    // bytes. A shorter text ends the loop at its own end.
    for (size_t chars = 0; chars < kSecretPreviewChars && end < content.size(); ++chars)
        end += decode_utf8_at(content, end).len;
    return std::string(content.substr(0, end));
}

}  // namespace

void type_text_clip(AppHandle& app, store::Clip& clip, bool marked_secret) {
    // A password marked by its password manager need not look like one.
    const ContentType type = marked_secret ? ContentType::Secret : detect_content_type(clip.content);
    clip.content_type = content_type_text(type);
    clip.is_secret = type == ContentType::Secret;
    // The setting, and with it the database lock, is needed only for a secret; other clips keep
    // the expires_at they came with.
    if (clip.is_secret) clip.expires_at = add_minutes_saturating(clip.created_at, secret_ttl_minutes(app));
}

void announce_secret(AppHandle& app, const store::Clip& clip) {
    SortedJson detected = {{"id", clip.id}, {"preview", secret_preview(clip.content)}};
    app.emit("secret-detected", to_json_text(detected));
}

}  // namespace brimel::clipboard
