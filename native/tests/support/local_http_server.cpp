/*
 * Runs a small HTTP/1.1 server on the loopback address, with one thread that accepts a connection,
 * reads one request, answers it and closes. Connections are served one after another, so a slow
 * handler holds up the next client. A complete request is logged before its reply is chosen, from
 * the queue if it holds one and otherwise from the handler. The mutex guards log, queue and
 * handler between that thread and the test, and a byte in a pipe ends the thread's waits on
 * sockets when the server stops.
 */
#include "support/local_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace brimel::test {

namespace {

constexpr size_t kMaxHeadBytes = 1 << 20;
// 64 MiB, held against the announced Content-Length before the rest of the body is read.
constexpr size_t kMaxBodyBytes = 64u << 20;

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, whatever the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The result is a view into the caller's text and must be copied before that text changes.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

const char* reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // makes a closed peer an error return instead of a SIGPIPE, which by default ends the
        // process.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// Port 0 lets the system pick a free port, which bound_port then reads back. The caller owns the
// returned descriptor.
int bind_loopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("bind: ") + std::strerror(err));
    }
    return fd;
}

uint16_t bound_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

}  // namespace

std::optional<std::string> LocalHttpServer::Request::header(std::string_view name) const {
    // The first header of that name wins; later ones of the same name are not seen.
    for (const auto& [k, v] : headers)
        if (iequal(k, name)) return v;
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer() : LocalHttpServer([](const Request&) { return Reply{}; }) {}

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = bind_loopback(0);
    if (::listen(listen_fd_, 16) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
    }
    port_ = bound_port(listen_fd_);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    wake_read_ = pipe_fds[0];
    wake_write_ = pipe_fds[1];
    // The thread starts last, because serve uses the descriptors set above. Clients can connect
    // even before it runs, as the socket is already listening.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // Nothing reads this byte, so it stays in the pipe and every later wait_readable returns false
    // too, even in the middle of a request. The join must come before the closes, or the thread
    // could still be using the descriptors. A handler that is running is waited for.
    char byte = 1;
    (void)!::write(wake_write_, &byte, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_read_);
    ::close(wake_write_);
}

std::string LocalHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LocalHttpServer::set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void LocalHttpServer::reply_always(Reply reply) {
    set_handler([reply = std::move(reply)](const Request&) { return reply; });
}

void LocalHttpServer::enqueue(Reply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

size_t LocalHttpServer::request_count() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

bool LocalHttpServer::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count covers the server's whole life, so waiting for one more request means passing
    // request_count() + 1. A count already reached returns at once; false means the time ran out.
    return cv_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

bool LocalHttpServer::wait_readable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The pipe is looked at first, so stopping wins when both are ready. A hang-up or error on
        // fd counts as readable and shows in the accept or recv that follows.
        if (fds[1].revents) return false;
        return true;
    }
}

void LocalHttpServer::serve() {
    while (wait_readable(listen_fd_)) {
        int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept goes back to waiting instead of ending the server.
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

LocalHttpServer::Reply LocalHttpServer::next_reply(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            // Moved out and popped under the lock, so a queued reply answers one request only.
            Reply r = std::move(queue_.front());
            queue_.pop_front();
            return r;
        }
        handler = handler_;
    }
    // Called on a copy and without the lock, so a handler may itself call requests or enqueue, and
    // set_handler does not disturb a call under way.
    return handler(request);
}

void LocalHttpServer::handle(int client) {
    std::string data;
    char buf[16384];
    auto read_more = [&]() -> bool {
        // False covers a closed client, a failed read and a stopping server alike; the request is
        // then given up.
        if (!wait_readable(client)) return false;
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<size_t>(n));
        return true;
    };

    size_t head_end;
    // The blank line may be split between two reads, so the whole buffer is searched again after
    // each. A head that never completes is neither logged nor answered.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeadBytes || !read_more()) return;
    }

    Request request;
    std::string_view head(data.data(), head_end);
    size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    size_t sp1 = request_line.find(' ');
    // "GET /a HTTP/1.1" gives sp1 = 3 and sp2 = 6, so the target has 6 - 3 - 1 = 2 characters.
    // Without a first space npos is passed on as it is, since npos + 1 would wrap to 0.
    size_t sp2 = request_line.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return;
    request.method = std::string(request_line.substr(0, sp1));
    request.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    // The head excludes its closing blank line, so a request without headers has no line end at
    // all.
    size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                         std::string(trim(line.substr(colon + 1))));
        pos = end + 2;
    }

    size_t content_length = 0;
    // Without this header the body is empty. A value that is not wholly a number, such as "12x",
    // drops the connection unanswered.
    if (auto cl = request.header("Content-Length")) {
        auto [end, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), content_length);
        if (ec != std::errc() || end != cl->data() + cl->size()) return;
    }
    if (content_length > kMaxBodyBytes) return;
    // Such a client may hold its body back until it sees the interim reply, so this must go out
    // before the body is read.
    if (auto expect = request.header("Expect"); expect && iequal(*expect, "100-continue"))
        send_all(client, "HTTP/1.1 100 Continue\r\n\r\n");
    // What is left is the part of the body that came along with the head. The views head and
    // request_line are invalid from here on; request holds copies.
    data.erase(0, head_end + 4);
    while (data.size() < content_length)
        if (!read_more()) return;
    request.body = data.substr(0, content_length);

    {
        std::lock_guard lock(mutex_);
        // Logged before the reply is sent, so a client that has its answer can count on finding
        // the request in the log.
        log_.push_back(request);
    }
    cv_.notify_all();

    Reply reply = next_reply(request);
    if (reply.never_answer) {
        while (read_more()) data.clear();  // until the client closes or the server stops
        return;
    }
    if (reply.raw) {
        // Sent as it stands, without a status line, headers or length added.
        send_all(client, *reply.raw);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    // The length and the close are added to each reply built here; the close matches serve, which
    // shuts the connection after one request.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    send_all(client, out);
}

// The port was bound a moment ago and given up again, so connections to it are refused as long as
// nothing else takes it.
uint16_t unused_local_port() {
    int fd = bind_loopback(0);
    uint16_t port = bound_port(fd);
    ::close(fd);
    return port;
}

}  // namespace brimel::test
