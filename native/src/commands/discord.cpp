#include "commands/discord.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "commands/encoding.hpp"
#include "outbound/discord_message.hpp"
#include "outbound/http_status.hpp"
#include "secrets/secret_text.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

namespace {

constexpr std::chrono::milliseconds kDiscordSendTimeout{10'000};

struct ClipText {
    std::string content;
    std::string content_type;
    bool is_secret = false;
};

// The lock is held for this one lookup only, never while the message is on its way.
Result<ClipText> read_clip_text(AppHandle& app, const std::string& clip_id) {
    auto db = TRY(app.db().lock());
    auto stmt = TRY(
        store::Statement::prepare(db->get(), "SELECT content, content_type, is_secret FROM clips WHERE id = ?1"));
    TRY(stmt.bind_all({clip_id}));
    if (!TRY(stmt.step())) return fail(store::kNoRowsText);
    ClipText clip;
    clip.content = TRY(stmt.text(0));
    clip.content_type = TRY(stmt.text(1));
    clip.is_secret = TRY(stmt.boolean(2));
    return clip;
}

Result<std::string> send_clip(AppHandle& app, const std::string& clip_id, const std::optional<std::string>& given_url,
                              const std::optional<std::string>& stored_url) {
    const ClipText clip = TRY(read_clip_text(app, clip_id));
    if (clip.is_secret) return fail(kSecretClipNotSentToDiscordText);
    // Used exactly as entered: neither trimmed nor checked here; the HTTP client refuses what it cannot send.
    const std::string url = given_url && !given_url->empty() ? *given_url : stored_url.value_or("");
    if (url.empty()) return fail("No Discord webhook URL configured");
    const auto reply = TRY(outbound::post_discord_message(
        url, outbound::discord_text_for_clip(clip.content, clip.content_type), kDiscordSendTimeout,
        app.runtime().stop_token()));
    if (reply.status < 200 || reply.status > 299)
        return fail("Discord webhook error: " + outbound::status_with_reason(reply.status) +
                    outbound::unfollowed_redirect_note(reply));
    return encode_null();
}

}  // namespace

void discord_send_clip(AppHandle& app, CommandArgs args, CommandReply reply) {
    // The stored URL comes first, from the secrets lane; the lookup and the post run on the task pool.
    secrets::with_secret_text(app, "discord_webhook_url",
                              [&app, clip_id = args.text("clipId"), given_url = args.opt_text("webhookUrl"),
                               reply = std::move(reply)](std::optional<std::string> stored_url) {
                                  answer_with(reply, "discord", [&] { return send_clip(app, clip_id, given_url, stored_url); });
                              });
}

}  // namespace brimel::commands
