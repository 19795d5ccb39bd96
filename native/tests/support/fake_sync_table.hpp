// The hosted sync table behind its REST interface, in memory on a ScriptedHttpServer:
//
//   POST /rest/v1/brimel_clips with one row object: 201 and an empty body; 409 for an id it holds
//   GET  /rest/v1/brimel_clips?device_id=neq.<id>&order=created_at.desc&limit=<n>: a JSON array
//
// as the service answers them: the query percent-decoded, any other column or order refused with
// 400, and a request without the anon key in `apikey` and `Authorization: Bearer` refused with
// 401; every refusal is a JSON error object.
//
//   FakeSyncTable table("anon-key");
//   table.base_url();                                 // what the supabase_url setting holds
//   table.add_row({{"id", "r1"}, {"device_id", "other"}, ...});   // as another machine's push
//   table.rows();  table.requests();
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/scripted_http_server.hpp"

namespace brimel::test {

class FakeSyncTable {
public:
    using Request = ScriptedHttpServer::Request;
    static constexpr const char* kPath = "/rest/v1/brimel_clips";

    explicit FakeSyncTable(std::string anon_key);
    FakeSyncTable(const FakeSyncTable&) = delete;
    FakeSyncTable& operator=(const FakeSyncTable&) = delete;

    // "http://127.0.0.1:PORT", without a path.
    std::string base_url() const { return server_.url(""); }

    // The rows in the order they were stored.
    std::vector<nlohmann::json> rows() const;
    // Stored as given, unchecked: a row of another machine, or one the service should never hold.
    void add_row(nlohmann::json row);

    std::vector<Request> requests() const { return server_.requests(); }
    size_t count(const std::string& method) const;
    // Runs on the server's thread as each request arrives, before it is answered.
    void on_request(std::function<void(const Request&)> hook);
    // For replies of a test's own ahead of the table's: server().enqueue("POST", kPath, {...}).
    ScriptedHttpServer& server() { return server_; }

private:
    ScriptedHttpServer::Reply serve(const Request& request);
    ScriptedHttpServer::Reply insert(const Request& request);
    ScriptedHttpServer::Reply select(const Request& request);

    const std::string anon_key_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> rows_;
    std::function<void(const Request&)> hook_;
    ScriptedHttpServer server_;  // last: it stops before the rest is destroyed
};

}  // namespace brimel::test
