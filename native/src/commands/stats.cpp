#include "commands/stats.hpp"

#include "commands/encoding.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"

namespace brimel::commands {

namespace {

// Every boundary starts from ?1, the current time in whole seconds, turned into local time
// before it is cut to the day, week or month, and back to UTC after: cutting first and converting
// afterwards would move the boundary by the UTC offset twice. The week boundary keeps the time of
// day: the latest Monday before today (a week back on a Monday) at the current local time.
constexpr const char* kTotalSql = "SELECT COUNT(*) FROM clips";
constexpr const char* kTodaySql =
    "SELECT COUNT(*) FROM clips WHERE created_at >= "
    "(strftime('%s', ?1, 'unixepoch', 'localtime', 'start of day', 'utc') * 1000)";
constexpr const char* kThisWeekSql =
    "SELECT COUNT(*) FROM clips WHERE created_at >= "
    "(strftime('%s', ?1, 'unixepoch', 'localtime', 'weekday 1', '-7 days', 'utc') * 1000)";
constexpr const char* kThisMonthSql =
    "SELECT COUNT(*) FROM clips WHERE created_at >= "
    "(strftime('%s', ?1, 'unixepoch', 'localtime', 'start of month', 'utc') * 1000)";
// LENGTH of a text counts characters, not bytes.
constexpr const char* kTotalCharsSql = "SELECT COALESCE(SUM(LENGTH(content)), 0) FROM clips WHERE is_secret = 0";

constexpr const char* kByTypeSql =
    "SELECT content_type, COUNT(*) as n FROM clips GROUP BY content_type ORDER BY n DESC";
constexpr const char* kByDaySql =
    "SELECT date(created_at/1000, 'unixepoch', 'localtime') as day, COUNT(*) as n FROM clips "
    "WHERE created_at >= (strftime('%s', ?1, 'unixepoch', 'localtime', '-6 days', 'start of day', 'utc') * 1000) "
    "GROUP BY day ORDER BY day ASC";
constexpr const char* kByProjectSql =
    "SELECT p.name, COUNT(c.id) as n FROM clips c JOIN projects p ON c.project_id = p.id "
    "GROUP BY p.id ORDER BY n DESC LIMIT 5";

int64_t floor_seconds(int64_t ms) {
    int64_t s = ms / 1000;
    if (ms % 1000 < 0) --s;
    return s;
}

int64_t figure(sqlite3* db, const char* sql, const std::vector<store::SqlValue>& params) {
    return store::query_single_value<int64_t>(db, sql, params).value_or(0);
}

Result<std::vector<CountPair>> count_table(sqlite3* db, const char* sql, const std::vector<store::SqlValue>& params) {
    return store::query_list<CountPair>(db, sql, params, [](const store::Statement& row) -> Result<CountPair> {
        auto label = TRY(row.text(0));
        auto count = TRY(row.int64(1));
        return CountPair{std::move(label), count};
    });
}

}  // namespace

Result<ClipStats> read_clip_stats(sqlite3* db, int64_t now_ms) {
    const std::vector<store::SqlValue> now{floor_seconds(now_ms)};
    ClipStats stats;
    stats.total = figure(db, kTotalSql, {});
    stats.today = figure(db, kTodaySql, now);
    stats.this_week = figure(db, kThisWeekSql, now);
    stats.this_month = figure(db, kThisMonthSql, now);
    stats.total_chars = figure(db, kTotalCharsSql, {});
    stats.by_type = TRY(count_table(db, kByTypeSql, {}));
    stats.by_day = TRY(count_table(db, kByDaySql, now));
    stats.by_project = TRY(count_table(db, kByProjectSql, {}));
    return stats;
}

Result<std::string> get_stats(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    auto stats = TRY(read_clip_stats(db->get(), now_ms()));
    return encode_clip_stats(stats);
}

}  // namespace brimel::commands
