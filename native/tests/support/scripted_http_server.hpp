// An HTTP/1.1 server on 127.0.0.1 for tests that talk to a remote service: routes by exact method
// and path, one-shot replies queued ahead of a route's handler, a fallback for the rest, and a log
// of every request.
//
//   ScriptedHttpServer server;                   // binds port 0 and serves on its own threads
//   server.route("POST", "/v1/pages", [](const ScriptedHttpServer::Request& r) { return Reply{...}; });
//   server.enqueue("POST", "/v1/pages", {.status = 429});   // the first such request gets this
//   server.fallback({.status = 204});            // any other request, any method and path
//   send_http_request({.method = HttpMethod::Post, .url = server.url("/v1/pages"), ...});
//   server.requests();                           // what arrived, in order
//   server.wait_for_requests(2);                 // for callers on other threads
//   server.go_down();  server.come_back();       // the port closed, then open again
//
// Requests are served on several threads at once, so one held reply does not stall the others.
// Every reply closes its connection. A request to a method and path without a route (or whose
// queue is used up and which has no handler) goes to the fallback, and without one gets 404 with
// an empty body. The destructor stops the server at once, also while replies are delayed or held;
// those are then cut after their status line, so the client sees a failed transfer rather than an
// answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace brimel::test {

class ScriptedHttpServer {
public:
    using Header = std::pair<std::string, std::string>;

    struct Request {
        std::string method;
        std::string path;    // the target up to "?", as sent (not percent-decoded)
        std::string target;  // path and query as sent
        std::vector<Header> headers;  // names as sent, ordered by name
        std::string body;
        // The first header of that name, ASCII case ignored.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Reply {
        int status = 200;
        // Sent as given; "Transfer-Encoding: chunked" sends the body in chunks of `chunk_bytes`
        // instead of with a Content-Length.
        std::vector<Header> headers;
        std::string body;
        size_t chunk_bytes = 64u << 10;
        std::string content_type = "application/json";  // empty: no Content-Type header
        std::chrono::milliseconds delay{0};             // before answering
        // Hold the request unanswered until the client gives up or the server stops.
        bool never_answer = false;
    };

    using Handler = std::function<Reply(const Request&)>;

    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // The service goes down: the port is closed (a connection to it is refused) and requests in
    // progress are cut as at the destructor. Routes, the fallback, queued replies and the log stay.
    void go_down();
    // It listens again on the same port.
    void come_back();

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path = "/") const;

    // Replaces the handler of that method and path. Handlers run on the server's threads, several
    // at once, without the server's lock held.
    void route(std::string method, std::string path, Handler handler);
    // A reply for one request to that method and path, used before the handler, in order.
    void enqueue(std::string method, std::string path, Reply reply);
    // Replaces the handler of the requests no route answers; it runs as a route's handler does.
    void fallback(Handler handler);
    void fallback(Reply reply);  // that reply to each of them

    std::vector<Request> requests() const;
    size_t request_count() const;
    // True once `count` requests have arrived (held ones included); false on time-out.
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    class Listener;  // the library's server
    struct Route {
        Handler handler;
        std::deque<Reply> queue;
    };

    void listen_on(uint16_t port);  // 0: any free port
    void stop_listening();
    void serve(const httplib::Request& in, httplib::Response& out);
    Reply next_reply(const Request& request);
    bool wait_unless_stopping(const Reply& reply);  // false when the server stops first

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    Handler fallback_;
    std::vector<Request> log_;
    uint16_t port_ = 0;
    std::unique_ptr<Listener> server_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t unused_local_port();

}  // namespace brimel::test
