// The loopback API's secret check against the secrets store: answered from the copy the store
// keeps, never behind the secrets lane.
#include "http/loopback_routes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/gated_secrets_store.hpp"
#include "util/json.hpp"

namespace brimel::http {
namespace {

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

int stats_status(AppHandle& app, const std::string& secret) {
    ApiRequest request;
    request.method = "GET";
    request.target = "/stats";
    request.header = [secret](std::string_view name) -> std::optional<std::string> {
        if (name == "x-brimel-secret") return secret;
        return std::nullopt;
    };
    request.read_body = [] { return BodyRead{}; };
    return dispatch_api_request(app, request).status;
}

TEST(LoopbackSecret, RequestsAreAnsweredWhileASensitiveSettingIsBeingSaved) {
    auto app = test::FakeApp::create();
    auto store = std::make_shared<test::GatedSecretsStore>();
    ASSERT_TRUE(store->MemorySecretsStore::set_secret("extension_secret", kSecret));
    app->set_secrets_store(store);
    // Start-up reads the secret once, as it makes sure there is one.
    ASSERT_TRUE(app->secrets().get_secret("extension_secret"));

    app->with_secrets([](secrets::SecretsStore& secrets) { (void)secrets.set_secret("claude_api_key", "sk-saved"); });
    ASSERT_TRUE(store->gate.wait_for_arrival());
    auto answered = std::async(std::launch::async, [&] { return stats_status(*app, kSecret); });
    const bool in_time = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    store->gate.open();
    EXPECT_TRUE(in_time) << "the request waited for the save";
    EXPECT_EQ(answered.get(), 200);
    EXPECT_EQ(stats_status(*app, "wrong"), 401);
}

TEST(LoopbackSecret, ARotatedOrRemovedSecretAppliesFromTheNextRequestOn) {
    auto app = test::FakeApp::create();
    EXPECT_EQ(stats_status(*app, ""), 401) << "nothing is known yet";
    ASSERT_TRUE(app->secrets().set_secret("extension_secret", kSecret));
    EXPECT_EQ(stats_status(*app, kSecret), 200);

    const auto rotated = test::call(*app, "rotate_extension_secret");
    ASSERT_TRUE(rotated) << rotated.error();
    const std::string fresh = SortedJson::parse(*rotated).get<std::string>();
    EXPECT_EQ(stats_status(*app, kSecret), 401);
    EXPECT_EQ(stats_status(*app, fresh), 200);

    // The page saves an empty value to remove it: then nothing passes.
    const auto removed = test::call(*app, "set_setting", {{"key", "extension_secret"}, {"value", ""}});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(stats_status(*app, fresh), 401);
    EXPECT_EQ(stats_status(*app, ""), 401);
}

}  // namespace
}  // namespace brimel::http
