#include "http/loopback_server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "http/loopback_routes.hpp"

namespace brimel::http {

namespace {

constexpr const char* kHost = "127.0.0.1";
// Every path, new lines included (the library matches the decoded path).
constexpr const char* kAnyPath = R"([\s\S]*)";
// Keep-alive clients may send as many requests as they like on one connection.
constexpr size_t kKeepAliveRequests = 100000;
constexpr size_t kWorkers = 32;

BodyRead read_capped(const httplib::Request& req, const httplib::ContentReader& reader) {
    BodyRead read;
    if (req.has_header("Content-Length")) {
        const std::string announced = req.get_header_value("Content-Length");
        char* end = nullptr;
        errno = 0;
        const unsigned long long length = std::strtoull(announced.c_str(), &end, 10);
        if (errno == ERANGE || length > kMaxBodyBytes) {
            // Refused before a byte of it is read.
            read.too_large = true;
            return read;
        }
    }
    const bool whole = reader([&](const char* data, size_t length) {
        if (read.body.size() + length > kMaxBodyBytes) {
            read.too_large = true;
            return false;
        }
        read.body.append(data, length);
        return true;
    });
    if (!whole && !read.too_large) read.error = "the body ended before it was complete";
    return read;
}

void send(const ApiAnswer& answer, httplib::Response& res) {
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    if (answer.content_type) res.set_content(answer.body, answer.content_type->c_str());
    if (answer.close_connection) res.set_header("Connection", "close");
}

}  // namespace

struct LoopbackServer::Impl {
    explicit Impl(AppHandle& app) : app(app) {}
    AppHandle& app;
    httplib::Server server;
    int port = 0;
    // The library's stop does nothing before its accept loop runs: a stop asked that early waits
    // for the loop, or keeps it from starting.
    std::atomic<bool> serving = false;
    std::atomic<bool> stop_asked = false;

    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        ApiRequest request;
        request.method = req.method;
        request.target = req.target;
        request.header = [&req](std::string_view name) -> std::optional<std::string> {
            const std::string key(name);
            if (!req.has_header(key)) return std::nullopt;
            return req.get_header_value(key);
        };
        request.read_body = [&req, reader]() -> BodyRead {
            if (!reader) return {};
            return read_capped(req, *reader);
        };
        send(dispatch_api_request(app, request), res);
    }
};

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackServer::~LoopbackServer() { stop(); }

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::bind(AppHandle& app, int port) {
    auto impl = std::make_unique<Impl>(app);
    Impl* self = impl.get();
    httplib::Server& server = impl->server;
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.set_keep_alive_max_count(kKeepAliveRequests);
    // An answer goes out at once, not after the client's delayed acknowledgement of its headers.
    server.set_tcp_nodelay(true);
    // Each open connection holds a worker while it waits for its next request: enough of them that
    // a few idle keep-alive clients, or a slow one, leave the others served.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    auto plain = [self](const httplib::Request& req, httplib::Response& res) { self->handle(req, res, nullptr); };
    auto with_body = [self](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        self->handle(req, res, &reader);
    };
    server.Get(kAnyPath, plain);  // HEAD too
    server.Options(kAnyPath, plain);
    server.Post(kAnyPath, with_body);
    server.Put(kAnyPath, with_body);
    server.Patch(kAnyPath, with_body);
    server.Delete(kAnyPath, with_body);

    errno = 0;
    if (port == 0) {
        impl->port = server.bind_to_any_port(kHost);
        if (impl->port < 0) return fail(std::strerror(errno ? errno : EADDRNOTAVAIL));
    } else {
        if (!server.bind_to_port(kHost, port)) return fail(std::strerror(errno ? errno : EADDRINUSE));
        impl->port = port;
    }
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

int LoopbackServer::port() const { return impl_->port; }

void LoopbackServer::serve() {
    impl_->serving = true;
    if (!impl_->stop_asked) (void)impl_->server.listen_after_bind();
    impl_->serving = false;
}

void LoopbackServer::stop() {
    if (!impl_) return;
    impl_->stop_asked = true;
    while (impl_->serving && !impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->server.stop();
}

void start_http_server(AppHandle& app) {
    auto server = LoopbackServer::bind(app, kLoopbackPort);
    if (!server) {
        std::fprintf(stderr, "[http-server] Failed to bind port %d: %s\n", kLoopbackPort, server.error().c_str());
        return;
    }
    std::fprintf(stderr, "[http-server] Listening on %s:%d\n", kHost, kLoopbackPort);
    // Serves until the process ends; the server is never destroyed, so no exit path can pull it
    // from under its thread.
    std::thread([s = server->release()] { s->serve(); }).detach();
}

}  // namespace brimel::http
