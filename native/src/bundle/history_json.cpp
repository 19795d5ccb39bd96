#include "bundle/history_json.hpp"

#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "store/clip_store.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace brimel::bundle {

namespace {

constexpr const char* kDocumentVersion = "2";
constexpr int kExportLimit = 10'000;

// Secret clips stay on this machine: the file may be sent anywhere.
constexpr const char* kExportSql =
    "SELECT id, content, content_type, tags, is_starred, is_secret, created_at, summary FROM clips "
    "WHERE is_secret = 0 ORDER BY created_at DESC LIMIT ?1";


constexpr const char* kInvalidFormatText = "Format invalide: champ 'clips' manquant";

// RFC 3339 in UTC; the clock holds milliseconds, so the fraction is three digits or left out.
std::string utc_timestamp(int64_t ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(ms)};
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                          static_cast<int>(time.seconds().count()));
    if (const auto fraction = time.subseconds().count(); fraction != 0)
        n += std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(fraction));
    return std::string(text, n) + "+00:00";
}

Result<SortedJson> exported_item(const store::Statement& row) {
    SortedJson item;
    item["id"] = TRY(row.text(0));
    item["content"] = TRY(row.text(1));
    item["type"] = TRY(row.text(2));
    item["tags"] = TRY(row.text(3));
    item["pinned"] = TRY(row.boolean(4));
    item["secret"] = TRY(row.boolean(5));
    item["created_at"] = TRY(row.int64(6));
    const auto summary = TRY(row.opt_text(7));
    item["summary"] = json_or_null<SortedJson>(summary);
    return item;
}

// The item with its defaults, or none when it holds no text worth keeping.
std::optional<ImportedClip> imported_item(const SortedJson& element, int64_t import_time) {
    if (!element.is_object()) return std::nullopt;
    const auto content = element.find("content");
    if (content == element.end() || !content->is_string()) return std::nullopt;
    const auto& text = content->get_ref<const std::string&>();
    if (trim_white_space(text).empty()) return std::nullopt;

    const auto text_or = [&](const char* key, auto make_default) -> std::string {
        const auto it = element.find(key);
        if (it != element.end() && it->is_string()) return it->get<std::string>();
        return make_default();
    };
    ImportedClip clip;
    clip.id = text_or("id", [] { return new_uuid_v4(); });
    clip.content = text;
    clip.content_type = text_or("type", [] { return std::string("text"); });
    clip.tags = text_or("tags", [] { return std::string("[]"); });
    const auto pinned = element.find("pinned");
    clip.starred = pinned != element.end() && pinned->is_boolean() && pinned->get<bool>();
    const auto created = element.find("created_at");
    clip.created_at = (created != element.end() ? json_int64(*created) : std::nullopt).value_or(import_time);
    return clip;
}

}  // namespace

Result<std::string> export_history_json(sqlite3* db) {
    auto items = TRY(store::query_list<SortedJson>(db, kExportSql, {int64_t{kExportLimit}}, exported_item));
    SortedJson document;
    document["count"] = items.size();
    document["clips"] = SortedJson(std::move(items));
    document["exported_at"] = utc_timestamp(now_ms());
    document["version"] = kDocumentVersion;
    return to_pretty_json_text(document);
}

Result<ParsedHistory> parse_history_json(std::string_view json_text) {
    // The parser keeps its own stack, and the value is only read in place (never copied or
    // written back), so a deeply nested file costs memory but no recursion.
    SortedJson document;
    try {
        document = SortedJson::parse(json_text);
    } catch (const SortedJson::exception& e) {  // a syntax error, or a number too large (out_of_range)
        return fail("JSON invalide: " + json_error_text(e.what()));
    }
    if (!document.is_object()) return fail(kInvalidFormatText);
    const auto clips = document.find("clips");
    if (clips == document.end() || !clips->is_array()) return fail(kInvalidFormatText);

    const int64_t import_time = now_ms();
    ParsedHistory history;
    for (const auto& element : *clips) {
        if (auto clip = imported_item(element, import_time)) history.clips.push_back(std::move(*clip));
    }
    return history;
}

namespace {

// A row the database refuses (a constraint, a value it cannot take) is passed over; anything
// else (a full disk, a read-only file, an I/O error) means no row can be written.
bool refuses_only_this_row(sqlite3* db) {
    switch (sqlite3_errcode(db) & 0xff) {
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG:
            return true;
        default:
            return false;
    }
}

// The rows added by one prepared statement. An existing id is ignored by the statement and
// changes nothing.
Result<uint64_t> insert_items(sqlite3* db, const std::vector<ImportedClip>& clips) {
    auto writer = TRY(store::ClipWriter::prepare(db, store::OnConflict::ignore));
    uint64_t inserted = 0;
    for (const auto& clip : clips) {
        store::ClipRow row;
        row.id = clip.id;
        row.content = clip.content;
        row.content_type = clip.content_type;
        row.source_app = "import";
        row.tags = clip.tags;
        row.is_starred = clip.starred;
        row.created_at = clip.created_at;
        const auto written = writer.insert(row);
        if (!written && !refuses_only_this_row(db)) return fail(written.error());
        if (written.value_or(false)) ++inserted;
    }
    return inserted;
}

}  // namespace

Result<uint64_t> insert_history(sqlite3* db, const ParsedHistory& history) {
    // One transaction: a commit per row would make a large file take minutes, and a write that
    // fails leaves no half of the file behind.
    auto transaction = TRY(store::Transaction::begin(db));
    const uint64_t inserted = TRY(insert_items(db, history.clips));
    TRY(transaction.commit());
    return inserted;
}

Result<uint64_t> import_history_json(sqlite3* db, std::string_view json_text) {
    const auto history = TRY(parse_history_json(json_text));
    return insert_history(db, history);
}

}  // namespace brimel::bundle
