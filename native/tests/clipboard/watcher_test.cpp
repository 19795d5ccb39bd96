#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clipboard/watcher.hpp"
#include "clipboard/image_codec.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "support/gate.hpp"
#include "support/sqlite_full_disk.hpp"
#include "util/base64.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace brimel::clipboard {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;
using namespace std::chrono_literals;

constexpr int64_t kNow = 1'718'000'000'000;  // 2024-06-10 06:13:20 UTC
constexpr int64_t kMinute = 60'000;

std::vector<store::Clip> stored_clips(sqlite3* db) {
    auto clips =
        store::query_list<store::Clip>(db, std::string("SELECT ") + store::kClipColumns + " FROM clips ORDER BY rowid",
                                       {}, [](const store::Statement& s) { return store::clip_from_row(s); });
    return clips ? *clips : std::vector<store::Clip>{};
}

std::vector<std::string> contents_of(const std::vector<store::Clip>& clips) {
    std::vector<std::string> out;
    for (const auto& c : clips) out.push_back(c.content);
    return out;
}

// Texts by their content, images as "image".
std::vector<std::string> labels_of(const std::vector<store::Clip>& clips) {
    std::vector<std::string> out;
    for (const auto& c : clips) out.push_back(c.content_type == "image" ? "image" : c.content);
    return out;
}

std::vector<std::string> types_of(const std::vector<store::Clip>& clips) {
    std::vector<std::string> out;
    for (const auto& c : clips) out.push_back(c.content_type);
    return out;
}

void set_setting(sqlite3* db, const std::string& key, const std::optional<std::string>& value) {
    ASSERT_TRUE(store::execute(db, "DELETE FROM settings WHERE key = ?1", {key}));
    if (value) ASSERT_TRUE(store::execute(db, "INSERT INTO settings (key, value) VALUES (?1, ?2)", {key, *value}));
}

void run_sql(sqlite3* db, const std::string& sql) {
    auto r = store::exec_batch(db, sql.c_str());
    ASSERT_TRUE(r) << r.error();
}

// A rule that moves every text it sees into the inbox: shows whether the rules engine ran.
void add_catch_all_rule(sqlite3* db) {
    run_sql(db, "INSERT INTO rules (id, name, pattern, action_type, action_value, is_active) "
                "VALUES ('rule-all', 'everything', '.', 'project', 'inbox', 1)");
}

platform::ClipboardImage make_image(uint32_t width, uint32_t height, uint8_t seed) {
    platform::ClipboardImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 7 + seed);
    return image;
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> files_below(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ignored;
    if (!fs::exists(dir, ignored)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) out.push_back(entry.path());
    return out;
}

std::vector<std::string> tasks_started(FakeApp& app) {
    std::vector<std::string> out;
    for (const auto& call : app.recorded_follow_ups().calls()) out.push_back(call.task);
    return out;
}

std::vector<std::string> event_names(const FakeApp& app) {
    std::vector<std::string> out;
    for (const auto& e : app.events()) out.push_back(e.name);
    return out;
}

using test::eventually;

// A clipboard that holds a text and an image at once (as after copying spreadsheet cells), with
// text reads that fail or throw on demand.
class TwoSlotClipboard : public platform::Clipboard {
public:
    enum class TextRead { Normal, Fails, Throws };

    platform::ClipboardResult<std::optional<std::string>> read_text() override {
        std::lock_guard lock(mutex_);
        if (text_read_ == TextRead::Fails) return platform::clipboard_held();
        if (text_read_ == TextRead::Throws) throw std::runtime_error("clipboard backend crashed");
        return text_;
    }
    platform::ClipboardResult<std::optional<platform::ClipboardImage>> read_image() override {
        std::lock_guard lock(mutex_);
        return image_;
    }
    platform::ClipboardStatus write_text(const std::string&) override { return fail("read only"); }
    platform::ClipboardStatus write_image(const platform::ClipboardImage&) override { return fail("read only"); }

    void set(std::optional<std::string> text, std::optional<platform::ClipboardImage> image,
             TextRead mode = TextRead::Normal) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        image_ = std::move(image);
        text_read_ = mode;
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
    std::optional<platform::ClipboardImage> image_;
    TextRead text_read_ = TextRead::Normal;
};

class Watcher : public ::testing::Test {
protected:
    void copy_text(const std::string& text) {
        app->fake_clipboard().put_text(text);
        watch_pass(*app, state);
    }
    void copy_image(platform::ClipboardImage image) {
        app->fake_clipboard().put_image(std::move(image));
        watch_pass(*app, state);
    }
    std::vector<store::Clip> clips() { return stored_clips(app->locked_db()); }
    FakeApp::LockedDb db() { return app->locked_db(); }
    fs::path brimel_dir() const { return app->folders().app_data() / "brimel"; }
    // Every follow-up task started so far has ended once the run time is shut down.
    void drain() { app->runtime().shutdown(); }

    ScopedFixedClock clock{kNow};
    std::unique_ptr<FakeApp> app = FakeApp::create();
    WatcherState state;
};

// --- texts ---------------------------------------------------------------------------------------

TEST(WatcherTexts, OnlyATextDifferentFromTheLastOneSeenIsCaptured) {
    struct Case {
        const char* name;
        std::vector<std::string> copies;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"the same text twice", {"hello", "hello"}, {"hello"}},
        {"A, B, A", {"A", "B", "A"}, {"A", "B", "A"}},
        {"trailing white space makes a new text, kept as copied", {"note", "note \n"}, {"note", "note \n"}},
        {"leading white space is kept", {"  indented"}, {"  indented"}},
        {"a blank copy between leaves the last text seen", {"X", " \t\r\n", "X"}, {"X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        WatcherState state;
        for (const auto& text : c.copies) {
            app->fake_clipboard().put_text(text);
            watch_pass(*app, state);
        }
        EXPECT_EQ(contents_of(stored_clips(app->locked_db())), c.stored);
        EXPECT_EQ(app->events_named("clip-added").size(), c.stored.size());
    }
}

TEST_F(Watcher, TextClipRowAndEventCarryTheCapture) {
    app->fake_foreground().bring_to_front("/usr/bin/gedit");
    copy_text("hello world");

    auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    const store::Clip& c = stored[0];
    EXPECT_TRUE(is_uuid_v4(c.id)) << c.id;
    EXPECT_EQ(c.content, "hello world");
    EXPECT_EQ(c.content_type, "text");
    EXPECT_EQ(c.source_app, "gedit");
    EXPECT_EQ(c.project_id, std::nullopt);
    EXPECT_TRUE(c.tags.empty());
    EXPECT_FALSE(c.is_starred);
    EXPECT_FALSE(c.is_secret);
    EXPECT_EQ(c.expires_at, std::nullopt);
    EXPECT_EQ(c.created_at, kNow);

    auto added = app->events_named("clip-added");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].payload, R"({"content":"hello world","content_type":"text","created_at":1718000000000,)"
                                R"("expires_at":null,"id":")" + c.id +
                                    R"(","is_secret":false,"is_starred":false,"project_id":null,)"
                                    R"("source_app":"gedit","source_url":null,"summary":null,"tags":[]})");
    EXPECT_TRUE(app->events_named("secret-detected").empty());
}

TEST_F(Watcher, NoApplicationInFrontStoresANullSource) {
    copy_text("from nowhere");
    auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source_app, std::nullopt);
}

// --- images --------------------------------------------------------------------------------------

TEST(WatcherImages, TextsAndImageSizesShareTheLastSeenSlot) {
    struct Step {
        std::optional<std::string> text;
        std::optional<platform::ClipboardImage> image;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> stored_types;
    };
    const Case cases[] = {
        {"image, text, the same image again",
         {{{}, make_image(2, 2, 1)}, {"between", {}}, {{}, make_image(2, 2, 1)}},
         {"image", "text", "image"}},
        {"two different images of the same size", {{{}, make_image(2, 2, 1)}, {{}, make_image(2, 2, 9)}}, {"image"}},
        {"images of different sizes", {{{}, make_image(2, 2, 1)}, {{}, make_image(3, 2, 1)}}, {"image", "image"}},
        {"a text spelling the last image's key", {{{}, make_image(2, 2, 1)}, {"__image_2x2", {}}}, {"image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        WatcherState state;
        for (const auto& step : c.steps) {
            if (step.text) app->fake_clipboard().put_text(*step.text);
            if (step.image) app->fake_clipboard().put_image(*step.image);
            watch_pass(*app, state);
        }
        EXPECT_EQ(types_of(stored_clips(app->locked_db())), c.stored_types);
    }
}

TEST_F(Watcher, ImageClipIsAPngFileARowAnEventAndOnlyTextExtraction) {
    add_catch_all_rule(db());
    const platform::ClipboardImage image = make_image(3, 2, 5);
    app->fake_foreground().bring_to_front("/usr/bin/gimp");
    copy_image(image);

    auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    const store::Clip& c = stored[0];
    EXPECT_EQ(c.content, "images/" + c.id + ".png");
    EXPECT_EQ(c.content_type, "image");
    EXPECT_EQ(c.tags, std::vector<std::string>{"screenshot"});
    EXPECT_EQ(c.source_app, "gimp");
    EXPECT_FALSE(c.is_secret);
    EXPECT_EQ(c.expires_at, std::nullopt);
    EXPECT_EQ(c.created_at, kNow);

    const auto png = read_file(brimel_dir() / c.content);
    auto decoded = decode_image(png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->rgba, image.rgba);

    auto added = app->events_named("clip-added");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].payload, R"({"content":"images/)" + c.id + R"(.png","content_type":"image",)"
                                R"("created_at":1718000000000,"expires_at":null,"id":")" + c.id +
                                    R"(","is_secret":false,"is_starred":false,"project_id":null,)"
                                    R"("source_app":"gimp","source_url":null,"summary":null,"tags":["screenshot"]})");

    drain();
    EXPECT_EQ(tasks_started(*app), std::vector<std::string>{"ocr_image_clip"});
    auto ocr = app->recorded_follow_ups().calls_of("ocr_image_clip");
    ASSERT_EQ(ocr.size(), 1u);
    EXPECT_EQ(ocr[0].values, (std::vector<std::string>{c.id, base64_encode(png)}));
    EXPECT_EQ(clips()[0].project_id, std::nullopt) << "no rules for images";
}

TEST(WatcherImages, ABlankOrUnreadableTextFallsThroughToTheImage) {
    using Mode = TwoSlotClipboard::TextRead;
    struct Case {
        const char* name;
        std::optional<std::string> text;
        Mode mode;
        std::vector<std::string> stored_types;
    };
    const Case cases[] = {
        {"no text", std::nullopt, Mode::Normal, {"image"}},
        {"empty text", "", Mode::Normal, {"image"}},
        {"ASCII white space", " \t\r\n", Mode::Normal, {"image"}},
        {"Unicode white space", "\u00A0\u2003\u3000\u2028", Mode::Normal, {"image"}},
        {"a text read that fails", "ignored", Mode::Fails, {"image"}},
        {"a text read that throws", "ignored", Mode::Throws, {"image"}},
        {"a text beside the image wins", "cells", Mode::Normal, {"text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        auto clipboard = std::make_shared<TwoSlotClipboard>();
        app->set_clipboard(clipboard);
        WatcherState state;
        clipboard->set(c.text, make_image(2, 2, 1), c.mode);
        watch_pass(*app, state);
        EXPECT_EQ(types_of(stored_clips(app->locked_db())), c.stored_types);
    }
}

// --- the program's own copies ----------------------------------------------------------------------

TEST_F(Watcher, TextCopiedWhileTheProgramIsInFrontIsNeverStored) {
    for (const char* own : {"/usr/lib/brimel/brimel", "C:\\Program Files\\Brimel\\Brimel.exe", "/opt/BRIMEL"}) {
        SCOPED_TRACE(own);
        app->fake_foreground().bring_to_front(own);
        const std::string revealed = std::string("revealed password from ") + own;
        copy_text(revealed);
        app->fake_foreground().bring_to_front("/usr/bin/gedit");
        watch_pass(*app, state);  // still on the clipboard, another application in front now
    }
    EXPECT_TRUE(clips().empty());
    copy_text("typed in gedit");
    EXPECT_EQ(contents_of(clips()), std::vector<std::string>{"typed in gedit"});
}

TEST_F(Watcher, ImageCopiedWhileTheProgramIsInFrontIsStoredOnceAnotherApplicationIs) {
    app->fake_foreground().bring_to_front("/usr/bin/brimel");
    copy_image(make_image(4, 4, 2));
    watch_pass(*app, state);
    EXPECT_TRUE(clips().empty());
    EXPECT_TRUE(files_below(brimel_dir()).empty());

    app->fake_foreground().bring_to_front("/usr/bin/gimp");
    watch_pass(*app, state);
    watch_pass(*app, state);
    auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source_app, "gimp");
}

// --- secrets ---------------------------------------------------------------------------------------

TEST_F(Watcher, EachSecretKindBecomesAnExpiringSecretWithOnlyTheWebhookFanOut) {
    add_catch_all_rule(db());
    const std::vector<std::string> secrets = {
        "sk-ant-api03-" + std::string(24, 'x'),
        "sk-" + std::string(24, 'Q'),
        "token: ghp_" + std::string(36, 'a'),
        "github_pat_" + std::string(82, 'B'),
        "AKIAIOSFODNN7EXAMPLE",
        "Authorization: Bearer abcdefghijklmnopqrstuvwxyz012345",
        "-----BEGIN RSA PRIVATE KEY-----\n" + std::string(200, 'M') + "\n-----END RSA PRIVATE KEY-----",
        "xoxb-123456-abcDEF",
        "AIza" + std::string(35, 'k'),
    };
    for (const auto& s : secrets) copy_text(s);
    copy_text("an ordinary note");  // shows that the rules engine is live

    // The note's rules pass emits later, on its own task: let every task end before looking.
    drain();
    auto stored = clips();
    ASSERT_EQ(stored.size(), secrets.size() + 1);
    std::vector<std::string> expected_events;
    for (size_t i = 0; i < secrets.size(); ++i) {
        SCOPED_TRACE(secrets[i]);
        EXPECT_EQ(stored[i].content, secrets[i]);
        EXPECT_EQ(stored[i].content_type, "secret");
        EXPECT_TRUE(stored[i].is_secret);
        EXPECT_EQ(stored[i].expires_at, kNow + 30 * kMinute);
        expected_events.insert(expected_events.end(), {"clip-added", "secret-detected"});
    }
    expected_events.insert(expected_events.end(), {"clip-added", "clip-updated"});
    EXPECT_EQ(event_names(*app), expected_events);

    auto detected = app->events_named("secret-detected");
    ASSERT_EQ(detected.size(), secrets.size());
    for (size_t i = 0; i < secrets.size(); ++i) {
        SortedJson expected = {{"id", stored[i].id}, {"preview", secrets[i].substr(0, 20)}};
        EXPECT_EQ(detected[i].payload, to_json_text(expected));
    }

    auto fan_outs = app->recorded_follow_ups().calls_of("fan_out_webhooks");
    ASSERT_EQ(fan_outs.size(), secrets.size() + 1);
    std::set<std::vector<std::string>> fanned;
    for (const auto& call : fan_outs) fanned.insert(call.values);
    for (size_t i = 0; i < secrets.size(); ++i)
        EXPECT_TRUE(fanned.count({stored[i].id, secrets[i], "secret"})) << secrets[i];
    // The ordinary note alone is classified, and alone moved by the rule.
    EXPECT_EQ(app->recorded_follow_ups().calls_of("classify_clip").size(), 1u);
    EXPECT_TRUE(app->recorded_follow_ups().calls_of("summarize_clip").empty()) << "the private-key block is over 200 bytes";
    stored = clips();
    for (size_t i = 0; i < secrets.size(); ++i) EXPECT_EQ(stored[i].project_id, std::nullopt) << secrets[i];
    EXPECT_EQ(stored.back().project_id, "inbox");
}

TEST_F(Watcher, SecretPreviewIsTheFirstTwentyWholeCharacters) {
    struct Case {
        std::string content;
        std::string preview;
    };
    const Case cases[] = {
        {"αβγδεζηθικλμνξοπρστυφχψω ghp_" + std::string(36, 'z'), "αβγδεζηθικλμνξοπρστυ"},
        {"🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑 AKIAIOSFODNN7EXAMPLE", "🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑🔑"},
        {"xoxb-1-a", "xoxb-1-a"},
        {"AKIAIOSFODNN7EXAMPLF", "AKIAIOSFODNN7EXAMPLF"},
    };
    for (const auto& c : cases) copy_text(c.content);
    auto detected = app->events_named("secret-detected");
    ASSERT_EQ(detected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SortedJson::parse(detected[i].payload).at("preview"), cases[i].preview) << cases[i].content;
}

TEST_F(Watcher, SecretLifetimeComesFromTheSetting) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        std::optional<std::string> setting;
        int64_t expires_at;
    };
    const Case cases[] = {
        {"45", kNow + 2'700'000},
        {"abc", kNow + 1'800'000},
        {std::nullopt, kNow + 1'800'000},
        {"-5", kNow - 300'000},
        {"0", kNow},
        {"+2", kNow + 120'000},
        {"", kNow + 1'800'000},
        {" 45", kNow + 1'800'000},
        {"4.5", kNow + 1'800'000},
        {"99999999999999999999", kNow + 1'800'000},  // beyond 64 bits: not a number
        {"9223372036854775807", kMax},               // a lifetime past the end of time saturates
        {"-9223372036854775808", kMin},
        {"153722867280912", kMax},  // the milliseconds fit, the sum with the creation time does not
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.setting.value_or("<missing>"));
        set_setting(db(), "secret_ttl_minutes", c.setting);
        copy_text("ghp_" + std::string(35, 'a') + static_cast<char>('a' + i));
        auto stored = clips();
        ASSERT_EQ(stored.size(), i + 1);
        EXPECT_EQ(stored.back().expires_at, c.expires_at);
        EXPECT_EQ(SortedJson::parse(app->events_named("clip-added").back().payload).at("expires_at"), c.expires_at);
    }
}

TEST_F(Watcher, ATextItsPasswordManagerMarksIsASecretHoweverItLooks) {
    add_catch_all_rule(db());
    set_setting(db(), "secret_ttl_minutes", "45");
    // Nothing here looks like a secret to the detector; the last one is long enough for a summary.
    const std::vector<std::string> passwords = {"hunter2", "https://example.org/login", std::string(300, 'p')};
    for (const auto& p : passwords) {
        app->fake_clipboard().put_marked_secret(p);
        watch_pass(*app, state);
    }
    copy_text(passwords[0] + " in a note");  // unmarked: an ordinary text

    drain();
    auto stored = clips();
    ASSERT_EQ(stored.size(), passwords.size() + 1);
    for (size_t i = 0; i < passwords.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].content, passwords[i]);
        EXPECT_EQ(stored[i].content_type, "secret");
        EXPECT_TRUE(stored[i].is_secret);
        EXPECT_EQ(stored[i].expires_at, kNow + 45 * kMinute);
        EXPECT_EQ(stored[i].project_id, std::nullopt) << "no rule ran";
        auto added = SortedJson::parse(app->events_named("clip-added")[i].payload);
        EXPECT_EQ(added.at("is_secret"), true);
        EXPECT_EQ(added.at("content_type"), "secret");
        auto detected = SortedJson::parse(app->events_named("secret-detected").at(i).payload);
        EXPECT_EQ(detected, (SortedJson{{"id", stored[i].id}, {"preview", passwords[i].substr(0, 20)}}));
    }
    EXPECT_EQ(app->events_named("secret-detected").size(), passwords.size());
    EXPECT_EQ(stored.back().content_type, "text");
    EXPECT_FALSE(stored.back().is_secret);

    // Webhooks see the secret type, so only those that list it get them; nothing goes to the AI.
    auto fan_outs = app->recorded_follow_ups().calls_of("fan_out_webhooks");
    ASSERT_EQ(fan_outs.size(), passwords.size() + 1);
    std::set<std::vector<std::string>> fanned;
    for (const auto& call : fan_outs) fanned.insert(call.values);
    for (size_t i = 0; i < passwords.size(); ++i)
        EXPECT_TRUE(fanned.count({stored[i].id, passwords[i], "secret"})) << passwords[i];
    EXPECT_EQ(app->recorded_follow_ups().calls_of("classify_clip").size(), 1u);
    EXPECT_TRUE(app->recorded_follow_ups().calls_of("summarize_clip").empty());
}

// --- pruning ---------------------------------------------------------------------------------------

TEST(WatcherPruning, KeepsStarredClipsAndAtMostTheLimitOfOthersNeverTheNewOne) {
    struct Case {
        const char* name;
        std::optional<std::string> limit;
        int old_clips;
        bool same_time;  // the old clips share the new clip's creation time
        bool image;      // the new clip is an image
        size_t kept_others;  // non-starred clips after the capture, the new one included
    };
    const Case cases[] = {
        {"at the limit: the oldest goes", "100", 100, false, false, 100},
        {"under the limit", "10", 5, false, false, 6},
        {"an image prunes too", "3", 5, false, true, 3},
        {"not a number reads as 500", "abc", 5, false, false, 6},
        {"a fraction reads as 500", "2.9", 5, false, false, 6},
        {"blanks read as 500", " 2", 5, false, false, 6},
        {"missing reads as 500", std::nullopt, 5, false, false, 6},
        {"zero keeps the new clip", "0", 5, false, false, 1},
        {"negative keeps the new clip", "-3", 5, false, true, 1},
        {"ties in creation time still respect the limit", "3", 5, true, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFixedClock clock(kNow);
        auto app = FakeApp::create();
        sqlite3* db = app->raw_db();
        set_setting(db, "history_limit", c.limit);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store::execute(db, "INSERT INTO clips (id, content, content_type, is_starred, created_at) "
                                           "VALUES (?1, 'starred', 'text', 1, ?2)",
                                       {"star-" + std::to_string(i), int64_t{i}}));
        for (int i = 0; i < c.old_clips; ++i)
            ASSERT_TRUE(store::execute(
                db, "INSERT INTO clips (id, content, content_type, created_at) VALUES (?1, ?2, 'text', ?3)",
                {"old-" + std::to_string(i), "old " + std::to_string(i),
                 c.same_time ? kNow : kNow - (c.old_clips - i) * 1000}));
        WatcherState state;
        if (c.image)
            app->fake_clipboard().put_image(make_image(2, 2, 3));
        else
            app->fake_clipboard().put_text("the new one");
        watch_pass(*app, state);

        auto stored = stored_clips(app->locked_db());
        std::vector<std::string> starred, others;
        for (const auto& clip : stored) (clip.is_starred ? starred : others).push_back(clip.id);
        EXPECT_EQ(starred, (std::vector<std::string>{"star-0", "star-1", "star-2"}));
        ASSERT_EQ(others.size(), c.kept_others);
        EXPECT_FALSE(others.back().starts_with("old-")) << "the new clip survives";
        if (!c.same_time) {
            // The newest old clips are the ones kept.
            for (size_t k = 0; k + 1 < others.size(); ++k)
                EXPECT_EQ(others[k], "old-" + std::to_string(c.old_clips - (c.kept_others - 1) + k));
        }
    }
}

// --- AI switch -------------------------------------------------------------------------------------

TEST(WatcherFollowUps, AiSwitchTypeAndSizeDecideClassificationAndSummary) {
    const std::string words200 = [] {
        std::string s;
        while (s.size() < 200) s += "word ";
        return s.substr(0, 199) + "x";
    }();
    const std::string long_json = [] {
        std::string s = "{\"items\": [";
        for (int i = 0; i < 40; ++i) s += (i ? ", " : "") + std::to_string(1000 + i);
        return s + "]}";
    }();
    struct Case {
        std::optional<std::string> setting;
        std::string content;
        std::string type;
        bool classify;
        bool summary;
    };
    const Case cases[] = {
        {std::nullopt, "just a few words", "text", true, false},
        {std::nullopt, words200 + "s", "text", true, true},  // 201 bytes
        {"true", words200, "text", true, false},             // exactly 200 bytes
        {"true", [] {
             std::string s;
             for (int i = 0; i < 101; ++i) s += "é";
             return s;
         }(),
         "text", true, true},  // 101 characters, 202 bytes
        {"false", words200 + "s", "text", false, false},
        {"TRUE", words200 + "s", "text", false, false},
        {"1", words200 + "s", "text", false, false},
        {"", words200 + "s", "text", false, false},
        {std::nullopt, long_json, "json", false, true},
        {std::nullopt, "https://example.com/page", "url", true, false},
        {std::nullopt, "someone@example.com", "email", true, false},
        {std::nullopt, "const x = 1;\nreturn x;", "code", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("<missing>") + " / " + c.content.substr(0, 30));
        ASSERT_GT(long_json.size(), 200u);
        auto app = FakeApp::create();
        set_setting(app->raw_db(), "ai_summaries_enabled", c.setting);
        WatcherState state;
        app->fake_clipboard().put_text(c.content);
        watch_pass(*app, state);
        app->runtime().shutdown();

        auto stored = stored_clips(app->locked_db());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].content_type, c.type);
        const std::string& id = stored[0].id;
        const auto& follow = app->recorded_follow_ups();
        EXPECT_EQ(follow.calls_of("fan_out_webhooks").size(), 1u);
        auto classify = follow.calls_of("classify_clip");
        auto summary = follow.calls_of("summarize_clip");
        ASSERT_EQ(classify.size(), c.classify ? 1u : 0u);
        ASSERT_EQ(summary.size(), c.summary ? 1u : 0u);
        if (c.classify) EXPECT_EQ(classify[0].values, (std::vector<std::string>{id, c.content, c.type}));
        if (c.summary) EXPECT_EQ(summary[0].values, (std::vector<std::string>{id, c.content}));
    }
}

// --- failures ----------------------------------------------------------------------------------------

TEST(WatcherFailures, AnImageWithoutAFileIsStoredAsAPlaceholderWithoutTextExtraction) {
    struct Case {
        const char* name;
        bool block_folder;       // a file stands where the images folder belongs
        bool short_buffer;       // fewer pixel bytes than the size announces
        const char* diagnostic;  // the start of the line written, or "" for none
    };
    const Case cases[] = {
        {"the file cannot be written", true, false, "[clipboard] image file write failed: "},
        {"the pixels cannot be encoded", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        const fs::path brimel = app->folders().app_data() / "brimel";
        if (c.block_folder) {
            fs::create_directories(brimel);
            std::ofstream(brimel / "images") << "not a folder";
        }
        platform::ClipboardImage image = make_image(4, 3, 7);
        if (c.short_buffer) image.rgba.resize(image.rgba.size() - 1);
        WatcherState state;
        app->fake_clipboard().put_image(image);
        testing::internal::CaptureStderr();
        watch_pass(*app, state);
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        if (*c.diagnostic) {
            EXPECT_TRUE(diagnostics.starts_with(c.diagnostic)) << diagnostics;
            EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1);
        } else {
            EXPECT_EQ(diagnostics, "");
        }

        auto stored = stored_clips(app->locked_db());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].content, "[image:4x3]");
        EXPECT_EQ(stored[0].content_type, "image");
        auto added = app->events_named("clip-added");
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(SortedJson::parse(added[0].payload).at("content"), "[image:4x3]");
        std::vector<fs::path> pngs;
        for (const auto& f : files_below(brimel))
            if (f.extension() == ".png") pngs.push_back(f);
        EXPECT_TRUE(pngs.empty());

        app->runtime().shutdown();
        EXPECT_TRUE(app->recorded_follow_ups().calls().empty());
    }
}

TEST_F(Watcher, AFailedImageInsertAnnouncesNothingRemovesItsFileAndIsTriedAgain) {
    set_setting(db(), "history_limit", "0");
    run_sql(db(), "INSERT INTO clips (id, content, content_type, created_at) VALUES ('keep-me', 'x', 'text', 1)");
    run_sql(db(), "CREATE TRIGGER refuse_images BEFORE INSERT ON clips WHEN NEW.content_type = 'image' "
                  "BEGIN SELECT RAISE(ABORT, 'images refused'); END");
    app->fake_clipboard().put_image(make_image(5, 5, 1));

    testing::internal::CaptureStderr();
    watch_pass(*app, state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[clipboard] DB insert error: images refused\n");
    EXPECT_EQ(contents_of(clips()), std::vector<std::string>{"x"}) << "nothing stored, nothing pruned";
    EXPECT_TRUE(app->events().empty());
    EXPECT_TRUE(files_below(brimel_dir()).empty());

    run_sql(db(), "DROP TRIGGER refuse_images");
    // The same image, still unseen, waits a minute: each try would encode and write it again. The
    // clipboard is not even read meanwhile.
    const int reads = app->fake_clipboard().reads();
    {
        ScopedFixedClock later{kNow + kImageRetryMs - 1};
        testing::internal::CaptureStderr();
        watch_pass(*app, state);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(contents_of(clips()), std::vector<std::string>{"x"});
        EXPECT_TRUE(files_below(brimel_dir()).empty());
        EXPECT_EQ(app->fake_clipboard().reads(), reads);
    }
    ScopedFixedClock a_minute_later{kNow + kImageRetryMs};
    watch_pass(*app, state);
    auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].content, "images/" + stored[0].id + ".png");
    EXPECT_EQ(files_below(brimel_dir()).size(), 1u);
    watch_pass(*app, state);
    EXPECT_EQ(app->fake_clipboard().reads(), reads + 2) << "read at the retry (text, then image), then no more";

    drain();
    auto ocr = app->recorded_follow_ups().calls_of("ocr_image_clip");
    ASSERT_EQ(ocr.size(), 1u);
    EXPECT_EQ(ocr[0].values.at(0), stored[0].id);
}

TEST_F(Watcher, AFailedTextInsertAnnouncesNothingAndTheTextStaysSeen) {
    add_catch_all_rule(db());
    run_sql(db(), "CREATE TRIGGER refuse_texts BEFORE INSERT ON clips "
                  "BEGIN SELECT RAISE(ABORT, 'texts refused'); END");
    app->fake_clipboard().put_text("refused once");
    testing::internal::CaptureStderr();
    watch_pass(*app, state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[clipboard] DB insert error: texts refused\n");

    run_sql(db(), "DROP TRIGGER refuse_texts");
    watch_pass(*app, state);
    EXPECT_TRUE(clips().empty());
    EXPECT_TRUE(app->events().empty());

    copy_text("accepted");
    drain();
    EXPECT_EQ(contents_of(clips()), std::vector<std::string>{"accepted"});
    for (const auto& call : app->recorded_follow_ups().calls()) EXPECT_EQ(call.values.at(1), "accepted") << call.task;
}

TEST_F(Watcher, APoisonedLockStoresNothingAndWritesNoFile) {
    app->db().mark_poisoned();
    app->fake_clipboard().put_text("while poisoned");
    testing::internal::CaptureStderr();
    watch_pass(*app, state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[clipboard] DB insert error: ") + kPoisonedLockText + "\n");

    copy_image(make_image(2, 2, 1));
    EXPECT_TRUE(clips().empty());
    EXPECT_TRUE(app->events().empty());
    EXPECT_TRUE(files_below(brimel_dir()).empty());
    drain();
    EXPECT_TRUE(app->recorded_follow_ups().calls().empty());
}

TEST(WatcherFailures, AFailedReadIsWrittenOnceForAsLongAsReadsFailTheSameWay) {
    using Mode = TwoSlotClipboard::TextRead;
    auto app = FakeApp::create();
    auto clipboard = std::make_shared<TwoSlotClipboard>();
    app->set_clipboard(clipboard);
    const std::string held = std::string("[clipboard] read failed: ") + platform::kClipboardHeldText + "\n";
    struct Pass {
        const char* what;
        std::string text;
        Mode mode;
        std::string written;
    };
    const Pass passes[] = {
        {"a held clipboard", "a", Mode::Fails, held},
        {"still held", "a", Mode::Fails, ""},
        {"a read that throws instead", "a", Mode::Throws, "[clipboard] read failed: clipboard backend crashed\n"},
        {"a read that completes", "a", Mode::Normal, ""},
        {"held again", "b", Mode::Fails, held},
    };
    WatcherState state;
    for (const auto& p : passes) {
        SCOPED_TRACE(p.what);
        clipboard->set(p.text, std::nullopt, p.mode);
        testing::internal::CaptureStderr();
        watch_pass(*app, state);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), p.written);
    }
    EXPECT_EQ(contents_of(stored_clips(app->locked_db())), std::vector<std::string>{"a"});
}

// The database's writes fail as on a full disk: the capture is answered in the log, nothing stored
// before goes, no file is left behind, and captures are stored again once there is room.
TEST_F(Watcher, AFullDiskLosesNothingAndCapturesResumeOnceThereIsRoom) {
    struct Case {
        const char* what;
        std::function<void()> copy;     // while the disk is full
        std::function<void()> recover;  // once there is room again
        std::vector<std::string> stored_after;
    };
    const Case cases[] = {
        // The text whose insert failed stays seen: the next copy is the one stored.
        {"a text", [this] { copy_text("copied while full"); }, [this] { copy_text("copied with room"); },
         {"kept", "copied with room"}},
        // The image is tried again at its retry, then stored with its file.
        {"an image", [this] { copy_image(make_image(3, 2, 9)); },
         [this] {
             ScopedFixedClock at_the_retry{kNow + kImageRetryMs};
             watch_pass(*app, state);
         },
         {"kept", "image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app = FakeApp::create();
        state = WatcherState{};
        copy_text("kept");
        const auto files_before = files_below(app->folders().app_data());
        {
            test::SqliteFullDisk full;
            testing::internal::CaptureStderr();
            c.copy();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "[clipboard] DB insert error: database or disk is full\n");
            EXPECT_GT(full.refused_writes(), 0u);
        }
        EXPECT_EQ(labels_of(clips()), std::vector<std::string>{"kept"});
        EXPECT_EQ(app->events_named("clip-added").size(), 1u) << "the failed capture is not announced";
        EXPECT_EQ(files_below(app->folders().app_data()), files_before) << "no file is left behind";
        EXPECT_EQ(store::query_single_value<std::string>(db(), "PRAGMA integrity_check"), "ok");

        c.recover();
        EXPECT_EQ(labels_of(clips()), c.stored_after);
        EXPECT_EQ(app->events_named("clip-added").size(), 2u);
        EXPECT_EQ(store::query_single_value<std::string>(db(), "PRAGMA integrity_check"), "ok");
    }
}

// Copies that keep failing to be stored (the user keeps copying) tell the user once, the next one
// stored tells the user once more, and each new run of failures is told again; the log keeps a
// line for every failure.
TEST_F(Watcher, EachRunOfCapturesThatCannotBeStoredIsToldOnceAndSoIsItsEnd) {
    using Notices = std::vector<std::pair<std::string, std::string>>;
    const std::pair<std::string, std::string> failing{"Brimel",
                                                      "Les copies ne sont plus enregistrees : database or disk is full"};
    const std::pair<std::string, std::string> stored_again{"Brimel", "Les copies sont de nouveau enregistrees"};
    const auto copy_while_full = [this](const std::vector<std::string>& texts) {
        test::SqliteFullDisk full;
        testing::internal::CaptureStderr();
        for (const auto& text : texts) copy_text(text);
        copy_image(make_image(static_cast<uint32_t>(texts.size()) + 1, 2, 9));  // a size not tried before
        const std::string log = testing::internal::GetCapturedStderr();
        std::string expected;
        for (size_t i = 0; i <= texts.size(); ++i) expected += "[clipboard] DB insert error: database or disk is full\n";
        EXPECT_EQ(log, expected);
    };

    copy_text("stored before");
    copy_while_full({"full 1", "full 2", "full 3", "full 4"});
    EXPECT_EQ(app->notices(), Notices{failing});
    copy_text("stored with room");
    copy_text("stored once more");
    EXPECT_EQ(app->notices(), (Notices{failing, stored_again}));

    copy_while_full({"full again"});
    copy_text("stored at last");
    EXPECT_EQ(app->notices(), (Notices{failing, stored_again, failing, stored_again}));
    EXPECT_EQ(contents_of(clips()),
              (std::vector<std::string>{"stored before", "stored with room", "stored once more", "stored at last"}));
}

// --- reading only after a change ---------------------------------------------------------------------

TEST(WatcherChanges, APassReadsTheClipboardOnlyWhenItMayHoldSomethingNotYetDealtWith) {
    using Act = std::function<void(FakeApp&)>;
    struct Pass {
        Act before;  // what happens before the pass, if anything
        int reads;   // the clipboard reads it makes: a text, or no text and then an image
    };
    struct Case {
        const char* name;
        bool counted;
        std::vector<Pass> passes;
        std::vector<std::string> stored;
    };
    const auto copy = [](std::string text) { return [text](FakeApp& app) { app.fake_clipboard().put_text(text); }; };
    const Act copy_image = [](FakeApp& app) { app.fake_clipboard().put_image(make_image(2, 2, 1)); };
    const auto front = [](std::string path) {
        return [path](FakeApp& app) { app.fake_foreground().bring_to_front(path); };
    };
    const Case cases[] = {
        {"an empty clipboard is read at the first pass only", true, {{{}, 2}, {{}, 0}, {{}, 0}}, {}},
        {"each change is read once", true, {{copy("a"), 1}, {{}, 0}, {copy("b"), 1}, {{}, 0}, {{}, 0}}, {"a", "b"}},
        {"the same text copied again is read again, not stored again", true,
         {{copy("a"), 1}, {copy("a"), 1}, {{}, 0}}, {"a"}},
        {"an image left on the clipboard is read once", true, {{copy_image, 2}, {{}, 0}, {{}, 0}}, {"image"}},
        {"the program's own write is read once and never stored", true,
         {{[](FakeApp& app) {
               app.fake_foreground().bring_to_front("/usr/bin/brimel");
               ASSERT_TRUE(app.fake_clipboard().write_text("mine"));
           },
           1},
          {front("/usr/bin/gedit"), 0}},
         {}},
        {"an image copied while the program is in front is read again once another application is", true,
         {{[&](FakeApp& app) {
               front("/usr/bin/brimel")(app);
               copy_image(app);
           },
           2},
          {{}, 0},
          {front("/usr/bin/gimp"), 2},
          {{}, 0}},
         {"image"}},
        {"a held clipboard is read at every pass until a read completes", true,
         {{[](FakeApp& app) {
               app.fake_clipboard().put_text("a");
               app.fake_clipboard().set_held(true);
           },
           2},
          {{}, 2},
          {[](FakeApp& app) { app.fake_clipboard().set_held(false); }, 1},
          {{}, 0}},
         {"a"}},
        {"without a counter every pass reads", false,
         {{copy("a"), 1}, {{}, 1}, {copy_image, 2}, {{}, 2}}, {"a", "image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        app->fake_clipboard().set_counts_changes(c.counted);
        WatcherState state;
        for (size_t i = 0; i < c.passes.size(); ++i) {
            if (c.passes[i].before) c.passes[i].before(*app);
            const int before = app->fake_clipboard().reads();
            watch_pass(*app, state);
            EXPECT_EQ(app->fake_clipboard().reads() - before, c.passes[i].reads) << "pass " << i;
        }
        EXPECT_EQ(labels_of(stored_clips(app->locked_db())), c.stored);
    }
}

// Runs `during_read` once, right after the first text read, as another program copying while a
// pass reads, or a slow clipboard keeping a pass going.
class HookedClipboard : public platform::MemoryClipboard {
public:
    std::function<void()> during_read;

    platform::ClipboardResult<std::optional<std::string>> read_text() override {
        auto text = platform::MemoryClipboard::read_text();
        if (auto hook = std::exchange(during_read, nullptr)) hook();
        return text;
    }
};

TEST(WatcherChanges, ACopyMadeWhileAPassReadsIsReadByTheNextPass) {
    auto app = FakeApp::create();
    auto clipboard = std::make_shared<HookedClipboard>();
    app->set_clipboard(clipboard);
    clipboard->put_text("first");
    clipboard->during_read = [&clipboard] { clipboard->put_text("second"); };
    WatcherState state;
    for (int i = 0; i < 3; ++i) watch_pass(*app, state);
    EXPECT_EQ(contents_of(stored_clips(app->locked_db())), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(clipboard->reads(), 2);
}

// --- the loop ----------------------------------------------------------------------------------------

TEST(WatcherLoop, AChangeStartsAPassWithoutWaitingForThePause) {
    auto app = FakeApp::create();
    auto clipboard = std::make_shared<HookedClipboard>();
    app->set_clipboard(clipboard);
    test::Gate gate;
    clipboard->during_read = [&gate] { gate.pass(); };
    watch_clipboard(*app, std::chrono::hours(1));

    clipboard->put_text("first");  // cuts the pause short
    ASSERT_TRUE(gate.wait_for_arrival());
    clipboard->put_text("second");  // during the pass: the next one follows without a pause
    gate.open();
    ASSERT_TRUE(app->wait_for_events("clip-added", 2));
    clipboard->put_image(make_image(2, 2, 1));
    ASSERT_TRUE(app->wait_for_events("clip-added", 3));
    app->runtime().shutdown();  // ends the pending hour-long pause
    EXPECT_EQ(labels_of(stored_clips(app->locked_db())), (std::vector<std::string>{"first", "second", "image"}));
}

// The task threads may all be busy with the page's calls (searches of a large history, say): a
// copy goes from the change to its store without waiting for one of them.
TEST(WatcherLoop, ACopyIsStoredWhileEveryTaskThreadIsBusy) {
    constexpr int kTaskThreads = 4;  // FakeApp's run time
    auto app = FakeApp::create();
    watch_clipboard(*app, std::chrono::hours(1));  // only changes start passes
    std::latch busy(kTaskThreads);
    std::promise<void> free_them;
    std::shared_future<void> freed = free_them.get_future().share();
    for (int i = 0; i < kTaskThreads; ++i)
        app->runtime().spawn([&busy, freed] {
            busy.count_down();
            freed.wait();
        });
    busy.wait();
    app->fake_clipboard().put_text("while busy");
    const bool stored = eventually([&] { return stored_clips(app->locked_db()).size() == 1; });
    free_them.set_value();
    EXPECT_TRUE(stored);
    ASSERT_TRUE(app->wait_for_events("clip-added", 1));
    app->runtime().shutdown();
    EXPECT_EQ(contents_of(stored_clips(app->locked_db())), (std::vector<std::string>{"while busy"}));
}

// Another program takes the clipboard and never answers for it while the user goes on copying
// elsewhere: each copy ends the read's wait on the hung owner, so none is lost to the next.
TEST(WatcherLoop, ACopyEndsAReadWaitingOnAnOwnerThatNeverAnswers) {
    constexpr auto kOwnerBound = 30s;  // far past the waits below: only the new owner ends a read
    auto app = FakeApp::create();
    platform::MemoryClipboard& clipboard = app->fake_clipboard();
    watch_clipboard(*app, std::chrono::hours(1));  // only changes start passes
    const std::vector<std::string> copies = {"first", "second", "third"};
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i]);
        const int reads = clipboard.reads();
        clipboard.hold_silently(kOwnerBound);
        ASSERT_TRUE(eventually([&] { return clipboard.reads() > reads; })) << "a read waits on the silent owner";
        clipboard.put_text(copies[i]);
        if (!app->wait_for_events("clip-added", i + 1)) {
            testing::internal::GetCapturedStderr();
            FAIL() << "the copy is captured";
        }
    }
    app->runtime().shutdown();
    // A read that gave way to the next copy is no failure to tell.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(contents_of(stored_clips(app->locked_db())), copies);
}

TEST(WatcherLoop, CapturesEachNewCopyAndEndsWithTheRunTime) {
    auto app = FakeApp::create();
    watch_clipboard(*app, 5ms);
    app->fake_clipboard().put_text("first");
    ASSERT_TRUE(app->wait_for_events("clip-added", 1));
    app->fake_clipboard().put_text("second");
    ASSERT_TRUE(app->wait_for_events("clip-added", 2));
    app->fake_clipboard().put_image(make_image(2, 2, 1));
    ASSERT_TRUE(app->wait_for_events("clip-added", 3));
    app->runtime().shutdown();  // returns only once the loop has let go of the pools
    EXPECT_EQ(types_of(stored_clips(app->locked_db())), (std::vector<std::string>{"text", "text", "image"}));
    EXPECT_EQ(app->events_named("clip-added").size(), 3u);
}

TEST(WatcherLoop, KeepsRunningPastAPoisonedLock) {
    auto app = FakeApp::create();
    app->db().mark_poisoned();
    watch_clipboard(*app, 5ms);
    for (int i = 0; i < 3; ++i) {
        // Each new text names the application in front: the path query shows the pass ran.
        app->fake_foreground().bring_to_front("/usr/bin/editor-" + std::to_string(i));
        app->fake_clipboard().put_text("text " + std::to_string(i));
        ASSERT_TRUE(eventually([&] { return app->fake_foreground().path_queries() > i; })) << i;
    }
    EXPECT_TRUE(app->events().empty());
}

TEST(WatcherLoop, KeepsRunningPastAPassThatThrows) {
    bool thrown = false;  // outlives the app and its listener
    auto app = FakeApp::create();
    app->listen("clip-added", [&thrown](const std::string&) {
        if (!std::exchange(thrown, true)) throw std::runtime_error("listener failed");
    });
    watch_clipboard(*app, 5ms);
    app->fake_clipboard().put_text("first");
    ASSERT_TRUE(eventually([&] { return stored_clips(app->locked_db()).size() == 1; }));
    app->fake_clipboard().put_text("second");
    ASSERT_TRUE(app->wait_for_events("clip-added", 1));
    app->runtime().shutdown();
    EXPECT_EQ(contents_of(stored_clips(app->locked_db())), (std::vector<std::string>{"first", "second"}));
}


// Counts the passes: each one asks for the change count first.
class CountingClipboard : public platform::MemoryClipboard {
public:
    std::optional<uint64_t> change_count() const override {
        ++asked_;
        return platform::MemoryClipboard::change_count();
    }
    int asked() const { return asked_.load(); }

private:
    mutable std::atomic<int> asked_{0};
};

TEST(WatcherLoop, OnceEverythingIsReadItWaitsForTheNextChangeWithoutPassing) {
    auto app = FakeApp::create();
    auto clipboard = std::make_shared<CountingClipboard>();
    app->set_clipboard(clipboard);
    watch_clipboard(*app, 5ms);
    clipboard->put_text("first");
    ASSERT_TRUE(app->wait_for_events("clip-added", 1));
    const int passes = clipboard->asked();
    // At a pause of 5 ms, some forty passes would have run meanwhile.
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(clipboard->asked() - passes, 1);
    clipboard->put_text("second");
    ASSERT_TRUE(app->wait_for_events("clip-added", 2));
    app->runtime().shutdown();  // ends the wait for a change
    EXPECT_EQ(contents_of(stored_clips(app->locked_db())), (std::vector<std::string>{"first", "second"}));
}

// What waits for something other than a change keeps passing: an image copied while the
// program's own window is in front is read again once another one is.
TEST(WatcherLoop, AnImageCopiedWithTheOwnWindowInFrontIsTakenOnceAnotherWindowIs) {
    auto app = FakeApp::create();
    auto clipboard = std::make_shared<CountingClipboard>();
    app->set_clipboard(clipboard);
    app->fake_foreground().bring_to_front("/usr/bin/brimel");
    watch_clipboard(*app, 5ms);
    clipboard->put_image(make_image(2, 2, 1));
    const int passes = clipboard->asked();
    ASSERT_TRUE(eventually([&] { return clipboard->asked() > passes + 2; })) << "the loop keeps passing";
    EXPECT_TRUE(stored_clips(app->locked_db()).empty());
    app->fake_foreground().bring_to_front("/usr/bin/editor");
    ASSERT_TRUE(app->wait_for_events("clip-added", 1));
    app->runtime().shutdown();
    EXPECT_EQ(labels_of(stored_clips(app->locked_db())), (std::vector<std::string>{"image"}));
}

}  // namespace
}  // namespace brimel::clipboard
