// The AI work that follows a new clip, against local servers speaking the Messages API and
// Ollama's generate API: what each outcome writes into the row and which event the page gets.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ai/image_text.hpp"
#include "ai/new_clip_tasks.hpp"
#include "ai/task_context.hpp"
#include "store/sqlite.hpp"
#include "support/fake_ai_services.hpp"
#include "support/fake_app.hpp"
#include "support/scoped_env.hpp"
#include "support/scripted_http_server.hpp"

namespace brimel::ai {
namespace {

constexpr const char* kKey = "sk-test-key";
constexpr const char* kClip = "clip-1";

struct Row {
    std::string content, content_type, tags;
    std::optional<std::string> summary;
    int64_t is_secret = 0;
    std::optional<int64_t> expires_at;
};

class NewClipTasks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store::execute(app->raw_db(),
                                   "INSERT OR REPLACE INTO settings (key, value) VALUES ('ollama_url', ?1)",
                                   {ollama.base_url()}));
        ASSERT_TRUE(store::execute(app->raw_db(),
                                   "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at) "
                                   "VALUES (?1, 'some text', 'text', '[]', 0, 1)",
                                   {kClip}));
    }
    void ollama_down() {
        ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE settings SET value = ?1 WHERE key = 'ollama_url'",
                                   {"http://127.0.0.1:" + std::to_string(test::unused_local_port())}));
    }
    std::optional<Row> row() {
        auto rows = store::query_list<Row>(
            app->raw_db(),
            "SELECT content, content_type, tags, summary, is_secret, expires_at FROM clips WHERE id = ?1", {kClip},
            [](const store::Statement& s) -> Result<Row> {
                return Row{TRY(s.text(0)), TRY(s.text(1)), TRY(s.text(2)), TRY(s.opt_text(3)),
                           TRY(s.int64(4)), TRY(s.opt_int64(5))};
            });
        if (!rows || rows->empty()) return std::nullopt;
        return rows->front();
    }
    std::vector<std::string> payloads(const std::string& event) {
        std::vector<std::string> out;
        for (const auto& e : app->events_named(event)) out.push_back(e.payload);
        return out;
    }

    test::FakeMessagesApi claude{kKey};
    test::FakeOllama ollama;
    test::ScopedEnv test_mode{"BRIMEL_TEST_MODE", "1"};
    test::ScopedEnv base{"BRIMEL_CLAUDE_API_BASE", claude.base_url()};
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
};

TEST_F(NewClipTasks, TheClassificationWritesWhatChangedAndTellsThePage) {
    const struct {
        std::string reply;
        std::string type_after, tags_after;
        std::vector<std::string> events;
    } cases[] = {
        // Another type: type and tags, even no tags.
        {R"({"content_type":"code","tags":["Rust","cli"]})", "code", R"(["rust","cli"])",
         {R"({"content_type":"code","id":"clip-1","tags":["rust","cli"]})"}},
        {R"({"content_type":"url","tags":[]})", "url", "[]", {R"({"content_type":"url","id":"clip-1","tags":[]})"}},
        // The same type: the tags alone, and nothing at all without tags.
        {R"({"content_type":"text","tags":["notes"]})", "text", R"(["notes"])",
         {R"({"content_type":"text","id":"clip-1","tags":["notes"]})"}},
        {R"({"content_type":"text","tags":[]})", "text", "[]", {}},
        // A reply that does not parse changes nothing.
        {"no json here", "text", "[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET content_type = 'text', tags = '[]' WHERE id = ?1", {kClip}));
        const size_t before = app->events_named("clip-updated").size();
        ollama.reply_response(c.reply);
        classify_clip_with_key(*app, "some text", "text", kClip, std::nullopt);
        EXPECT_EQ(row()->content_type, c.type_after);
        EXPECT_EQ(row()->tags, c.tags_after);
        auto events = payloads("clip-updated");
        EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()), c.events);
    }
    EXPECT_EQ(claude.requests().size(), 0u);
}

TEST_F(NewClipTasks, ClaudeAnswersOnlyWhenOllamaFailsAndAKeyIsStored) {
    ollama_down();
    claude.reply_text(R"({"content_type":"email","tags":["contact"]})");
    classify_clip_with_key(*app, "a@b.example", "text", kClip, std::nullopt);
    EXPECT_EQ(claude.requests().size(), 0u);
    EXPECT_TRUE(app->events_named("clip-updated").empty());

    classify_clip_with_key(*app, "a@b.example", "text", kClip, std::string(kKey));
    EXPECT_EQ(row()->content_type, "email");
    EXPECT_EQ(payloads("clip-updated"), std::vector<std::string>{R"({"content_type":"email","id":"clip-1","tags":["contact"]})"});

    // Ollama answering "nothing to change" does not send anyone to Claude.
    ASSERT_TRUE(
        store::execute(app->raw_db(), "UPDATE settings SET value = ?1 WHERE key = 'ollama_url'", {ollama.base_url()}));
    ollama.reply_response(R"({"content_type":"email","tags":[]})");
    classify_clip_with_key(*app, "a@b.example", "email", kClip, std::string(kKey));
    EXPECT_EQ(claude.requests().size(), 1u);
}

// The service that answers is down, then back on its port: nothing is written into the clip and
// nothing told to the page until the next task, which classifies it.
TEST_F(NewClipTasks, AServiceThatIsDownChangesNothingAndTheNextTaskClassifiesOnceItIsBack) {
    const struct {
        const char* what;
        test::ScriptedJsonService& service;
        std::optional<std::string> key;
        std::function<void()> script;
    } cases[] = {
        {"Ollama", ollama, std::nullopt, [&] { ollama.reply_response(R"({"content_type":"code","tags":["Back"]})"); }},
        {"Claude with Ollama gone", claude, kKey,
         [&] { claude.reply_text(R"({"content_type":"code","tags":["Back"]})"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE clips SET content_type = 'text', tags = '[]' WHERE id = ?1", {kClip}));
        if (&c.service == &claude) ollama_down();
        const size_t events = app->events_named("clip-updated").size();
        const Row before = *row();
        c.service.server().go_down();
        classify_clip_with_key(*app, "some text", "text", kClip, c.key);
        EXPECT_EQ(row()->content_type, before.content_type);
        EXPECT_EQ(row()->tags, before.tags);
        EXPECT_EQ(app->events_named("clip-updated").size(), events);

        c.service.server().come_back();
        c.script();
        classify_clip_with_key(*app, "some text", "text", kClip, c.key);
        EXPECT_EQ(row()->content_type, "code");
        EXPECT_EQ(row()->tags, R"(["back"])");
        EXPECT_EQ(payloads("clip-updated").back(), R"({"content_type":"code","id":"clip-1","tags":["back"]})");
        EXPECT_EQ(c.service.request_count(), 1u);
    }
}

TEST_F(NewClipTasks, TheEventIsSentAfterAFailedUpdateAndForADeletedClip) {
    ASSERT_TRUE(store::execute(
        app->raw_db(), "CREATE TRIGGER frozen BEFORE UPDATE ON clips BEGIN SELECT RAISE(ABORT, 'frozen'); END"));
    ollama.reply_response(R"({"content_type":"code","tags":["x"]})");
    classify_clip_with_key(*app, "some text", "text", kClip, std::nullopt);
    EXPECT_EQ(row()->content_type, "text");
    EXPECT_EQ(payloads("clip-updated").size(), 1u);
    ASSERT_TRUE(store::execute(app->raw_db(), "DROP TRIGGER frozen"));

    ASSERT_TRUE(store::execute(app->raw_db(), "DELETE FROM clips WHERE id = ?1", {kClip}));
    ollama.reply_response("A short summary.");
    summarize_clip_with_key(*app, "some text", kClip, std::nullopt);
    EXPECT_EQ(payloads("clip-summarized"), std::vector<std::string>{R"({"id":"clip-1","summary":"A short summary."})"});
    EXPECT_FALSE(row());
}

TEST_F(NewClipTasks, TheSummaryComesFromOllamaOrElseFromClaude) {
    ollama.reply_response("  One sentence about it.\n");
    summarize_clip_with_key(*app, "some text", kClip, std::nullopt);
    EXPECT_EQ(row()->summary, "One sentence about it.");

    // A blank Ollama summary is a failure: nothing without a key, Claude's with one.
    ollama.reply_response(" \n ");
    summarize_clip_with_key(*app, "some text", kClip, std::nullopt);
    EXPECT_EQ(app->events_named("clip-summarized").size(), 1u);
    ollama.reply_response("");
    claude.reply_text("From Claude.");
    summarize_clip_with_key(*app, "some text", kClip, std::string(kKey));
    EXPECT_EQ(row()->summary, "From Claude.");

    // Claude's reply without text (a rejected key) stores the empty summary.
    ollama.reply_response("");
    claude.reply({.status = 401, .body = R"({"type":"error","error":{"type":"authentication_error"}})"});
    summarize_clip_with_key(*app, "some text", kClip, std::string(kKey));
    EXPECT_EQ(row()->summary, "");
    EXPECT_EQ(payloads("clip-summarized").back(), R"({"id":"clip-1","summary":""})");

    const auto claude_body = claude.bodies().back();
    EXPECT_EQ(claude_body["max_tokens"], 150);
    EXPECT_EQ(claude_body["system"], "You are a summarizer. Return ONLY a 1-2 sentence summary of the input. No preamble.");
    const auto ollama_body = ollama.bodies().back();
    EXPECT_EQ(ollama_body["options"]["num_predict"], 150);
    EXPECT_EQ(ollama_body["options"]["temperature"], 0.3);
}

TEST_F(NewClipTasks, SummaryInputsStopBeforeACharacterThatCrossesTheCut) {
    const std::string content = std::string(2999, 'a') + "\xE2\x82\xAC" + "tail";
    ollama.reply_response("");
    claude.reply_text("s");
    summarize_clip_with_key(*app, content, kClip, std::string(kKey));
    const std::string prompt = ollama.bodies().back()["prompt"];
    EXPECT_EQ(prompt, "Summarize the following text in 1-2 concise sentences. Return ONLY the summary, no preamble:\n\n" +
                          std::string(2999, 'a'));
    EXPECT_EQ(claude.bodies().back()["messages"][0]["content"], std::string(2999, 'a'));
}

TEST_F(NewClipTasks, ImageTextTurnsTheClipIntoATextClipOfItsType) {
    ASSERT_TRUE(store::execute(
        app->raw_db(),
        "UPDATE clips SET content = 'images/clip-1.png', content_type = 'image', tags = '[\"screenshot\"]'"));
    ocr_image_clip_with_key(*app, "iVBORw0KGgo=", kClip, std::nullopt);
    EXPECT_EQ(claude.requests().size(), 0u);

    const struct {
        test::ScriptedHttpServer::Reply reply;
        std::string content, type;
        bool event;
    } cases[] = {
        {{.status = 401, .body = R"({"type":"error"})"}, "images/clip-1.png", "image", false},
        {{.body = R"({"content":[{"type":"text","text":"  \n "}]})"}, "images/clip-1.png", "image", false},
        {{.body = R"({"content":[]})"}, "images/clip-1.png", "image", false},
        {{.body = R"({"content":[{"type":"text","text":"  https://example.org/a  "}]})"}, "https://example.org/a", "url", true},
        {{.body = R"({"content":[{"type":"text","text":"sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789ABCDEF"}]})"},
         "sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789ABCDEF", "secret", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        const size_t before = app->events_named("clip-updated").size();
        claude.reply(c.reply);
        ocr_image_clip_with_key(*app, "iVBORw0KGgo=", kClip, std::string(kKey));
        EXPECT_EQ(row()->content, c.content);
        EXPECT_EQ(row()->content_type, c.type);
        EXPECT_EQ(row()->tags, R"(["screenshot"])");
        EXPECT_EQ(row()->is_secret, 0);
        EXPECT_EQ(row()->expires_at, std::nullopt);
        EXPECT_EQ(app->events_named("clip-updated").size(), before + (c.event ? 1 : 0));
    }
    EXPECT_EQ(payloads("clip-updated").front(),
              R"({"content":"https://example.org/a","content_type":"url","id":"clip-1"})");
    // Two blocks, the picture first; no instruction text.
    const auto body = claude.bodies().back();
    EXPECT_FALSE(body.contains("system"));
    EXPECT_EQ(body["max_tokens"], 1000);
    EXPECT_EQ(body["messages"][0]["content"][0].dump(),
              R"({"source":{"data":"iVBORw0KGgo=","media_type":"image/png","type":"base64"},"type":"image"})");
    EXPECT_EQ(body["messages"][0]["content"][1]["type"], "text");
    EXPECT_EQ(body["messages"][0]["content"][1]["text"].get<std::string>().size(), 149u);
}

TEST_F(NewClipTasks, TheKeyReaderHandsOnOnlyANonEmptyKey) {
    for (const std::optional<std::string> stored : {std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>(kKey)}) {
        if (stored) ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", *stored));
        auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
        with_claude_key(*app, [promise](std::optional<std::string> key) { promise->set_value(key); });
        auto got = promise->get_future();
        ASSERT_EQ(got.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(got.get(), stored && !stored->empty() ? stored : std::nullopt);
    }
}

TEST_F(NewClipTasks, TheTasksRunFromTheWatchersSeamWithTheStoredKey) {
    ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", kKey));
    ollama_down();
    claude.set_default_text(R"({"content_type":"code","tags":["seam"]})");
    classify_clip_task(*app, "fn main() {}", "text", kClip);
    ASSERT_TRUE(app->wait_for_events("clip-updated", 1, std::chrono::seconds(20)));
    EXPECT_EQ(row()->tags, R"(["seam"])");
}

}  // namespace
}  // namespace brimel::ai
