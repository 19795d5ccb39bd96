#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "commands/dispatcher.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "util/clock.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;
using namespace std::chrono;

using test::call;

using test::error_of;

SortedJson stats_of(AppHandle& app) {
    auto answer = call(app, "get_stats");
    if (!answer) {
        ADD_FAILURE() << answer.error();
        return nullptr;
    }
    return SortedJson::parse(*answer);
}

// Milliseconds since the epoch of a UTC calendar time.
int64_t utc_ms(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
    auto date = sys_days{year{y} / month{mo} / day{d}};
    return duration_cast<milliseconds>((date + hours{h} + minutes{mi}).time_since_epoch()).count();
}

// Sets TZ for the test's duration; SQLite's 'localtime' follows it after tzset().
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

struct ClipRow {
    std::string id;
    int64_t created_at;
    std::string content = "x";
    std::string type = "text";
    std::optional<std::string> project;
    bool secret = false;
};

void insert(sqlite3* db, const ClipRow& c) {
    store::SqlValue project = c.project ? store::SqlValue(*c.project) : store::SqlValue(nullptr);
    auto r = store::execute(
        db,
        "INSERT INTO clips (id, content, content_type, project_id, tags, is_starred, created_at, is_secret) "
        "VALUES (?1, ?2, ?3, ?4, '[]', 0, ?5, ?6)",
        {c.id, c.content, c.type, project, c.created_at, int64_t{c.secret}});
    ASSERT_TRUE(r) << r.error();
}

void insert_project(sqlite3* db, const std::string& id, const std::string& name) {
    auto r = store::execute(
        db, "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES (?1, ?2, '#fff', 0, 0)", {id, name});
    ASSERT_TRUE(r) << r.error();
}

void clear_clips(sqlite3* db) { ASSERT_TRUE(store::execute(db, "DELETE FROM clips")); }

const char* const kZones[] = {"UTC", "America/New_York", "Asia/Kolkata"};

TEST(GetStats, EmptyHistoryAnswersTheEightKeysInOrderAllZero) {
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        ScopedFixedClock clock(utc_ms(2024, 3, 13, 10));
        auto app = FakeApp::create();
        EXPECT_EQ(call(*app, "get_stats").value_or(""),
                  R"({"total":0,"today":0,"this_week":0,"this_month":0,"total_chars":0,)"
                  R"("by_type":[],"by_day":[],"by_project":[]})");
    }
}

// The boundaries are local: the day and the month begin at local midnight; the week boundary is
// the latest Monday before the local date (a week back on a Monday) at the current local time;
// the by_day window opens at local midnight six days before today. All instants in UTC.
struct BoundaryCase {
    const char* zone;
    int64_t now;
    int64_t today, week, month, window;
    const char* window_day;
    const char* yesterday;
    const char* today_day;
};

const std::vector<BoundaryCase> kBoundaryCases = {
    // Wednesday 2024-03-13 10:00 UTC.
    {"UTC", utc_ms(2024, 3, 13, 10), utc_ms(2024, 3, 13), utc_ms(2024, 3, 11, 10), utc_ms(2024, 3, 1),
     utc_ms(2024, 3, 7), "2024-03-07", "2024-03-12", "2024-03-13"},
    {"America/New_York", utc_ms(2024, 3, 13, 10), utc_ms(2024, 3, 13, 4), utc_ms(2024, 3, 11, 10),
     utc_ms(2024, 3, 1, 5), utc_ms(2024, 3, 7, 5), "2024-03-07", "2024-03-12", "2024-03-13"},
    {"Asia/Kolkata", utc_ms(2024, 3, 13, 10), utc_ms(2024, 3, 12, 18, 30), utc_ms(2024, 3, 11, 10),
     utc_ms(2024, 2, 29, 18, 30), utc_ms(2024, 3, 6, 18, 30), "2024-03-07", "2024-03-12", "2024-03-13"},
    // Monday 2024-03-11 02:00 UTC: still Sunday in New York, whose clocks went forward that night;
    // a Monday elsewhere, where the week boundary lies exactly seven days back.
    {"UTC", utc_ms(2024, 3, 11, 2), utc_ms(2024, 3, 11), utc_ms(2024, 3, 4, 2), utc_ms(2024, 3, 1),
     utc_ms(2024, 3, 5), "2024-03-05", "2024-03-10", "2024-03-11"},
    {"America/New_York", utc_ms(2024, 3, 11, 2), utc_ms(2024, 3, 10, 5), utc_ms(2024, 3, 5, 3),
     utc_ms(2024, 3, 1, 5), utc_ms(2024, 3, 4, 5), "2024-03-04", "2024-03-09", "2024-03-10"},
    {"Asia/Kolkata", utc_ms(2024, 3, 11, 2), utc_ms(2024, 3, 10, 18, 30), utc_ms(2024, 3, 4, 2),
     utc_ms(2024, 2, 29, 18, 30), utc_ms(2024, 3, 4, 18, 30), "2024-03-05", "2024-03-10", "2024-03-11"},
    // Friday 2024-03-01 02:00 UTC: still February in New York.
    {"UTC", utc_ms(2024, 3, 1, 2), utc_ms(2024, 3, 1), utc_ms(2024, 2, 26, 2), utc_ms(2024, 3, 1),
     utc_ms(2024, 2, 24), "2024-02-24", "2024-02-29", "2024-03-01"},
    {"America/New_York", utc_ms(2024, 3, 1, 2), utc_ms(2024, 2, 29, 5), utc_ms(2024, 2, 27, 2),
     utc_ms(2024, 2, 1, 5), utc_ms(2024, 2, 23, 5), "2024-02-23", "2024-02-28", "2024-02-29"},
    {"Asia/Kolkata", utc_ms(2024, 3, 1, 2), utc_ms(2024, 2, 29, 18, 30), utc_ms(2024, 2, 26, 2),
     utc_ms(2024, 2, 29, 18, 30), utc_ms(2024, 2, 23, 18, 30), "2024-02-24", "2024-02-29", "2024-03-01"},
};

TEST(GetStats, DayWeekAndMonthStartAtTheLocalBoundaries) {
    for (const auto& c : kBoundaryCases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.now));
        ScopedTimeZone tz(c.zone);
        ScopedFixedClock clock(c.now);
        auto app = FakeApp::create();
        const std::pair<const char*, int64_t> figures[] = {
            {"today", c.today}, {"this_week", c.week}, {"this_month", c.month}};
        for (const auto& [key, boundary] : figures) {
            SCOPED_TRACE(key);
            clear_clips(app->raw_db());
            insert(app->raw_db(), {"before", boundary - 1});
            insert(app->raw_db(), {"at", boundary});
            auto stats = stats_of(*app);
            EXPECT_EQ(stats["total"], 2);
            EXPECT_EQ(stats[key], 1);
        }
    }
}

TEST(GetStats, ByDayGroupsTheLastSevenLocalDatesOldestFirst) {
    for (const auto& c : kBoundaryCases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.now));
        ScopedTimeZone tz(c.zone);
        ScopedFixedClock clock(c.now);
        auto app = FakeApp::create();
        insert(app->raw_db(), {"before-window", c.window - 1});
        insert(app->raw_db(), {"window-start", c.window});
        insert(app->raw_db(), {"before-midnight", c.today - 1});
        insert(app->raw_db(), {"midnight", c.today});
        insert(app->raw_db(), {"now", c.now});
        auto stats = stats_of(*app);
        EXPECT_EQ(stats["total"], 5);
        EXPECT_EQ(stats["by_day"],
                  SortedJson::parse(std::string(R"([[")") + c.window_day + R"(",1],[")" + c.yesterday +
                                    R"(",1],[")" + c.today_day + R"(",2]])"));
    }
}

TEST(GetStats, CountsByTypeAndProjectAndCharactersOfNonSecretClips) {
    ScopedTimeZone tz("Asia/Kolkata");
    const int64_t now = utc_ms(2024, 3, 13, 10);
    ScopedFixedClock clock(now);
    auto app = FakeApp::create();
    sqlite3* db = app->raw_db();
    // Two projects share a name; the sixth largest and the empty one are not listed.
    const std::vector<std::tuple<const char*, const char*, int>> projects = {
        {"p1", "Work", 6}, {"p2", "Home", 5}, {"p3", "Work", 4}, {"p4", "Misc", 3},
        {"p5", "Old", 2},  {"p6", "Tiny", 1}, {"p7", "Empty", 0}};
    int n = 0;
    for (const auto& [id, name, clips] : projects) {
        insert_project(db, id, name);
        for (int i = 0; i < clips; ++i) insert(db, {"c" + std::to_string(n++), now, "x", "text", id});
    }
    insert(db, {"accented", now, "héllo", "url"});  // five characters, six bytes
    insert(db, {"url-2", now, "ab", "url"});
    insert(db, {"url-3", now - 1, "ab", "url"});
    insert(db, {"secret", now, "sk-ant-0123456789", "secret", std::nullopt, true});

    auto stats = stats_of(*app);
    EXPECT_EQ(stats["total"], 25);
    EXPECT_EQ(stats["today"], 25);
    EXPECT_EQ(stats["this_week"], 25);
    EXPECT_EQ(stats["this_month"], 25);
    EXPECT_EQ(stats["total_chars"], 21 + 5 + 2 + 2);
    EXPECT_EQ(stats["by_type"], SortedJson::parse(R"([["text",21],["url",3],["secret",1]])"));
    EXPECT_EQ(stats["by_day"], SortedJson::parse(R"([["2024-03-13",25]])"));
    EXPECT_EQ(stats["by_project"],
              SortedJson::parse(R"([["Work",6],["Home",5],["Work",4],["Misc",3],["Old",2]])"));
}

TEST(GetStats, AListThatCannotBePreparedFailsTheCommand) {
    auto app = FakeApp::create();
    insert(app->raw_db(), {"a", now_ms()});
    ASSERT_TRUE(store::exec_batch(app->raw_db(), "PRAGMA foreign_keys=OFF; DROP TABLE projects;"));
    EXPECT_EQ(error_of(call(*app, "get_stats")), "no such table: projects");

    app->db().mark_poisoned();
    EXPECT_EQ(error_of(call(*app, "get_stats")), kPoisonedLockText);
}

}  // namespace
}  // namespace brimel::commands
