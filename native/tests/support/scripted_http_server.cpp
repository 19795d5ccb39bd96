#include "support/scripted_http_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace brimel::test {

namespace {

// Enough workers for the parallel-task suites, with room for held replies beside them.
constexpr size_t kWorkerThreads = 32;
constexpr size_t kMaxRequestBodyBytes = 64u << 20;
constexpr int kListenBacklog = 128;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares whole names with both sides lowered, so a mere prefix is not equal.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// The value must be exactly "chunked" apart from case; a list such as "gzip, chunked" does not
// count.
bool is_chunked(const ScriptedHttpServer::Header& header) {
    return same_name(header.first, "Transfer-Encoding") && same_name(header.second, "chunked");
}

// Headers, then a connection closed before the promised body: a failed transfer for the client.
void cut_short(httplib::Response& out) {
    out.status = 503;
    out.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
}

void write_reply(ScriptedHttpServer::Reply reply, httplib::Response& out) {
    out.status = reply.status;
    if (std::ranges::any_of(reply.headers, is_chunked)) {
        auto body = std::make_shared<std::string>(std::move(reply.body));
        const size_t chunk = std::max<size_t>(reply.chunk_bytes, 1);  // chunks of 0 would never end
        // The library calls this with the number of bytes sent so far. A 10-byte body in chunks of
        // 4 goes out as 4, 4 and 2, and the call at offset 10 ends the stream. The body is shared
        // because the provider runs after this function has returned.
        out.set_chunked_content_provider("", [body, chunk](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size())
                return sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
            sink.done();
            return true;
        });
        // The provider call has set an empty content type; without the erase it would stand beside
        // the scripted one.
        out.headers.erase("Content-Type");
    } else {
        out.body = std::move(reply.body);
    }
    if (!reply.content_type.empty()) out.set_header("Content-Type", reply.content_type);
    // Transfer-Encoding only selects the branch above, and the library writes its own. Adding to
    // the multimap directly keeps repeated names, such as two Set-Cookie headers.
    for (auto& [name, value] : reply.headers)
        if (!same_name(name, "Transfer-Encoding")) out.headers.emplace(std::move(name), std::move(value));
}

}  // namespace

// The library listens with a backlog of 5: a burst of parallel connections beyond that waits a
// second for the SYN to be sent again. Listening again on the bound socket widens it.
class ScriptedHttpServer::Listener : public httplib::Server {
public:
    void widen_backlog() { ::listen(svr_sock_, kListenBacklog); }
};

std::optional<std::string> ScriptedHttpServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return value;
    return std::nullopt;
}

ScriptedHttpServer::ScriptedHttpServer() { listen_on(0); }

ScriptedHttpServer::~ScriptedHttpServer() { stop_listening(); }

void ScriptedHttpServer::listen_on(uint16_t port) {
    server_ = std::make_unique<Listener>();
    // The library owns and deletes the pool. A held reply occupies one worker until it is
    // released.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_->set_payload_max_length(kMaxRequestBodyBytes);
    // One request per connection: no idle keep-alive connection can hold up the stop.
    server_->set_keep_alive_max_count(1);
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { serve(in, out); };
    // HEAD requests reach the GET handler; the method is kept in the request.
    const std::string any = ".*";
    server_->Get(any, handler).Post(any, handler).Put(any, handler).Patch(any, handler).Delete(any, handler);
    server_->Options(any, handler);

    // Port 0 lets the system choose, and the choice is kept in port_; a return after going down
    // asks for that same port, so URLs handed out earlier still work.
    if (port == 0) {
        const int bound = server_->bind_to_any_port("127.0.0.1");
        if (bound <= 0) throw std::runtime_error("could not bind 127.0.0.1");
        port_ = static_cast<uint16_t>(bound);
    } else if (!server_->bind_to_port("127.0.0.1", port)) {
        throw std::runtime_error("could not bind 127.0.0.1:" + std::to_string(port) + " again");
    }
    server_->widen_backlog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing before the accept loop runs, so the stop must not come earlier.
    while (!server_->is_running()) std::this_thread::yield();
}

// The order matters: the flag and the wake-up release workers that hold replies, and only then can
// the join end. Does nothing when the server is already down, so the destructor may follow
// go_down().
void ScriptedHttpServer::stop_listening() {
    if (!server_) return;
    {
        // Set under the mutex so that a worker between testing the flag and going to sleep cannot
        // miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    server_->stop();
    thread_.join();  // after every worker has finished its request
    server_.reset();
    // Cleared for the next start; otherwise every reply after come_back() would be cut short.
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void ScriptedHttpServer::go_down() { stop_listening(); }

void ScriptedHttpServer::come_back() {
    if (!server_) listen_on(port_);
}

std::string ScriptedHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Replaces the handler only; replies already queued for this method and path stay and are used
// first. HEAD needs a route of its own, since the lookup uses the request's real method.
void ScriptedHttpServer::route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{std::move(method), std::move(path)}].handler = std::move(handler);
}

void ScriptedHttpServer::enqueue(std::string method, std::string path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[{std::move(method), std::move(path)}].queue.push_back(std::move(reply));
}

void ScriptedHttpServer::fallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

void ScriptedHttpServer::fallback(Reply reply) {
    fallback([reply = std::move(reply)](const Request&) { return reply; });
}

std::vector<ScriptedHttpServer::Request> ScriptedHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

size_t ScriptedHttpServer::request_count() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

bool ScriptedHttpServer::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts every request since construction, also those from before a restart, and a count
    // already reached returns at once.
    return cv_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

ScriptedHttpServer::Reply ScriptedHttpServer::next_reply(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Logged before the reply is chosen or delayed, so a test can wait for a request whose
        // answer is still held. Logging and taking from the queue share one lock, so parallel
        // requests to one route get queued replies in log order.
        log_.push_back(request);
        cv_.notify_all();
        auto found = routes_.find({request.method, request.path});
        if (found != routes_.end()) {
            auto& queue = found->second.queue;
            if (!queue.empty()) {
                Reply reply = std::move(queue.front());
                queue.pop_front();
                return reply;
            }
            handler = found->second.handler;
        }
        // Reached for an unknown route and for one that has only an emptied queue.
        if (!handler) handler = fallback_;
    }
    // Called without the lock, so a handler may itself call enqueue() or requests(). Handlers can
    // run on several workers at once.
    if (handler) return handler(request);
    return Reply{.status = 404, .content_type = ""};
}

// False means the server is stopping and the reply must not be sent. never_answer takes precedence
// over a delay and ends only with the stop.
bool ScriptedHttpServer::wait_unless_stopping(const Reply& reply) {
    std::unique_lock lock(mutex_);
    auto stopping = [&] { return stopping_; };
    if (reply.never_answer)
        cv_.wait(lock, stopping);
    else if (reply.delay.count() > 0)
        cv_.wait_for(lock, reply.delay, stopping);
    return !stopping_;
}

void ScriptedHttpServer::serve(const httplib::Request& in, httplib::Response& out) {
    // The path used for routing is cut at the query: "/a?x=1" gives "/a", and a target without one
    // is taken whole.
    Request request{.method = in.method,
                    .path = in.target.substr(0, in.target.find('?')),
                    .target = in.target,
                    .headers = {in.headers.begin(), in.headers.end()},
                    .body = in.body};
    // Without it the library compresses nothing, so the body goes out as scripted. The request is
    // the library's own mutable object, handed over as const.
    const_cast<httplib::Request&>(in).headers.erase("Accept-Encoding");
    Reply reply = next_reply(request);
    if (!wait_unless_stopping(reply)) return cut_short(out);
    write_reply(std::move(reply), out);
}

// Port 0 in the zeroed address makes the system pick a free port, which getsockname then reads
// back. The socket is closed before any throw.
uint16_t unused_local_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    if (fd >= 0) ::close(fd);
    if (!bound) throw std::runtime_error("could not bind a port on 127.0.0.1");
    return ntohs(addr.sin_port);
}

}  // namespace brimel::test
