// The two AI commands through the dispatcher, against local servers speaking the Messages API and
// Ollama's generate API: which provider answers for each setting and key, and the translation's
// checks in their order.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "secrets/secrets_store.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_ai_services.hpp"
#include "support/fake_app.hpp"
#include "support/scoped_env.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::commands {
namespace {

using test::call;
using test::error_of;

// The fake Messages API is built with this key; a request carrying another one is answered with
// 401, as the "wrong-key" row below shows.
constexpr const char* kKey = "sk-test-key";
// This is the command's answer, not the model's reply. SetUp makes the fake send the tag
// "From-Claude" and no suggested_project; the answer has the tag in lower case and the missing
// field as null.
constexpr const char* kClaudeAnswer = R"({"content_type":"code","tags":["from-claude"],"suggested_project":null})";
constexpr const char* kOllamaAnswer = R"({"content_type":"url","tags":["from-ollama"],"suggested_project":"Docs"})";

// Each test gets its own servers, app and database. SetUp points the Ollama setting at the local
// fake, while the Claude address comes from the environment.
class AiCommands : public testing::Test {
protected:
    void SetUp() override {
        claude.set_default_text(R"({"content_type":"code","tags":["From-Claude"]})");
        // The words before the object check that the JSON is picked out of a chatty reply.
        ollama.set_default_response(R"(Here: {"content_type":"url","tags":["from-ollama"],"suggested_project":"Docs"})");
        set_setting("ollama_url", ollama.base_url());
    }
    // An absent value deletes the row, which lets a test tell a setting that was never stored from
    // one stored as an empty string.
    void set_setting(const std::string& key, std::optional<std::string> value) {
        if (value)
            ASSERT_TRUE(store::execute(app->raw_db(), "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, *value}));
        else
            ASSERT_TRUE(store::execute(app->raw_db(), "DELETE FROM settings WHERE key = ?1", {key}));
    }
    // The key goes into the in-memory secret store, not the settings table. Storing an empty
    // string counts as having no key, as the provider table shows.
    void store_key(const std::string& key) { ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", key)); }
    Result<std::string> classify(const std::string& content = "some text") {
        return call(*app, "ai_classify_clip", {{"content", content}});
    }
    // Answers the new id, "clip-1" for the first clip of a test. The insert is checked with
    // EXPECT_TRUE because the ASSERT macros can only be used in functions returning void.
    std::string add_clip(const std::string& content, bool secret = false) {
        const std::string id = "clip-" + std::to_string(++clips_);
        EXPECT_TRUE(
            store::execute(app->raw_db(),
                           "INSERT INTO clips (id, content, content_type, tags, is_starred, is_secret, created_at) "
                           "VALUES (?1, ?2, ?3, '[]', 0, ?4, 1)",
                           {id, content, std::string(secret ? "secret" : "text"), int64_t{secret ? 1 : 0}}));
        return id;
    }
    Result<std::string> translate(const std::string& id) { return call(*app, "translate_clip", {{"clipId", id}}); }

    // The order of these members matters. The server must exist before its base_url() goes into
    // the environment, and both variables must be set before the app is created. Destruction runs
    // the other way, so the app goes before the servers it talks to.
    test::FakeMessagesApi claude{kKey};
    test::FakeOllama ollama;
    test::ScopedEnv test_mode{"BRIMEL_TEST_MODE", "1"};
    test::ScopedEnv base{"BRIMEL_CLAUDE_API_BASE", claude.base_url()};
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
    int clips_ = 0;
};

// Claude answers first only when the setting is exactly "claude" and a key is stored; "Claude"
// with a capital goes to Ollama. In the other rows Ollama is tried first, and Claude steps in when
// Ollama is down and a key exists. Without a key, Ollama's error is the answer.
TEST_F(AiCommands, TheProviderSettingAndTheKeyChooseWhoAnswers) {
    const std::string down = "http://127.0.0.1:" + std::to_string(test::unused_local_port());
    const struct {
        std::optional<std::string> provider;
        std::string key;
        bool ollama_up;
        size_t ollama_calls, claude_calls;
        std::string answer;  // a prefix when it ends with "…"
    } cases[] = {
        {"claude", kKey, true, 0, 1, kClaudeAnswer},
        {"claude", "", true, 1, 0, kOllamaAnswer},
        {"claude", "", false, 0, 0, "Ollama request failed: …"},
        {"Claude", kKey, true, 1, 0, kOllamaAnswer},
        {"ollama", kKey, true, 1, 0, kOllamaAnswer},
        {"ollama", kKey, false, 0, 1, kClaudeAnswer},
        {std::nullopt, kKey, false, 0, 1, kClaudeAnswer},
        {std::nullopt, "", false, 0, 0, "Ollama request failed: …"},
        {"ollama", "wrong-key", false, 0, 1, "Claude API error 401 Unauthorized: …"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider.value_or("<absent>") + " / key " + c.key + (c.ollama_up ? " / up" : " / down"));
        set_setting("ai_provider", c.provider);
        set_setting("ollama_url", c.ollama_up ? ollama.base_url() : down);
        store_key(c.key);
        // Both servers serve all rows, so each row's calls are the growth of the request lists.
        const size_t ollama_before = ollama.requests().size(), claude_before = claude.requests().size();
        auto answer = classify();
        EXPECT_EQ(ollama.requests().size() - ollama_before, c.ollama_calls);
        EXPECT_EQ(claude.requests().size() - claude_before, c.claude_calls);
        const std::string got = answer ? *answer : answer.error();
        // The ellipsis takes three bytes in UTF-8, hence the 3. "Ollama request failed: …"
        // compares only its first 23 bytes and leaves the rest of the message open.
        if (c.answer.ends_with("…"))
            EXPECT_EQ(got.substr(0, c.answer.size() - 3), c.answer.substr(0, c.answer.size() - 3)) << got;
        else
            EXPECT_EQ(got, c.answer);
    }
}

// An empty address is not the same as a missing row. No key is stored, so Claude cannot step in
// and Ollama's own error must come back.
TEST_F(AiCommands, AnEmptyStoredOllamaAddressFailsAtOnce) {
    set_setting("ollama_url", "");
    auto empty = classify();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().rfind("Ollama request failed: ", 0), 0u) << empty.error();
    EXPECT_EQ(ollama.requests().size(), 0u);
}

// The clip is looked up first, then the key, then the language. The French clip shows the last two
// apart: without a key it answers that the key is missing, with one that it is already French.
// None of these refusals may cost a request.
TEST_F(AiCommands, TranslationChecksComeInTheirOrder) {
    const std::string english = add_clip("The cat is on the mat and it was sleeping");
    const std::string french = add_clip("Ceci est une phrase pour le test");
    EXPECT_EQ(error_of(translate("nope")), "Clip not found: Query returned no rows");
    EXPECT_EQ(error_of(translate(english)), "Claude API key required for translation");
    EXPECT_EQ(error_of(translate(french)), "Claude API key required for translation");
    store_key(kKey);
    EXPECT_EQ(error_of(translate("nope")), "Clip not found: Query returned no rows");
    EXPECT_EQ(error_of(translate(french)), "Already in French");
    EXPECT_EQ(claude.requests().size(), 0u);
}

// Classification receives a text and no clip id, so the refusal has to come from finding that text
// among the clips marked secret. Translation gets the id.
TEST_F(AiCommands, ASecretClipIsRefusedAndNothingReachesEitherService) {
    store_key(kKey);
    // A password its manager marked looks like any English sentence.
    const std::string password = "The horse is correct and the battery staple too";
    const std::string secret = add_clip(password, /*secret=*/true);
    // The refusal holds for both providers, including the local one.
    for (const char* provider : {"claude", "ollama"}) {
        SCOPED_TRACE(provider);
        set_setting("ai_provider", provider);
        EXPECT_EQ(error_of(classify(password)), "Clip secret: il n'est jamais envoye a l'IA");
    }
    EXPECT_EQ(error_of(translate(secret)), "Clip secret: il n'est jamais envoye a l'IA");
    EXPECT_EQ(ollama.requests().size(), 0u);
    EXPECT_EQ(claude.requests().size(), 0u);

    // Once marked safe it is an ordinary text again.
    ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET is_secret = 0 WHERE id = ?1", {secret}));
    EXPECT_TRUE(classify(password));
    EXPECT_TRUE(translate(secret));
    // The loop left the provider at "ollama", so classification adds one request there and
    // translation one at Claude: two in all.
    EXPECT_EQ(ollama.requests().size() + claude.requests().size(), 2u);
}

TEST_F(AiCommands, TranslationAnswersTheLanguageAndTheTrimmedText) {
    store_key(kKey);
    claude.reply_text("\n\n  Le chat est sur le tapis.\n");
    auto answer = translate(add_clip("The cat is on the mat."));
    ASSERT_TRUE(answer) << answer.error();
    // The language is that of the clip, not of the reply, and the reply loses the blank space at
    // both ends.
    EXPECT_EQ(*answer, R"({"original_lang":"en","translation":"Le chat est sur le tapis."})");
    const auto body = claude.bodies().back();
    EXPECT_EQ(body["model"], "claude-haiku-4-5-20251001");
    EXPECT_EQ(body["max_tokens"], 2000);
    EXPECT_EQ(body["messages"][0]["content"], "The cat is on the mat.");

    // Too few stop words to tell: still translated.
    claude.reply_text("Bonjour");
    EXPECT_EQ(*translate(add_clip("Hello")), R"({"original_lang":"other","translation":"Bonjour"})");
}

// A JSON reply without any translated text gives an empty translation and no error, whereas a
// reply that is not JSON at all is an error.
TEST_F(AiCommands, TranslationOfAnErrorReplyIsEmptyAndALongClipIsCut) {
    store_key(kKey);
    claude.reply({.status = 401, .body = R"({"type":"error","error":{"type":"authentication_error"}})"});
    EXPECT_EQ(*translate(add_clip("The cat is on the mat.")), R"({"original_lang":"en","translation":""})");

    // The start is 8 + 2990 = 2998 bytes long and the euro sign fills bytes 2998 to 3000. A cut
    // inside the sign has to move back to 2998, or the request would carry half a character. The
    // words "the and" keep the text from passing as French.
    std::string long_text = "the and " + std::string(2990, 'x') + "\xE2\x82\xAC" + std::string(2000, 'y');
    claude.reply_text("ok");
    ASSERT_TRUE(translate(add_clip(long_text)));
    EXPECT_EQ(claude.bodies().back()["messages"][0]["content"], long_text.substr(0, 2998));

    claude.reply({.body = "<html></html>", .content_type = "text/html"});
    auto html = translate(add_clip("The cat is on the mat."));
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().rfind("Claude translate parse error: ", 0), 0u) << html.error();
}

}  // namespace
}  // namespace brimel::commands
