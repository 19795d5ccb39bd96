#include "http/loopback_routes.hpp"

#include <memory>

#include "clipboard/paste.hpp"
#include "clipboard/secret_clip.hpp"
#include "clipboard/watcher.hpp"
#include "handle/app_handle.hpp"
#include "http/incoming_clip.hpp"
#include "http/loopback_store.hpp"
#include "http/request_target.hpp"
#include "http/secret_check.hpp"
#include "secrets/kept_secret.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace brimel::http {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kPlainText = "text/plain; charset=utf-8";

ApiAnswer json_answer(int status, const SortedJson& value) { return {status, to_json_text(value), kJson}; }

ApiAnswer text_answer(int status, std::string text) { return {status, std::move(text), kPlainText}; }

// Every error answer: {"success":false,"error":…} in that order.
ApiAnswer error_answer(int status, const std::string& error) {
    OrderedJson reply = OrderedJson::object();
    reply["success"] = false;
    reply["error"] = error;
    return {status, to_json_text(reply), kJson};
}

ApiAnswer store_error_answer(const StoreError& e) {
    switch (e.kind) {
        case StoreError::Kind::Unauthorized: return error_answer(401, "Unauthorized");
        case StoreError::Kind::NotFound: return error_answer(404, e.text);
        case StoreError::Kind::Db: break;
    }
    return error_answer(500, e.text);
}

template <class T>
ApiAnswer answer_of(const StoreResult<T>& result) {
    if (!result) return store_error_answer(result.error());
    return json_answer(200, *result);
}

// The copy the secrets store keeps, so that no request waits behind a save; a rotated secret
// applies from the next request on. Before the store has been read, or when it cannot be, the
// copy is empty and everything is refused.
bool authorized(AppHandle& app, const ApiRequest& request) {
    const auto header = request.header("x-brimel-secret");
    const std::string_view presented =
        presented_secret(header ? std::optional<std::string_view>(*header) : std::nullopt);
    return app.extension_secret().check(
        [presented](std::string_view expected) { return secret_matches(presented, expected); });
}

// The connection closes after it: a client without the secret holds no slot between requests.
const ApiAnswer kUnauthorized = [] {
    ApiAnswer answer = error_answer(401, "Unauthorized");
    answer.close_connection = true;
    return answer;
}();

template <class Operation>
auto with_db(AppHandle& app, Operation operation) -> decltype(operation(static_cast<sqlite3*>(nullptr))) {
    // Only an earlier holder that failed inside poisons the lock; the API answers what the
    // operation would for a database failure.
    auto db = app.db().lock();
    if (!db) return std::unexpected(StoreError{StoreError::Kind::Db, db.error()});
    return operation((*db)->get());
}

ApiAnswer get_stats(AppHandle& app) {
    // The counts never fail, so neither does this: a failing count reads 0.
    auto db = app.db().lock_even_if_poisoned();
    return json_answer(200, http_stats(db->get()));
}

ApiAnswer search(AppHandle& app, const std::vector<std::pair<std::string, std::string>>& params) {
    std::string query;
    std::optional<std::string> limit;
    for (const auto& [name, value] : params) {
        if (name == "q") query = value;
        else if (name == "limit") limit = value;
    }
    const int64_t n = search_limit(limit ? std::optional<std::string_view>(*limit) : std::nullopt);
    return answer_of(with_db(app, [&](sqlite3* db) { return http_search(db, query, n); }));
}

ApiAnswer paste_clip(AppHandle& app, const std::string& id) {
    auto content = with_db(app, [&](sqlite3* db) { return http_clip_content(db, id); });
    if (!content) return error_answer(404, "clip not found");
    // The keystroke waits 200 ms on the blocking pool; the answer goes out once it is sent.
    const Status pasted = run_blocking_and_wait(app.runtime(), "paste",
                                                [&] { return clipboard::set_clipboard_and_paste(app, *content); });
    if (!pasted) return error_answer(500, pasted.error());
    SortedJson answer = SortedJson::object();
    answer["content"] = *content;
    answer["status"] = "ok";
    return json_answer(200, answer);
}

ApiAnswer post_clip(AppHandle& app, const ApiRequest& request) {
    if (!is_json_content_type(request.header("content-type")))
        return text_answer(415, "Expected request with `Content-Type: application/json`");
    BodyRead read = request.read_body();
    if (read.too_large) {
        ApiAnswer answer = text_answer(413, "Failed to buffer the request body: length limit exceeded");
        answer.close_connection = true;
        return answer;
    }
    if (read.error) return text_answer(400, "Failed to buffer the request body: " + *read.error);
    auto incoming = read_incoming_clip(read.body);
    if (!incoming) return text_answer(incoming.error().status, incoming.error().text);
    if (!authorized(app, request)) return kUnauthorized;

    store::Clip clip;
    clip.id = new_uuid_v4();
    clip.created_at = now_ms();
    clip.content = incoming->content;
    clip.source_app = "browser";
    clip.source_url = stored_source_url(*incoming);
    // A token sent from the browser is kept as briefly as a copied one.
    clipboard::type_text_clip(app, clip);
    auto inserted = with_db(app, [&](sqlite3* db) { return http_insert_clip(db, clip); });
    if (!inserted) return store_error_answer(inserted.error());
    // The lock is released: the core's own listeners of the event may take it.
    app.emit("clip-added", clipboard::clip_added_payload(clip));
    if (clip.is_secret) clipboard::announce_secret(app, clip);
    return {201, {}, std::nullopt};
}

}  // namespace

ApiAnswer dispatch_api_request(AppHandle& app, const ApiRequest& request) {
    const RequestTarget target = split_target(request.target);
    const std::vector<std::string> segments = raw_segments(target.raw_path);
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";

    auto only = [](bool allowed, std::string_view allow, auto run) -> ApiAnswer {
        if (!allowed) return {405, {}, std::nullopt, {{"Allow", std::string(allow)}}};
        return run();
    };
    auto guarded = [&](auto work) -> ApiAnswer {
        if (!authorized(app, request)) return kUnauthorized;
        return work();
    };
    constexpr std::string_view kGet = "GET,HEAD";
    constexpr std::string_view kPost = "POST";

    if (segments.size() == 1) {
        const std::string& name = segments[0];
        if (name == "clip") return only(post, kPost, [&] { return post_clip(app, request); });
        if (name == "stats") return only(get, kGet, [&] { return guarded([&] { return get_stats(app); }); });
        if (name == "recent")
            return only(get, kGet, [&] {
                return guarded([&] { return answer_of(with_db(app, [](sqlite3* db) { return http_recent_clips(db); })); });
            });
        if (name == "projects")
            return only(get, kGet, [&] {
                return guarded([&] { return answer_of(with_db(app, [](sqlite3* db) { return http_projects(db); })); });
            });
        if (name == "search")
            return only(get, kGet, [&] {
                auto params = decode_query(target.raw_query);
                if (!params) return text_answer(400, "Failed to deserialize query string: " + params.error());
                return guarded([&] { return search(app, *params); });
            });
    }
    const bool clip_path = segments.size() == 2 && segments[0] == "clips";
    const bool paste_path = segments.size() == 3 && segments[0] == "clips" && segments[2] == "paste";
    if (clip_path || paste_path) {
        return only(clip_path ? get : post, clip_path ? kGet : kPost, [&] {
            auto id = decode_path_segment(segments[1]);
            if (!id) return text_answer(400, "Invalid URL: " + id.error());
            return guarded([&] {
                if (paste_path) return paste_clip(app, *id);
                return answer_of(with_db(app, [&](sqlite3* db) { return http_clip_by_id(db, *id); }));
            });
        });
    }
    return {404, {}, std::nullopt};
}

std::optional<ApiAnswer> answer_without_waiting(AppHandle& app, const ApiRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
    const std::vector<std::string> segments = raw_segments(split_target(request.target).raw_path);
    if (segments.size() != 1 || segments[0] != "recent") return std::nullopt;
    // The kept secret's lock is never held for long: the check waits on no save.
    if (!authorized(app, request)) return kUnauthorized;
    auto db = app.db().try_lock();
    if (!db) return std::nullopt;
    return answer_of(http_recent_clips((*db)->get()));
}

}  // namespace brimel::http
