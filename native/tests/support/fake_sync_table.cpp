/*
 * Keeps rows in memory and serves them over HTTP: a POST adds one row, a GET returns those that
 * pass a device filter, newest first and cut to a limit. Both enter through serve, which runs the
 * hook, checks the key and hands over to insert or select. The mutex guards the rows and the hook,
 * which the test and the server's thread share. Rows from add_row skip the checks of insert, so
 * the code that reads rows copes with other shapes.
 */
#include "support/fake_sync_table.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "http/request_target.hpp"
#include "util/json.hpp"

namespace brimel::test {

namespace {

using Reply = ScriptedHttpServer::Reply;
using Json = nlohmann::json;

Reply error_reply(int status, std::string code, std::string message) {
    return {.status = status, .body = to_json_text(SortedJson{{"code", std::move(code)}, {"message", std::move(message)}})};
}

// The table's columns and the JSON type each one takes.
struct Column {
    const char* name;
    bool (*fits)(const Json&);
};
// Each column listed is required, and a member not listed is refused. Adding a column here makes
// inserts without it fail.
const Column kColumns[] = {
    {"id", [](const Json& v) { return v.is_string(); }},
    {"device_id", [](const Json& v) { return v.is_string(); }},
    {"encrypted_content", [](const Json& v) { return v.is_string(); }},
    {"content_type", [](const Json& v) { return v.is_string(); }},
    {"tags", [](const Json& v) { return v.is_string(); }},
    {"created_at", [](const Json& v) { return v.is_number_integer(); }},
};

std::optional<Reply> refuse_row(const Json& row) {
    // Text that did not parse ends here too, since a discarded value is no object.
    if (!row.is_object()) return error_reply(400, "PGRST102", "the body must be one JSON object");
    // Unknown names are looked for before missing ones, so a misspelled column is reported under
    // the name that was sent.
    for (const auto& [key, value] : row.items()) {
        if (std::ranges::none_of(kColumns, [&](const Column& c) { return key == c.name; }))
            return error_reply(400, "PGRST204", "Could not find the '" + key + "' column of 'brimel_clips'");
    }
    for (const auto& column : kColumns) {
        const auto it = row.find(column.name);
        // An explicit null counts as absent, and is caught before fits would report it as a wrong
        // type.
        if (it == row.end() || it->is_null())
            return error_reply(400, "23502", std::string("null value in column \"") + column.name + "\"");
        if (!column.fits(*it)) return error_reply(400, "22P02", std::string("invalid input for column ") + column.name);
    }
    return std::nullopt;
}

// Rows as the table orders them by created_at, newest first; a value that is not a number last.
double created_at_of(const Json& row) {
    // A row that is no object gets end() without a lookup and so takes the fallback below.
    const auto it = row.is_object() ? row.find("created_at") : row.end();
    return it != row.end() && it->is_number() ? it->get<double>() : -std::numeric_limits<double>::infinity();
}

std::string device_of(const Json& row) {
    const auto it = row.is_object() ? row.find("device_id") : row.end();
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

FakeSyncTable::FakeSyncTable(std::string anon_key) : anon_key_(std::move(anon_key)) {
    const auto handler = [this](const Request& request) { return serve(request); };
    server_.route("POST", kPath, handler);
    server_.route("GET", kPath, handler);
}

std::vector<nlohmann::json> FakeSyncTable::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void FakeSyncTable::add_row(nlohmann::json row) {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
}

size_t FakeSyncTable::count(const std::string& method) const {
    const auto all = requests();
    return static_cast<size_t>(std::ranges::count(all, method, &Request::method));
}

// An empty function removes the hook.
void FakeSyncTable::on_request(std::function<void(const Request&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

Reply FakeSyncTable::serve(const Request& request) {
    std::function<void(const Request&)> hook;
    {
        std::lock_guard lock(mutex_);
        // The copy is called after the lock is released, because a hook that calls add_row or rows
        // would otherwise deadlock. A row it adds during a GET is already in that GET's answer.
        hook = hook_;
    }
    if (hook) hook(request);
    if (request.header("apikey") != anon_key_ || request.header("Authorization") != "Bearer " + anon_key_)
        return {.status = 401, .body = R"({"message":"Invalid API key"})"};
    // The constructor routes only POST and GET here, so whatever is not a POST is a GET.
    return request.method == "POST" ? insert(request) : select(request);
}

Reply FakeSyncTable::insert(const Request& request) {
    // The match is exact: "application/json; charset=utf-8" is refused as well.
    if (request.header("Content-Type") != "application/json")
        return error_reply(415, "PGRST107", "the body must be sent as application/json");
    auto row = Json::parse(request.body, nullptr, false);
    if (auto refusal = refuse_row(row)) return *refusal;
    // One lock covers the search for the id and the push, so no equal id can be stored in between.
    std::lock_guard lock(mutex_);
    const auto& id = row["id"];
    // value throws on a non-object, hence the test before it. A stored row without an id compares
    // as null, which never equals the text id that refuse_row has checked.
    if (std::ranges::any_of(rows_, [&](const Json& r) { return r.is_object() && r.value("id", Json()) == id; }))
        return error_reply(409, "23505", "duplicate key value violates unique constraint \"brimel_clips_pkey\"");
    rows_.push_back(std::move(row));
    return {.status = 201, .content_type = ""};
}

Reply FakeSyncTable::select(const Request& request) {
    const auto target = http::split_target(request.target);
    auto params = http::decode_query(target.raw_query);
    if (!params) return error_reply(400, "PGRST100", params.error());
    std::optional<std::string> other_than;
    size_t limit = std::numeric_limits<size_t>::max();
    for (const auto& [name, value] : *params) {
        if (name == "device_id" && value.starts_with("neq.")) {
            // "neq.mac" leaves "mac" as the device to leave out.
            other_than = value.substr(4);
        } else if (name == "order" && value == "created_at.desc") {
            // the only order the table is asked for, and the one it answers in
        } else if (name == "limit") {
            // An empty value, "-1" and "10x" are all refused: the first two give an error, the
            // last stops before the end.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), limit);
            if (ec != std::errc() || end != value.data() + value.size())
                return error_reply(400, "PGRST100", "failed to parse limit (" + value + ")");
        } else if (name == "device_id" || name == "order") {
            // A known name reaches this branch when its value has another form, such as "eq.mac".
            return error_reply(400, "PGRST100", "failed to parse " + name + " (" + value + ")");
        } else {
            return error_reply(400, "42703", "column brimel_clips." + name + " does not exist");
        }
    }
    std::vector<Json> found;
    {
        std::lock_guard lock(mutex_);
        for (const auto& row : rows_)
            if (!other_than || device_of(row) != *other_than) found.push_back(row);
    }
    // Being stable, the sort keeps rows of equal created_at in stored order. It must come before
    // the cut, or the limit would keep the rows stored first instead of the newest.
    std::ranges::stable_sort(found, std::greater<>(), created_at_of);
    if (found.size() > limit) found.resize(limit);
    return {.status = 200, .body = to_json_text(Json(std::move(found)))};
}

}  // namespace brimel::test
