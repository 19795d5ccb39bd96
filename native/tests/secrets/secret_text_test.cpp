// The secrets-lane read that the AI and Discord callers share: what it hands on, and where.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "secrets/secret_text.hpp"
#include "secrets/secrets_store.hpp"
#include "support/fake_app.hpp"

namespace brimel::secrets {
namespace {

using namespace std::chrono_literals;

// The text handed on, "<none>" for none, or "<no answer>" when `then` never ran.
std::string read_secret(AppHandle& app, const std::string& name) {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto got = promise->get_future();
    with_secret_text(app, name, [promise](std::optional<std::string> text) { promise->set_value(std::move(text)); });
    if (got.wait_for(10s) != std::future_status::ready) return "<no answer>";
    return got.get().value_or("<none>");
}

TEST(SecretText, HandsOnOnlyANonEmptyEntryOfThatName) {
    auto app = test::FakeApp::create();
    EXPECT_EQ(read_secret(*app, "discord_webhook_url"), "<none>");
    ASSERT_TRUE(app->memory_secrets().set_secret("discord_webhook_url", ""));
    EXPECT_EQ(read_secret(*app, "discord_webhook_url"), "<none>");
    ASSERT_TRUE(app->memory_secrets().set_secret("discord_webhook_url", "https://discord.test/api/webhooks/1/t"));
    ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", "sk-1"));
    EXPECT_EQ(read_secret(*app, "discord_webhook_url"),
              "https://discord.test/api/webhooks/1/t");
    EXPECT_EQ(read_secret(*app, "claude_api_key"), "sk-1");
}

TEST(SecretText, SeveralEntriesComeInTheOrderAsked) {
    auto app = test::FakeApp::create();
    ASSERT_TRUE(app->memory_secrets().set_secret("supabase_anon_key", "anon"));
    ASSERT_TRUE(app->memory_secrets().set_secret("notion_api_key", ""));
    ASSERT_TRUE(app->memory_secrets().set_secret("sync_encryption_key", "key"));
    auto promise = std::make_shared<std::promise<std::vector<std::optional<std::string>>>>();
    auto got = promise->get_future();
    with_secret_texts(*app, {"sync_encryption_key", "notion_api_key", "absent", "supabase_anon_key"},
                      [promise](std::vector<std::optional<std::string>> texts) { promise->set_value(std::move(texts)); });
    ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(got.get(), (std::vector<std::optional<std::string>>{"key", std::nullopt, std::nullopt, "anon"}));
}

TEST(SecretText, AStoreThatCannotBeReadHandsOnNone) {
    auto app = test::FakeApp::create();
    app->set_secrets_store(std::make_shared<UnopenedSecretsStore>());
    EXPECT_EQ(read_secret(*app, "discord_webhook_url"), "<none>");
}

// The lane runs one job at a time: a caller's work that waits on the lane again (as a request's
// work may, through another read) would hang if it ran on the lane itself.
TEST(SecretText, TheCallersWorkRunsOffTheSecretsLane) {
    auto app = test::FakeApp::create();
    ASSERT_TRUE(app->memory_secrets().set_secret("claude_api_key", "sk-1"));
    auto outer = std::make_shared<std::promise<bool>>();
    auto done = outer->get_future();
    with_secret_text(*app, "claude_api_key", [&app, outer](std::optional<std::string>) {
        auto inner = std::make_shared<std::promise<void>>();
        auto lane_ran = inner->get_future();
        app->with_secrets([inner](SecretsStore&) { inner->set_value(); });
        outer->set_value(lane_ran.wait_for(5s) == std::future_status::ready);
    });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(done.get());
}

}  // namespace
}  // namespace brimel::secrets
