// The loopback API's secret check against the secrets store: answered from the copy the store
// keeps, never behind the secrets lane; and the answers the server's event loop gives itself.
#include "http/loopback_routes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "store/sqlite.hpp"
#include "support/gated_secrets_store.hpp"
#include "util/json.hpp"

namespace brimel::http {
namespace {

// The value stored as `extension_secret` in these tests and sent by the requests that are meant to
// pass.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

// Builds a request without a socket. The header lookup owns a copy of the secret, because it is
// called after this function has returned; it knows the one name, in lower case, and reports
// others as absent.
ApiRequest request_of(const std::string& method, const std::string& target, const std::string& secret) {
    ApiRequest request;
    request.method = method;
    request.target = target;
    request.header = [secret](std::string_view name) -> std::optional<std::string> {
        if (name == "x-brimel-secret") return secret;
        return std::nullopt;
    };
    request.read_body = [] { return BodyRead{}; };
    return request;
}

int stats_status(AppHandle& app, const std::string& secret) {
    return dispatch_api_request(app, request_of("GET", "/stats", secret)).status;
}

// Blocks a save of another secret at a gate and asks for /stats meanwhile. A secret check that
// queued behind the save could not answer until the gate opened.
TEST(LoopbackSecret, RequestsAreAnsweredWhileASensitiveSettingIsBeingSaved) {
    auto app = test::FakeApp::create();
    auto store = std::make_shared<test::GatedSecretsStore>();
    // The qualified call runs the base class's version directly, so this preparation is not held
    // at the gate as the later save is.
    ASSERT_TRUE(store->MemorySecretsStore::set_secret("extension_secret", kSecret));
    app->set_secrets_store(store);
    // Start-up reads the secret once, as it makes sure there is one.
    ASSERT_TRUE(app->secrets().get_secret("extension_secret"));

    app->with_secrets([](secrets::SecretsStore& secrets) { (void)secrets.set_secret("claude_api_key", "sk-saved"); });
    // The request must start while the save is in progress. Without this wait it could be answered
    // before the save began, and the test would prove nothing.
    ASSERT_TRUE(store->gate.wait_for_arrival());
    auto answered = std::async(std::launch::async, [&] { return stats_status(*app, kSecret); });
    // The outcome is kept and checked after the gate is open. Leaving the test before that would
    // block in the destructor of `answered`, which waits for its task.
    const bool in_time = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    store->gate.open();
    EXPECT_TRUE(in_time) << "the request waited for the save";
    EXPECT_EQ(answered.get(), 200);
    EXPECT_EQ(stats_status(*app, "wrong"), 401);
}

TEST(LoopbackSecret, ARotatedOrRemovedSecretAppliesFromTheNextRequestOn) {
    auto app = test::FakeApp::create();
    // An empty header must not match an unset secret, although both are empty.
    EXPECT_EQ(stats_status(*app, ""), 401) << "nothing is known yet";
    ASSERT_TRUE(app->secrets().set_secret("extension_secret", kSecret));
    EXPECT_EQ(stats_status(*app, kSecret), 200);

    const auto rotated = test::call(*app, "rotate_extension_secret");
    ASSERT_TRUE(rotated) << rotated.error();
    // The command answers in JSON, so the new secret arrives as a quoted string and has to be
    // parsed before it can serve as a header value.
    const std::string fresh = SortedJson::parse(*rotated).get<std::string>();
    EXPECT_EQ(stats_status(*app, kSecret), 401);
    EXPECT_EQ(stats_status(*app, fresh), 200);

    // The page saves an empty value to remove it: then nothing passes.
    const auto removed = test::call(*app, "set_setting", {{"key", "extension_secret"}, {"value", ""}});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(stats_status(*app, fresh), 401);
    EXPECT_EQ(stats_status(*app, ""), 401);
}

TEST(LoopbackQuickAnswers, AnswerAsTheRoutesDoAndNeverWaitForTheDatabase) {
    auto app = test::FakeApp::create();
    ASSERT_TRUE(app->secrets().set_secret("extension_secret", kSecret));
    {
        // The inner block gives the lock back before the cases run; they need the database
        // themselves.
        auto db = app->db().lock_even_if_poisoned();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(store::execute(db->get(),
                                       "INSERT INTO clips (id, content, content_type, created_at) VALUES (?1, ?2, 'text', ?3)",
                                       {"c" + std::to_string(i), "text " + std::to_string(i), int64_t{1000} + i}));
    }
    struct Case {
        const char* method;
        const char* target;
        const char* secret;
        bool quick;
    };
    // `quick` is true for GET and HEAD on exactly /recent, with or without a query, and also when
    // the secret is wrong, since that refusal can be given at once. Everything else is left to
    // dispatch_api_request.
    const Case cases[] = {
        {"GET", "/recent", kSecret, true},       {"HEAD", "/recent", kSecret, true},
        {"GET", "/recent?x=1", kSecret, true},   {"GET", "/recent", "wrong", true},
        {"POST", "/recent", kSecret, false},     {"GET", "/stats", kSecret, false},
        {"GET", "/search?q=text", kSecret, false}, {"GET", "/clips/c1", kSecret, false},
        {"GET", "/recent/more", kSecret, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.secret);
        const ApiRequest request = request_of(c.method, c.target, c.secret);
        const auto quick = answer_without_waiting(*app, request);
        ASSERT_EQ(quick.has_value(), c.quick);
        if (!quick) continue;
        // The same request goes the ordinary way too, and both answers must agree, so that a
        // client cannot tell which path served it.
        const ApiAnswer routed = dispatch_api_request(*app, request);
        EXPECT_EQ(quick->status, routed.status);
        EXPECT_EQ(quick->body, routed.body);
        EXPECT_EQ(quick->content_type, routed.content_type);
        EXPECT_EQ(quick->close_connection, routed.close_connection);
    }

    // Held elsewhere, the lock is left to the workers, which wait for it.
    auto held = app->db().lock_even_if_poisoned();
    // Asked from another thread, because this one holds the lock until the test ends. An empty
    // result means "not answered here", which is how the request gets passed on.
    auto answered = std::async(std::launch::async,
                               [&] { return answer_without_waiting(*app, request_of("GET", "/recent", kSecret)); });
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "it waited for the lock";
    EXPECT_FALSE(answered.get());
    // A refusal needs no database.
    EXPECT_EQ(answer_without_waiting(*app, request_of("GET", "/recent", "wrong"))->status, 401);
}

}  // namespace
}  // namespace brimel::http
