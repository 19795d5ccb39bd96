/*
 * Calls invoke_handler and read_page_call against a fake app to pin down how a page's call becomes
 * a command's answer: which names route, how arguments are decoded or refused, which thread
 * answers, and that one answer comes per call. call_in makes a call and returns a Call whose
 * shared state the reply fills, possibly from a worker, and whose methods wait on that state.
 * kCommands restates the command table by hand, and Key derives good and bad arguments from it.
 * Other tests pass small tables whose bodies echo, throw, defer or return large answers. Where
 * answers are counted, the runtime is shut down first so that background work is over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatcher.hpp"
#include "support/fake_app.hpp"
#include "util/guarded.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reached only when something is wrong. A wait that runs out gives a marker or a failed check
// instead of a test that hangs.
constexpr auto kAnswerTimeout = std::chrono::seconds(10);

// What one call did: whether the name routed, its answers, and where and when it was answered.
struct Call {
    // Owned jointly by the Call and the reply callback, so a reply that arrives late still writes
    // to live memory. Copies of a Call point at the same state, which is why calls kept in a
    // vector show answers that came after the copy. The mutex guards the fields below it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        // Set by call_in once invoke_handler has come back, and waited for by replies on other
        // threads.
        bool returned = false;
        // A list rather than a single slot, so that a second reply shows up in the count instead
        // of overwriting the first.
        std::vector<Result<std::string>> answers;
        std::thread::id reply_thread;
        // What returned was at the moment of the reply: false for an inline answer, true for one
        // from a worker unless its wait timed out.
        bool reply_saw_return = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    bool routed = false;
    // Taken when the Call is constructed, so the Call has to be created on the thread that makes
    // the call.
    std::thread::id caller = std::this_thread::get_id();

    // The single answer, waited for.
    Result<std::string> answer() const {
        std::unique_lock lock(shared->mutex);
        // The predicate is checked before any waiting, so an answer that came earlier is returned
        // at once and answer() can be called repeatedly.
        shared->cv.wait_for(lock, kAnswerTimeout, [&] { return !shared->answers.empty(); });
        // The marker is one that reached_body knows, so a timeout is not mistaken for an error
        // from a command's body.
        if (shared->answers.empty()) return fail("<no answer>");
        return shared->answers.front();
    }
    // answer() has let go of the mutex by the time it is taken again here, which matters because
    // std::mutex cannot be locked twice by one thread. If no answer came, reply_thread is still
    // the default id, which equals no running thread, and the result is false.
    bool answered_inline() const {
        (void)answer();  // waits for it
        std::lock_guard lock(shared->mutex);
        return shared->reply_thread == caller && !shared->reply_saw_return;
    }
    // This is not the plain opposite of answered_inline: both are false when no answer came, since
    // reply_saw_return then keeps its initial false.
    bool answered_later_on_a_worker() const {
        (void)answer();  // waits for it
        std::lock_guard lock(shared->mutex);
        return shared->reply_thread != caller && shared->reply_saw_return;
    }
    // Does not wait. It is meaningful after the answer has arrived and the runtime has been shut
    // down, when no second reply can still be on its way.
    size_t answer_count() const {
        std::lock_guard lock(shared->mutex);
        return shared->answers.size();
    }
};

Call call_in(std::span<const Command> table, AppHandle& app, std::string_view name, SortedJson args) {
    Call c;
    // The callback captures copies of these two and not the Call, which is returned by value and
    // may be gone when a worker replies.
    auto shared = c.shared;
    auto caller = c.caller;
    c.routed = invoke_handler(table, app, name, std::move(args), [shared, caller](Result<std::string> r) {
        std::unique_lock lock(shared->mutex);
        // Off the caller's thread, hold the answer until invoke_handler has returned: an inline run
        // would never see that and is told apart by it.
        if (std::this_thread::get_id() != caller)
            shared->cv.wait_for(lock, kAnswerTimeout, [&] { return shared->returned; });
        shared->reply_thread = std::this_thread::get_id();
        shared->reply_saw_return = shared->returned;
        shared->answers.push_back(std::move(r));
        // One condition variable serves two kinds of waiter, the reply waiting for returned and
        // the test waiting for an answer, so all of them are woken.
        shared->cv.notify_all();
    });
    {
        // Set under the mutex so that a waiting reply cannot miss the change between checking its
        // predicate and going to sleep.
        std::lock_guard lock(shared->mutex);
        shared->returned = true;
    }
    shared->cv.notify_all();
    return c;
}

// Runs a command of the real table with arguments written as JSON text, the form in which most
// cases here are listed.
Call call(AppHandle& app, std::string_view name, const std::string& args_json) {
    return call_in(command_table(), app, name, SortedJson::parse(args_json));
}

// The error text, or a marker that cannot equal one when the call succeeded.
std::string error_of(const Result<std::string>& r) { return r ? "<answered " + *r + ">" : r.error(); }

// True when the call got past the bridge: the body answered, a value or its own error.
bool reached_body(const Result<std::string>& r) {
    if (r) return true;
    // Tells the layers apart by how the text begins. Unknown names, missing keys, cancelled calls
    // and bodies that throw something without a message all start with command ", so they count as
    // not reached. An error returned by the body itself counts as reached.
    return !r.error().starts_with("command \"") && !r.error().starts_with("invalid value for key ") &&
           r.error() != "<no answer>";
}

std::string missing_key(const std::string& command, const std::string& key) {
    return "command \"" + command + "\": missing required key \"" + key + "\"";
}
// Ends with ": " and leaves the reason open. Tests match it as a prefix or append the exact
// reason, and the table of argument conventions uses that ending to choose between the two.
std::string invalid_value_prefix(const std::string& command, const std::string& key) {
    return "invalid value for key \"" + key + "\" of command \"" + command + "\": ";
}

// A new app per test keeps rows, a poisoned lock or a shut-down runtime from reaching the next
// one.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { app_ = FakeApp::create(); }
    std::unique_ptr<FakeApp> app_;
};

// The page's vocabulary. Argument types: text, text?, bool, int, int?, int32?, list ("?" = optional).
struct Expected {
    const char* name;
    CommandMode mode;
    // Words of the form name:type separated by blanks, taken apart by keys_of. An empty text means
    // the command declares no keys.
    const char* args;
    const char* answer = nullptr;  // JSON text; nullptr: the body is not written yet
};
constexpr auto S = CommandMode::Sync;
constexpr auto A = CommandMode::Async;
// Written out by hand and not derived from command_table(), since a list built from the table
// would agree with any mistake in it. Adding, renaming or removing a command, or changing its mode
// or keys, needs the same change here and in the counts checked below.
const std::vector<Expected> kCommands = {
    {"get_clips", A, "projectId:text? limit:int32?"},
    {"search_clips", A, "query:text projectId:text?", "[]"},
    {"assign_clip_to_project", A, "clipId:text projectId:text"},
    {"delete_clip", A, "clipId:text"},
    {"star_clip", A, "clipId:text starred:bool"},
    {"update_clip", A, "clipId:text content:text"},
    {"update_clip_tags", A, "clipId:text tags:list"},
    {"get_projects", A, ""},
    {"create_project", A, "name:text color:text"},
    {"rename_project", A, "id:text name:text"},
    {"delete_project", A, "id:text"},
    {"mark_clip_as_safe", A, "clipId:text"},
    {"set_clip_ttl", A, "clipId:text minutes:int"},
    {"copy_to_clipboard", A, "content:text"},
    {"auto_cleanup_history", A, ""},
    {"get_stats", A, ""},
    {"get_image_data", A, "id:text"},
    {"copy_image_to_clipboard", A, "id:text"},
    {"wipe_all_clips", A, ""},
    {"get_setting", A, "key:text"},
    {"set_setting", A, "key:text value:text"},
    {"get_api_key_status", A, ""},
    {"rotate_extension_secret", A, ""},
    {"set_global_shortcut", A, "shortcut:text"},
    {"check_for_update", A, ""},
    {"dev_reset_test_db", A, ""},
    {"dev_seed_test_clip", A, "content:text contentType:text?"},
    {"get_autostart", S, ""},
    {"set_autostart", S, "enabled:bool"},
    {"get_global_shortcut", S, ""},
    {"show_main_window", S, ""},
    {"get_app_version", S, "", R"("1.5.1")"},
    {"check_accessibility_permissions", S, "", "true"},
    {"dev_is_test_mode", S, ""},
    {"dev_open_overlay", S, ""},
    {"get_rules", A, ""},
    {"create_rule", A, "name:text pattern:text actionType:text actionValue:text"},
    {"delete_rule", A, "id:text"},
    {"toggle_rule", A, "id:text active:bool"},
    {"simulate_paste", A, ""},
    {"vault_unlock", A, "masterPassword:text"},
    {"vault_lock", A, ""},
    {"vault_get_credentials", A, "projectId:text?"},
    {"vault_get_password", A, "id:text"},
    {"vault_save_credential", A, "label:text username:text password:text url:text? projectId:text?"},
    {"vault_delete_credential", A, "id:text"},
    {"get_vault_items", A, "folder:text?"},
    {"get_vault_revision", A, ""},
    {"get_vault_folders", A, ""},
    {"create_vault_item", A, "title:text content:text folder:text shortcut:text? itemType:text"},
    {"update_vault_item", A, "id:int title:text content:text folder:text shortcut:text? itemType:text"},
    {"delete_vault_item", A, "id:int"},
    {"get_vault_item_by_shortcut", A, "shortcut:text"},
    {"notify_snippet_pasted", A, "title:text"},
    {"ai_classify_clip", A, "content:text"},
    {"translate_clip", A, "clipId:text"},
    {"get_webhooks", A, ""},
    {"create_webhook", A, "name:text url:text projectId:text? contentTypes:list"},
    {"delete_webhook", A, "id:text"},
    {"toggle_webhook", A, "id:text active:bool"},
    {"get_webhook_deliveries", A, "limit:int?"},
    {"get_webhook_delivery_stats", A, ""},
    {"retry_webhook_delivery", A, "id:text"},
    {"delete_webhook_delivery", A, "id:text"},
    {"notion_search_pages", A, "query:text"},
    {"notion_append_clip", A, "clipId:text pageId:text"},
    {"discord_send_clip", A, "clipId:text webhookUrl:text?"},
    {"sync_push", A, ""},
    {"sync_pull", A, ""},
    {"sync_generate_key", A, ""},
    {"fetch_og", A, "url:text"},
    {"import_espanso_yaml", A, "yamlContent:text folder:text?"},
    {"export_history_json", A, ""},
    {"import_history_json", A, "jsonStr:text"},
    {"export_brimel_bundle", A,
     "includeProjects:bool includeVault:bool includeRules:bool includeWebhooks:bool password:text?"},
    {"import_brimel_bundle", A, "dataBase64:text mergeStrategy:text password:text?"},
};

struct Key {
    std::string name;
    std::string type;
    // The question mark stays part of type, so code that compares types has to allow for it, as
    // the starts_with("text") checks do.
    bool optional() const { return type.back() == '?'; }
    SortedJson valid() const {
        if (type.starts_with("text")) return "v";  // one letter: search_clips matches nothing
        if (type == "bool") return true;
        if (type == "list") return SortedJson::array({"a"});
        if (type == "int32?") return 7;
        // Serves both int and int?. A decoder that narrowed these to 32 bits would refuse the
        // value and fail the test.
        return std::numeric_limits<int64_t>::max();  // beyond 32 bits: tells int from int32
    }
    // A value of the wrong kind, or out of range, for the type.
    SortedJson wrong() const {
        if (type.starts_with("text")) return 42;
        if (type == "bool") return "true";
        // The first element is valid, so the list is refused only if the elements after it are
        // checked too.
        if (type == "list") return SortedJson::array({"a", 1});
        // 2 to the power 31, one more than the largest 32-bit signed integer.
        if (type == "int32?") return 2147483648LL;
        if (type == "int?") return 1.5;
        // For int: a string of digits must be refused, not converted to a number.
        return "7";
    }
};

// For example "id:int title:text" gives the keys id of type int and title of type text, in that
// order.
std::vector<Key> keys_of(const Expected& e) {
    std::vector<Key> keys;
    std::istringstream in(e.args);
    std::string word;
    while (in >> word) {
        // Each word needs its colon. Without one, find returns npos, npos + 1 wraps to 0, and the
        // whole word would become both the name and the type.
        auto colon = word.find(':');
        keys.push_back({word.substr(0, colon), word.substr(colon + 1)});
    }
    return keys;
}

SortedJson valid_args(const std::vector<Key>& keys) {
    // Starts as an empty object because a default JSON value is null, and a command without keys
    // should be sent {} here.
    SortedJson args = SortedJson::object();
    for (const auto& k : keys) args[k.name] = k.valid();
    return args;
}

TEST(DispatcherTable, HoldsExactlyTheSeventySixCommandsOncePerName) {
    ASSERT_EQ(kCommands.size(), 76u);
    std::set<std::string> expected, actual;
    for (const auto& e : kCommands) expected.insert(e.name);
    // insert() reports false for a name that is already in the set. Comparing the sets alone would
    // hide a name listed twice in the table.
    for (const auto& c : command_table()) EXPECT_TRUE(actual.insert(std::string(c.name)).second) << c.name;
    EXPECT_EQ(actual, expected);
    size_t sync = 0;
    // The comparison adds 1 for each synchronous command and 0 for the others.
    for (const auto& c : command_table()) sync += c.mode == CommandMode::Sync;
    EXPECT_EQ(sync, 8u);
}

// Every command: its name routes; its mode decides the thread; with its keys present it reaches
// its body; each required key is required, each key checks its type, null is absent only for
// optional keys.
TEST(PageCall, ReadsTheNameAndArgumentsOrAnswersTheInvalidMessageText) {
    struct Case {
        const char* text;
        const char* name;  // nullptr: invalid
        const char* args;
    };
    // Missing args become {}, while args that are present are passed on as they are, even null or
    // an array. The order of the two keys does not matter. Empty text, cut-off JSON, a top-level
    // array, a missing cmd and a cmd that is not a string are all answered with the same message.
    const std::vector<Case> cases = {
        {R"({"cmd":"get_clips","args":{"limit":5}})", "get_clips", R"({"limit":5})"},
        {R"({"args":[1],"cmd":"x"})", "x", "[1]"},
        {R"({"cmd":"get_stats"})", "get_stats", "{}"},
        {R"({"cmd":"a","args":null})", "a", "null"},
        // A page's text may hold a lone surrogate; the call still runs, with U+FFFD in its place.
        {R"({"cmd":"set_setting","args":{"key":"k","value":"a\ud800b"}})", "set_setting",
         "{\"key\":\"k\",\"value\":\"a\ufffdb\"}"},
        {"", nullptr, nullptr},
        {"{\"cmd\":\"a\"", nullptr, nullptr},
        {R"(["get_stats"])", nullptr, nullptr},
        {R"({"args":{}})", nullptr, nullptr},
        {R"({"cmd":7})", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto call = read_page_call(c.text);
        if (!c.name) {
            ASSERT_FALSE(call) << c.text;
            EXPECT_EQ(call.error(), "invalid bridge message: expected {\"cmd\": name, \"args\": {...}}") << c.text;
            continue;
        }
        ASSERT_TRUE(call) << c.text;
        EXPECT_EQ(call->name, c.name);
        // Compares the arguments after they are written out again, so the surrogate case is
        // checked by the replacement character it ends up with.
        EXPECT_EQ(call->args.dump(), c.args) << c.text;
    }
}

// All commands run in table order against one app, each call being waited for before the next, so
// later commands work on whatever state earlier ones left. That is why most rows ask only that the
// body was reached and do not fix its answer.
TEST_F(DispatcherTest, EveryCommandRoutesDecodesItsKeysAndRunsInItsMode) {
    std::vector<Call> calls;
    for (const auto& e : kCommands) {
        SCOPED_TRACE(e.name);
        const auto keys = keys_of(e);
        auto expect_mode = [&](const Call& c) {
            if (e.mode == S)
                EXPECT_TRUE(c.answered_inline());
            else
                EXPECT_TRUE(c.answered_later_on_a_worker());
        };
        auto expect_body_answer = [&](const Call& c) {
            auto a = c.answer();
            if (e.answer) {
                // ASSERT inside a lambda returns from the lambda only. It keeps the next line from
                // reading the value of a failed result, and the test goes on with the next check.
                ASSERT_TRUE(a) << a.error();
                EXPECT_EQ(*a, e.answer);
            } else {
                // The body may well fail, for instance because no clip has the id "v". An error of
                // its own is enough to prove that the name routed and the arguments decoded.
                EXPECT_TRUE(reached_body(a)) << error_of(a);
            }
        };

        auto full = call_in(command_table(), *app_, e.name, valid_args(keys));
        EXPECT_TRUE(full.routed);
        expect_mode(full);
        expect_body_answer(full);
        calls.push_back(full);

        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            auto without = valid_args(keys);
            without.erase(k.name);
            auto dropped = call_in(command_table(), *app_, e.name, without);
            // The mode is checked on this call as well: when a required key is missing, the
            // refusal still has to come from the thread the command's mode calls for.
            expect_mode(dropped);
            auto as_null = valid_args(keys);
            as_null[k.name] = nullptr;
            auto nulled = call_in(command_table(), *app_, e.name, as_null);
            // An optional key may be left out or null with the same effect. For a required key the
            // two differ: left out it is reported as missing, while null is a value of the wrong
            // kind.
            if (k.optional()) {
                expect_body_answer(dropped);
                expect_body_answer(nulled);
            } else {
                EXPECT_EQ(error_of(dropped.answer()), missing_key(e.name, k.name));
                EXPECT_THAT(error_of(nulled.answer()), StartsWith(invalid_value_prefix(e.name, k.name)));
            }
            auto wrong = valid_args(keys);
            wrong[k.name] = k.wrong();
            auto refused = call_in(command_table(), *app_, e.name, wrong);
            EXPECT_THAT(error_of(refused.answer()), StartsWith(invalid_value_prefix(e.name, k.name)));
            // These calls are kept so that their answers can be counted at the end, when a stray
            // second reply would have had time to arrive.
            calls.insert(calls.end(), {dropped, nulled, refused});
        }
    }
    // Nothing is answered twice.
    app_->runtime().shutdown();
    for (const auto& c : calls) EXPECT_EQ(c.answer_count(), 1u);
}

// Lives outside the test because the table's body is a lambda that captures nothing.
std::atomic<int> g_get_clips_runs{0};

TEST_F(DispatcherTest, NamesMatchExactlyOrNotAtAll) {
    // The counter outlives a single run, so it is reset here for when the test is repeated in one
    // process.
    g_get_clips_runs = 0;
    const std::vector<Command> table = {
        {"get_clips", CommandMode::Sync, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             ++g_get_clips_runs;
             return "null";
         }},
    };
    // Covers letter case, blanks at either end, missing and extra letters, and separators. The
    // entry with the NUL gives its length of 10 explicitly: the name has 9 letters, and without
    // the length the string would stop at the NUL and equal the real name.
    const std::vector<std::string> near_misses = {
        "Get_clips", "GET_CLIPS", "get_clips ", " get_clips", "get_clip", "get_clipss", "getclips",
        "get-clips", "", std::string("get_clips\0", 10), "get_clips\n",
    };
    for (const auto& name : near_misses) {
        SCOPED_TRACE(name);
        auto c = call_in(table, *app_, name, SortedJson::object());
        // An unknown name is reported twice over, by the false return value and by an error passed
        // to the reply before invoke_handler returns.
        EXPECT_FALSE(c.routed);
        EXPECT_TRUE(c.answered_inline());
        EXPECT_THAT(error_of(c.answer()), StartsWith("command \""));
        EXPECT_THAT(error_of(c.answer()), HasSubstr("not found"));
    }
    EXPECT_EQ(g_get_clips_runs.load(), 0);
    EXPECT_EQ(error_of(call_in(table, *app_, "get_clips ", {}).answer()), R"(command "get_clips " not found)");
    // The exact name does run, once. Without this, a counter of 0 above could just as well mean
    // that the table was not used at all.
    EXPECT_EQ(call_in(table, *app_, "get_clips", {}).answer().value_or(""), "null");
    EXPECT_EQ(g_get_clips_runs.load(), 1);

    auto c = call(*app_, "Get_App_Version", "{}");
    EXPECT_FALSE(c.routed);
    EXPECT_EQ(error_of(c.answer()), R"(command "Get_App_Version" not found)");

    // A huge name comes back cut, not whole inside its own error.
    auto huge = call(*app_, std::string(10'000'000, 'x'), "{}");
    // Ten million characters come back as the first 200 followed by an ellipsis.
    EXPECT_EQ(error_of(huge.answer()), "command \"" + std::string(200, 'x') + "\u2026\" not found");
}

TEST_F(DispatcherTest, ArgumentConventionsOfThePage) {
    struct Case {
        const char* command;
        const char* args;
        // Read by the loop below in four ways: empty as above, "answer" when the call must
        // succeed, a text ending in ": " as a prefix, and anything else as the whole error.
        std::string error;  // "": decodes and reaches the body
    };
    // Key names match by exact case and spelling. For a required key a misspelling is reported as
    // missing; for an optional one, as with project_id, it is ignored like any unknown key and the
    // call runs. Keys are checked in declared order and the first failure is the one reported, so
    // set_clip_ttl complains about clipId although minutes is wrong too. List elements are counted
    // from 0, so the 1 in ["url",1] is element 1. An empty list is a valid list.
    const std::vector<Case> cases = {
        {"star_clip", R"({"clipId":"c"})", missing_key("star_clip", "starred")},
        {"star_clip", R"({"clip_id":"c","starred":true})", missing_key("star_clip", "clipId")},
        {"star_clip", R"({"ClipId":"c","starred":true})", missing_key("star_clip", "clipId")},
        {"star_clip", R"({"clipId":"c","starred":1})",
         invalid_value_prefix("star_clip", "starred") + "expected a boolean, got the integer 1"},
        {"set_clip_ttl", R"({"clipId":"c","minutes":"10"})",
         invalid_value_prefix("set_clip_ttl", "minutes") +
             "expected an integer from -9223372036854775808 to 9223372036854775807, got a string"},
        {"set_clip_ttl", R"({"minutes":"10"})", missing_key("set_clip_ttl", "clipId")},  // first failure only
        {"get_clips", R"({"project_id":"p"})", ""},
        {"get_clips", R"({"projectId":null,"limit":null})", ""},
        {"get_clips", R"({"limit":2147483648})",
         invalid_value_prefix("get_clips", "limit") +
             "expected an integer from -2147483648 to 2147483647, got the integer 2147483648"},
        {"get_clips", R"({"limit":1.5})", invalid_value_prefix("get_clips", "limit")},
        {"get_clips", R"({"projectId":3})", invalid_value_prefix("get_clips", "projectId") + "expected a string, got the integer 3"},
        {"create_webhook", R"({"name":"n","url":"u","contentTypes":[]})", ""},
        {"create_webhook", R"({"name":"n","url":"u","contentTypes":["url",1]})",
         invalid_value_prefix("create_webhook", "contentTypes") +
             "expected an array of strings, got an array whose element 1 is the integer 1"},
        {"create_webhook", R"({"name":"n","url":"u","contentTypes":"url"})",
         invalid_value_prefix("create_webhook", "contentTypes") + "expected an array of strings, got a string"},
        {"update_clip", R"({"clipId":"c","content":"","extra":{"deep":[1,2]}})", ""},
        {"update_clip", R"({"clipId":"c","content":null})",
         invalid_value_prefix("update_clip", "content") + "expected a string, got null"},
        // Arguments that are no object hold no keys.
        {"get_projects", R"([1,2])", ""},
        {"get_projects", R"(null)", ""},
        {"get_clips", R"("limit")", ""},
        {"delete_clip", R"(["clipId"])", missing_key("delete_clip", "clipId")},
        {"get_app_version", R"({"anything":[true]})", "answer"},
        {"check_accessibility_permissions", R"(false)", "answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        auto a = call(*app_, c.command, c.args).answer();
        // Tested before the other forms, since "answer" would otherwise be compared as an error
        // text.
        if (c.error == "answer") {
            EXPECT_TRUE(a);
        } else if (c.error.empty()) {
            EXPECT_TRUE(reached_body(a)) << error_of(a);
        } else if (c.error.ends_with(": ")) {
            EXPECT_THAT(error_of(a), StartsWith(c.error));
        } else {
            EXPECT_EQ(error_of(a), c.error);
        }
    }
    EXPECT_EQ(call(*app_, "get_app_version", R"({"v":2})").answer().value(), R"("1.5.1")");
    EXPECT_EQ(call(*app_, "check_accessibility_permissions", R"([])").answer().value(), "true");
}

// An echo of every argument type shows what the bodies receive.
Result<std::string> echo(AppHandle&, const CommandArgs& a) {
    // Keeps the order in which keys are added, so a test can compare the whole text of the answer.
    OrderedJson out = OrderedJson::object();
    out["text"] = a.text("text");
    // An absent optional value is written as null, which keeps it distinguishable from an empty
    // text or a zero.
    out["optText"] = a.opt_text("optText") ? OrderedJson(*a.opt_text("optText")) : OrderedJson(nullptr);
    out["flag"] = a.boolean("flag");
    out["int"] = a.integer("int");
    out["optInt"] = a.opt_integer("optInt") ? OrderedJson(*a.opt_integer("optInt")) : OrderedJson(nullptr);
    out["optInt32"] = a.opt_int32("optInt32") ? OrderedJson(*a.opt_int32("optInt32")) : OrderedJson(nullptr);
    out["list"] = a.text_list("list");
    return to_json_text(out);
}
// The declared types have to match the accessors echo uses, because reading a key through a
// different accessor is itself an error. The three optional keys can be left out; the other four
// are needed in each call.
const std::vector<Command> kEchoTable = {
    {"echo",
     CommandMode::Sync,
     {{"text", ArgType::Text},
      {"optText", ArgType::OptText},
      {"flag", ArgType::Boolean},
      {"int", ArgType::Integer},
      {"optInt", ArgType::OptInteger},
      {"optInt32", ArgType::OptInt32},
      {"list", ArgType::TextList}},
     echo},
};

TEST_F(DispatcherTest, IntegerKeysTakeJsonIntegersWithinTheirRange) {
    struct Case {
        const char* key;
        const char* value;  // JSON text
        // A text that starts with "got " marks a refusal. The loop below uses that prefix to
        // choose its check.
        const char* decoded;  // JSON text of the decoded value, or what the refusal says was got
    };
    const char* const kOutOfRange = "got a number out of range";
    const char* const kFraction = "got a number with a fraction or an exponent";
    // Integers up to 18446744073709551615, the largest unsigned 64-bit value, stay integers when
    // parsed, so a refusal can quote them. Beyond that, or below the signed minimum, the parser
    // yields a floating-point number and the digits are lost, hence the general wording.
    // -9223372036854775809 rounds to exactly -2^63 as a double and must still be refused. 1.0 and
    // 1e3 have whole values but are not written as integers, so they are refused as well, while -0
    // reads as 0.
    const std::vector<Case> cases = {
        {"int", "-9223372036854775808", "-9223372036854775808"},
        {"int", "9223372036854775807", "9223372036854775807"},
        {"int", "0", "0"},
        {"int", "-1", "-1"},
        {"int", "9223372036854775808", "got the integer 9223372036854775808"},
        {"int", "18446744073709551615", "got the integer 18446744073709551615"},
        {"int", "-9223372036854775809", kOutOfRange},
        {"int", "-9223372036854776000", kOutOfRange},  // -2^63 as a page's number prints it
        {"int", "18446744073709551616", kOutOfRange},
        {"int", "18446744073709552000", kOutOfRange},
        {"int", "-100000000000000000000000", kOutOfRange},
        {"int", "1e19", kOutOfRange},
        {"int", "1.5", kFraction},
        {"int", "1.0", kFraction},
        {"int", "1e3", kFraction},
        {"int", "-9.2e18", kFraction},
        {"int", "\"1\"", "got a string"},
        {"int", "true", "got a boolean"},
        {"int", "null", "got null"},
        {"optInt", "9223372036854775807", "9223372036854775807"},
        {"optInt", "2147483648", "2147483648"},
        {"optInt", "9223372036854775808", "got the integer 9223372036854775808"},
        {"optInt", "-18446744073709551616", kOutOfRange},
        {"optInt", "null", "null"},
        {"optInt32", "2147483647", "2147483647"},
        {"optInt32", "-2147483648", "-2147483648"},
        {"optInt32", "2147483648", "got the integer 2147483648"},
        {"optInt32", "-2147483649", "got the integer -2147483649"},
        {"optInt32", "18446744073709551616", kOutOfRange},
        {"optInt32", "-0", "0"},
        {"optInt32", "2.0", kFraction},
        {"optInt32", "null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // Holds valid values for the required keys and leaves the optional ones out, so the key
        // replaced on the next line is the only possible cause of a refusal.
        auto args = SortedJson::parse(R"({"text":"t","flag":false,"int":1,"list":[]})");
        args[c.key] = SortedJson::parse(c.value);
        auto a = call_in(kEchoTable, *app_, "echo", args).answer();
        if (std::string_view(c.decoded).starts_with("got ")) {
            EXPECT_THAT(error_of(a), StartsWith(invalid_value_prefix("echo", c.key)));
            // The leading comma ties the match to the last part of the message, after the
            // statement of what was expected.
            EXPECT_THAT(error_of(a), EndsWith(std::string(", ") + c.decoded));
            continue;
        }
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(SortedJson::parse(*a)[c.key].dump(), c.decoded);
    }

    // The same bounds through a command of the table.
    for (const char* id : {"-9223372036854775808", "9223372036854775807"}) {
        // The id is spliced in as text so that its digits reach the parser unchanged. No item with
        // such an id was created, so the body may answer with its own error, which reached_body
        // accepts.
        auto a = call(*app_, "update_vault_item",
                      std::string(R"({"id":)") + id + R"(,"title":"t","content":"c","folder":"f","itemType":"text"})");
        EXPECT_TRUE(reached_body(a.answer())) << id << ": " << error_of(a.answer());
    }
    auto big = call(*app_, "update_vault_item",
                    R"({"id":9223372036854775808,"title":"t","content":"c","folder":"f","itemType":"text"})");
    EXPECT_EQ(error_of(big.answer()),
              invalid_value_prefix("update_vault_item", "id") +
                  "expected an integer from -9223372036854775808 to 9223372036854775807, got the integer "
                  "9223372036854775808");
}

TEST_F(DispatcherTest, BodiesReceiveTheDecodedValues) {
    // Leaves out optInt and optInt32 and includes an empty text and an empty list element, both of
    // which must arrive as empty and not as absent.
    auto a = call_in(kEchoTable, *app_, "echo",
                     SortedJson::parse(R"({"text":"","optText":"caf\u00e9","flag":true,"int":-3,"list":["x","","y"]})"))
                 .answer();
    ASSERT_TRUE(a) << a.error();
    // Compared as exact text, so the accented letter has to come out as its two UTF-8 bytes,
    // unescaped, and the keys in the order echo adds them.
    EXPECT_EQ(*a, "{\"text\":\"\",\"optText\":\"caf\xc3\xa9\",\"flag\":true,\"int\":-3,\"optInt\":null,"
                  "\"optInt32\":null,\"list\":[\"x\",\"\",\"y\"]}");
}

// A thrown std::exception is answered with its own message. Other thrown types have none, so the
// answer names the command instead. Reading an undeclared key, or a declared one through another
// type's accessor, ends in an error too, even when the value itself would fit.
TEST_F(DispatcherTest, AThrowingBodyIsAnsweredOnceWithAnErrorAndPoisonsALockItHeld) {
    const std::vector<Command> table = {
        {"throws", CommandMode::Async, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             throw std::runtime_error("disk on fire");
         }},
        {"throws_other", CommandMode::Sync, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             throw 42;
         }},
        {"undeclared", CommandMode::Async, {{"a", ArgType::Text}},
         [](AppHandle&, const CommandArgs& args) -> Result<std::string> { return args.text("b"); }},
        {"mistyped", CommandMode::Async, {{"a", ArgType::Text}},
         [](AppHandle&, const CommandArgs& args) -> Result<std::string> {
             return args.opt_text("a").value_or("");
         }},
        {"throws_holding_db", CommandMode::Async, {}, [](AppHandle& app, const CommandArgs&) -> Result<std::string> {
             // The guard needs a name to stay alive until the throw. It is then released by stack
             // unwinding, which is what poisons the lock.
             auto db = TRY(app.db().lock());
             throw std::runtime_error("failed mid-way");
         }},
    };
    auto a = call_in(table, *app_, "throws", {});
    EXPECT_EQ(error_of(a.answer()), "disk on fire");
    auto b = call_in(table, *app_, "throws_other", {});
    EXPECT_TRUE(b.answered_inline());
    EXPECT_EQ(error_of(b.answer()), R"(command "throws_other" failed unexpectedly)");
    auto c = call_in(table, *app_, "undeclared", SortedJson{{"a", "x"}});
    EXPECT_THAT(error_of(c.answer()), HasSubstr("\"b\" is not declared"));
    auto d = call_in(table, *app_, "mistyped", SortedJson{{"a", "x"}});
    EXPECT_THAT(error_of(d.answer()), HasSubstr("declared as text, read as optional text"));

    auto e = call_in(table, *app_, "throws_holding_db", {});
    // Waiting for this answer before the next call ensures that the body has finished with the
    // lock, so the search below meets a poisoned lock and not one still held.
    EXPECT_EQ(error_of(e.answer()), "failed mid-way");
    // A command of the real table on the same app: the damage done by one body is reported to the
    // next command that needs the database.
    auto after = call(*app_, "search_clips", R"({"query":"hello"})");
    EXPECT_EQ(error_of(after.answer()), kPoisonedLockText);

    app_->runtime().shutdown();
    for (const auto* x : {&a, &b, &c, &d, &e, &after}) EXPECT_EQ(x->answer_count(), 1u);
}

// A deferred body answers from wherever its work ends; each call is still answered exactly once.
TEST_F(DispatcherTest, DeferredBodiesAreAnsweredOnceWhateverTheyDo) {
    // The bodies cover a reply from another task, two replies, no reply, a throw before replying
    // and a throw after it. What counts is the first outcome: later replies and exceptions are
    // dropped, and a reply object that is let go unanswered answers that the command was
    // cancelled.
    const std::vector<Command> table = {
        {"later", CommandMode::Async, {{"a", ArgType::Text}},
         DeferredBody{[](AppHandle& app, CommandArgs args, CommandReply reply) {
             // The text is copied into the task because args belongs to the body, which has
             // returned by the time the task may run.
             app.runtime().spawn_blocking([text = args.text("a"), reply] { reply(json_quote(text)); });
         }}},
        {"twice", CommandMode::Async, {}, DeferredBody{[](AppHandle&, CommandArgs, CommandReply reply) {
             reply(std::string("1"));
             reply(std::string("2"));
         }}},
        {"dropped", CommandMode::Async, {}, DeferredBody{[](AppHandle&, CommandArgs, CommandReply) {}}},
        {"throws", CommandMode::Sync, {}, DeferredBody{[](AppHandle&, CommandArgs, CommandReply) {
             throw std::runtime_error("no timer left");
         }}},
        {"throws_after_answering", CommandMode::Sync, {}, DeferredBody{[](AppHandle&, CommandArgs, CommandReply reply) {
             reply(std::string("true"));
             throw std::runtime_error("too late");
         }}},
    };
    auto later = call_in(table, *app_, "later", SortedJson{{"a", "x"}});
    EXPECT_EQ(later.answer(), "\"x\"");
    // The reply comes from the spawned task, so it must count as answered off the calling thread
    // like that of an ordinary asynchronous body.
    EXPECT_TRUE(later.answered_later_on_a_worker());
    // Arguments are decoded before a deferred body is started, so a missing key gives the same
    // error as it does for an ordinary command.
    EXPECT_EQ(error_of(call_in(table, *app_, "later", SortedJson::object()).answer()), missing_key("later", "a"));
    auto twice = call_in(table, *app_, "twice", {});
    EXPECT_EQ(twice.answer(), "1");
    auto dropped = call_in(table, *app_, "dropped", {});
    EXPECT_EQ(error_of(dropped.answer()), R"(command "dropped" was cancelled)");
    auto thrown = call_in(table, *app_, "throws", {});
    EXPECT_EQ(error_of(thrown.answer()), "no timer left");
    auto late = call_in(table, *app_, "throws_after_answering", {});
    EXPECT_EQ(late.answer(), "true");

    app_->runtime().shutdown();
    for (const auto* x : {&later, &twice, &dropped, &thrown, &late}) EXPECT_EQ(x->answer_count(), 1u);
}

// Freed memory is handed back once a large answer has been delivered, and only then: the trim
// takes time that a small answer should not cost.
TEST_F(DispatcherTest, MemoryIsHandedBackAfterEachLargeAnswerOnly) {
    // The sizes sit on both sides of the limit: an answer of exactly kLargeAnswerBytes counts as
    // large and one byte less does not. An error of the same size does not count either.
    const std::vector<Command> table = {
        {"large", CommandMode::Sync, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             return std::string(kLargeAnswerBytes, 'x');
         }},
        {"just_below", CommandMode::Sync, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             return std::string(kLargeAnswerBytes - 1, 'x');
         }},
        {"large_error", CommandMode::Sync, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             return fail(std::string(kLargeAnswerBytes, 'e'));
         }},
        {"large_deferred", CommandMode::Sync, {}, DeferredBody{[](AppHandle&, CommandArgs, CommandReply reply) {
             reply(std::string(kLargeAnswerBytes + 1, 'x'));
         }}},
        {"large_async", CommandMode::Async, {}, [](AppHandle&, const CommandArgs&) -> Result<std::string> {
             return std::string(2 * kLargeAnswerBytes, 'x');
         }},
    };
    // The releases counted when the reply ran, and the answer's size.
    struct Seen {
        // Starts at -1 so that a result that was not filled in cannot pass for the valid count 0.
        int releases = -1;
        size_t bytes = 0;
    };
    auto invoke = [&](std::string_view name) {
        // A promise can be moved but not copied. Holding it by shared_ptr lets the callback be
        // copied and keeps the promise alive until the reply has run.
        auto seen = std::make_shared<std::promise<Seen>>();
        auto at_reply = seen->get_future();
        invoke_handler(table, *app_, name, SortedJson::object(), [this, seen](Result<std::string> r) {
            // Reads the counter inside the reply, the one moment that can show whether memory was
            // released before or after delivery. call_in keeps no such value, so the handler is
            // invoked directly.
            seen->set_value({app_->memory_releases(), r ? r->size() : r.error().size()});
        });
        EXPECT_EQ(at_reply.wait_for(kAnswerTimeout), std::future_status::ready) << name;
        return at_reply.get();
    };

    const Seen large = invoke("large");
    EXPECT_EQ(large.bytes, kLargeAnswerBytes);
    EXPECT_EQ(large.releases, 0);  // after the reply, not before it
    EXPECT_EQ(app_->memory_releases(), 1);
    EXPECT_EQ(invoke("just_below").bytes, kLargeAnswerBytes - 1);
    EXPECT_EQ(invoke("large_error").bytes, kLargeAnswerBytes);
    // Still 1, so neither the answer just below the limit nor the large error caused a release.
    EXPECT_EQ(app_->memory_releases(), 1);
    EXPECT_EQ(invoke("large_deferred").releases, 1);
    EXPECT_EQ(app_->memory_releases(), 2);
    // The release follows the reply on a worker, so the new count cannot be relied on as soon as
    // the answer arrives. It is read after shutdown, where the third release must be in.
    EXPECT_EQ(invoke("large_async").releases, 2);
    app_->runtime().shutdown();
    EXPECT_EQ(app_->memory_releases(), 3);
}

TEST_F(DispatcherTest, SearchClipsAnswersTheEncodedClipList) {
    // c1 and c2 both contain "hello" and differ in project, type, tags and flags, so filters and
    // encoding can be told apart. c3 matches none of the queries below and would expose a search
    // that returns too much.
    ASSERT_EQ(sqlite3_exec(app_->raw_db(),
                           "INSERT INTO clips (id, content, content_type, project_id, source_app, source_url, tags, "
                           "is_starred, created_at, is_secret, expires_at, summary) VALUES "
                           "('c1', 'hello world', 'text', NULL, 'kitty', NULL, '[\"greeting\"]', 1, 1000, 0, NULL, NULL),"
                           "('c2', 'hello again', 'url', 'inbox', NULL, 'https://x', '[]', 0, 2000, 1, 5000, 'sum'),"
                           "('c3', 'unrelated', 'text', NULL, NULL, NULL, '[]', 0, 3000, 0, NULL, NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    // c1 matches the text too, so the single result shows that the project filter is applied. The
    // whole JSON is compared: stored 0 and 1 come out as booleans, the tags text as an array and
    // NULL as null.
    auto in_inbox = call(*app_, "search_clips", R"({"query":"hello","projectId":"inbox"})");
    EXPECT_TRUE(in_inbox.answered_later_on_a_worker());
    EXPECT_EQ(in_inbox.answer().value_or(""),
              R"([{"id":"c2","content":"hello again","content_type":"url","project_id":"inbox","source_app":null,)"
              R"("source_url":"https://x","tags":[],"is_starred":false,"created_at":2000,"is_secret":true,)"
              R"("expires_at":5000,"summary":"sum"}])");

    // "greet" is not in c1's content, only at the start of its tag, so tags are searched as well.
    // The null project searches all projects, since c1 belongs to none.
    auto by_tag = call(*app_, "search_clips", R"({"query":"greet","projectId":null})");
    EXPECT_EQ(by_tag.answer().value_or(""),
              R"([{"id":"c1","content":"hello world","content_type":"text","project_id":null,"source_app":"kitty",)"
              R"("source_url":null,"tags":["greeting"],"is_starred":true,"created_at":1000,"is_secret":false,)"
              R"("expires_at":null,"summary":null}])");

    auto all = SortedJson::parse(call(*app_, "search_clips", R"({"query":"hello"})").answer().value_or("null"));
    ASSERT_TRUE(all.is_array());
    std::set<std::string> ids;
    // Collected into a set because the order of the results is not part of what is checked here.
    for (const auto& clip : all) ids.insert(clip["id"].get<std::string>());
    EXPECT_EQ(ids, (std::set<std::string>{"c1", "c2"}));

    EXPECT_EQ(call(*app_, "search_clips", R"({"query":"nothing-here zzz"})").answer().value_or(""), "[]");
    // A query of blanks finds nothing; it does not list all the clips.
    EXPECT_EQ(call(*app_, "search_clips", R"({"query":"   "})").answer().value_or(""), "[]");
}

TEST_F(DispatcherTest, BackToBackAsyncCallsEachGetTheirOwnAnswer) {
    std::vector<Call> calls;
    // Starts 150 calls without waiting for their answers, mixing an inline answer, a search on a
    // worker and a refusal for a missing key. An answer delivered to the wrong call would show,
    // because the three kinds differ.
    for (int i = 0; i < 50; ++i) {
        calls.push_back(call(*app_, "get_app_version", "{}"));
        calls.push_back(call(*app_, "search_clips", R"({"query":"hello"})"));
        calls.push_back(call(*app_, "delete_clip", "{}"));
    }
    // Steps through the calls in the groups of three in which they were added.
    for (size_t i = 0; i < calls.size(); i += 3) {
        EXPECT_EQ(calls[i].answer().value_or(""), R"("1.5.1")");
        EXPECT_EQ(calls[i + 1].answer().value_or(""), "[]");
        EXPECT_EQ(error_of(calls[i + 2].answer()), missing_key("delete_clip", "clipId"));
    }
    app_->runtime().shutdown();
    for (const auto& c : calls) EXPECT_EQ(c.answer_count(), 1u);
}

}  // namespace
}  // namespace brimel::commands
