/*
 * Answers the page's two AI requests, keeping the text of secret clips out of them. Each handler
 * passes its remaining work to with_claude_key as a callback, which receives the stored key or
 * none and owns the reply from then on. Classification tests its text before asking for the key;
 * translation reads and tests its clip inside the callback. Either way the database lock is
 * released before a model is called.
 */
#include "commands/ai.hpp"

#include "ai/task_context.hpp"
#include "ai/classify.hpp"
#include "ai/language.hpp"
#include "ai/provider_requests.hpp"
#include "ai/translation.hpp"
#include "commands/answers.hpp"
#include "commands/encoding.hpp"
#include "store/settings.hpp"
#include "store/clip_store.hpp"
#include "store/sqlite.hpp"
#include "util/placeholders.hpp"

namespace brimel::commands {

namespace {

Result<std::string> classification_answer(const Result<ai::Classification>& result) {
    if (!result) return fail(result.error());
    return encode_classification(*result);
}

}  // namespace

void ai_classify_clip(AppHandle& app, CommandArgs args, CommandReply reply) {
    std::string content = args.text("content");
    // These defaults stand when a setting is absent or cannot be read; neither case ends the
    // request.
    std::string provider = "ollama";
    std::string ollama_url = ai::kDefaultOllamaUrl;
    {
        auto db = app.db().lock();
        if (!db) return reply(fail(store::kDbLockPoisonedText));
        // The page sends the clip's text, not its id: a text that a secret clip holds is refused.
        auto secret = store::is_secret_clip_text((*db)->get(), content);
        // A check that fails refuses the text as well: what could not be tested is not sent.
        if (!secret) return reply(fail(secret.error()));
        if (*secret) return reply(fail(kSecretClipRefusedText));
        if (auto value = store::read_setting_text((*db)->get(), "ai_provider"); value && *value) provider = **value;
        if (auto value = store::read_setting_text((*db)->get(), "ollama_url"); value && *value) ollama_url = **value;
    }
    // The key comes from the secrets lane once the database lock is released; the requests run
    // on the task pool without any lock.
    ai::with_claude_key(app, [&app, content = std::move(content), provider = std::move(provider),
                              ollama_url = std::move(ollama_url),
                              reply = std::move(reply)](std::optional<std::string> key) {
        const auto stop = app.runtime().stop_token();
        // Without a key, "claude" goes on to Ollama like any other provider name. With one, a
        // Claude failure is the answer and Ollama is not tried.
        if (provider == "claude" && key) return reply(classification_answer(ai::classify_with_claude(content, *key, stop)));
        auto local = ai::classify_with_ollama(content, ollama_url, stop);
        // When both fail, the page gets Claude's error; without a key it gets Ollama's.
        if (!local && key) return reply(classification_answer(ai::classify_with_claude(content, *key, stop)));
        reply(classification_answer(local));
    });
}

void translate_clip(AppHandle& app, CommandArgs args, CommandReply reply) {
    ai::with_claude_key(app, [&app, clip_id = args.text("clipId"), reply = std::move(reply)](std::optional<std::string> key) {
        std::string content;
        {
            // One hold of the lock covers both the text and its secret mark, so they describe the
            // same state of the clip.
            auto db = app.db().lock();
            if (!db) return reply(fail(store::kDbLockPoisonedText));
            auto read = store::read_clip_content((*db)->get(), clip_id);
            if (!read) return reply(fail(fill_placeholders("Clip not found: {}", {read.error()})));
            auto secret = store::clip_is_secret((*db)->get(), clip_id);
            if (!secret) return reply(fail(secret.error()));
            if (*secret) return reply(fail(kSecretClipRefusedText));
            content = std::move(*read);
        }
        // Tested after the clip, so an unknown or secret clip is reported as such even when no key
        // is stored.
        if (!key) return reply(fail("Claude API key required for translation"));
        Translation answer;
        answer.original_lang = ai::detect_language(content);
        if (answer.original_lang == "fr") return reply(fail("Already in French"));
        auto translated = ai::translate_to_french(content, *key, app.runtime().stop_token());
        if (!translated) return reply(fail(translated.error()));
        answer.translation = std::move(*translated);
        reply(to_json_text(to_json(answer)));
    });
}

}  // namespace brimel::commands
