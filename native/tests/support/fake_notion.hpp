// A fake of the Notion API's two routes the program calls, on a ScriptedHttpServer of its own:
// POST /v1/search and PATCH /v1/blocks/{id}/children. Like the service, it refuses a request
// without "Authorization: Bearer <key>" and "Notion-Version: 2022-06-28", or with a body it cannot
// read, with a Notion error object ({"object":"error","status":...,"code":...,"message":...}).
//
//   FakeNotion notion("secret_test");
//   notion.set_results(nlohmann::json::array({FakeNotion::page("p1", "title", "Inbox")}));
//   notion.add_page("p1");                       // appends to it answer 200
//   send_http_request({.method = HttpMethod::Post, .url = notion.base_url() + "/v1/search", ...});
//   notion.requests();                           // the server's log
//
// A search answers the set results (at most page_size of them), whatever its query. A block id
// is matched as it stands in the path, percent-encoding and all; an id it was not given has no
// route and gets the server's bare 404.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "support/scripted_http_server.hpp"

namespace brimel::test {

class FakeNotion {
public:
    using Reply = ScriptedHttpServer::Reply;
    using Request = ScriptedHttpServer::Request;

    explicit FakeNotion(std::string api_key);
    FakeNotion(const FakeNotion&) = delete;
    FakeNotion& operator=(const FakeNotion&) = delete;

    // A search result as Notion writes one: a page whose title property is `title_property`.
    static nlohmann::json page(const std::string& id, const std::string& title_property, const std::string& title);
    // Notion's error object with that status, code and message.
    static Reply error_reply(int status, const std::string& code, const std::string& message);

    void set_results(nlohmann::json results);
    // A page shared with the integration: appends to it succeed.
    void add_page(const std::string& path_id);
    // An id Notion does not know: appends answer 404 object_not_found.
    void add_unknown_page(const std::string& path_id);

    // "http://127.0.0.1:PORT", without a path.
    std::string base_url() const { return server_.url(""); }
    std::vector<Request> requests() const { return server_.requests(); }
    size_t request_count() const { return server_.request_count(); }
    // For one-off replies queued ahead of the routes (server().enqueue).
    ScriptedHttpServer& server() { return server_; }

private:
    Reply search(const Request& request);

    const std::string api_key_;
    mutable std::mutex mutex_;
    nlohmann::json results_ = nlohmann::json::array();
    ScriptedHttpServer server_;  // last: it stops before the rest is destroyed
};

}  // namespace brimel::test
