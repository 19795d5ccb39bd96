// A tiny HTTP/1.1 server on 127.0.0.1 for tests that need a real peer: one connection at a time,
// one request per connection (every answer closes it), a scripted reply per request, and a log.
//
//   LocalHttpServer server;                      // binds port 0; answers 200 with an empty body
//   server.reply_always({.status = 201, .body = "{}"});
//   server.enqueue({.status = 302, .headers = {{"Location", "/next"}}});   // used once, first
//   server.set_handler([](const LocalHttpServer::Request& r) { return LocalHttpServer::Reply{...}; });
//   send_http_request({.url = server.url("/path")});
//   server.requests();                           // what arrived, in order
//   server.wait_for_requests(2);                 // for callers on other threads
//
// A reply is taken from the queue while it holds one, else from the handler. Request bodies are
// read by Content-Length only. The server stops in its destructor, also while it holds a
// connection open for a never_answer reply.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brimel::test {

class LocalHttpServer {
public:
    using Header = std::pair<std::string, std::string>;

    struct Request {
        std::string method;
        std::string target;  // as sent: path and query
        std::vector<Header> headers;
        std::string body;
        // The first header of that name, ASCII case ignored.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Reply {
        int status = 200;
        std::vector<Header> headers;  // Content-Length and Connection: close are added
        std::string body;
        // Read the request, then answer nothing and hold the connection until the client leaves
        // (for time-out tests).
        bool never_answer = false;
        // When set, these bytes are written instead of a built answer (chunked or broken answers).
        std::optional<std::string> raw;
    };

    using Handler = std::function<Reply(const Request&)>;

    LocalHttpServer();
    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path = "/") const;

    void set_handler(Handler handler);
    void reply_always(Reply reply);
    void enqueue(Reply reply);

    std::vector<Request> requests() const;
    size_t request_count() const;
    // True once `count` requests have arrived; false on time-out.
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void serve();
    void handle(int client);
    Reply next_reply(const Request& request);
    bool wait_readable(int fd) const;  // false when the server is stopping

    int listen_fd_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    Handler handler_;
    std::deque<Reply> queue_;
    std::vector<Request> log_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t unused_local_port();

}  // namespace brimel::test
