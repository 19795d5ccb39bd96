#include "http/loopback_server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <thread>

#include "http/loopback_routes.hpp"

namespace brimel::http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace web = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr const char* kHost = "127.0.0.1";
// One thread reads and writes every connection; the routes run on the workers, as some of them
// wait (on the secrets, the database, a paste).
constexpr size_t kWorkers = 8;
// A request's headers must come this soon after the connection opens or the previous answer, and
// its body this soon after them: a slow client holds a connection, never the server, and not long.
constexpr auto kHeadersWait = 5s;
constexpr auto kBodyWait = 5s;
constexpr auto kWriteWait = 5s;
// After an answer that closes the connection, what the client still sends is read and dropped
// for this long, so that closing with unread bytes does not reset the answer away.
constexpr auto kDrainWait = 1s;
constexpr auto kAcceptPause = 50ms;
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;

using Parser = web::request_parser<web::string_body>;
using Answer = web::response<web::string_body>;

class Connections;
class Session;
// The connections waiting on their client (for a request, the rest of one, its reading of an
// answer or the drain after it), the longest waiting first.
using Waiting = std::list<Session*>;

// One connection: its requests are read, handed to the routes and answered one after another.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Connections& owner, tcp::socket socket);
    void start() { read_headers(); }
    void close();

private:
    void read_headers();
    void on_headers(beast::error_code ec);
    void read_body();
    void on_body(beast::error_code ec);
    // Hands the request to the routes: answered at once when it waits for nothing, else on a worker.
    void dispatch();
    void answer_with(ApiAnswer answer);
    void write(ApiAnswer answer, bool head, bool keep_alive);
    void linger();
    // Cancels the pending read or write when `wait` passes first.
    void arm(std::chrono::steady_clock::duration wait);
    void disarm();

    Connections& owner_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    unsigned armed_ = 0;
    std::optional<Waiting::iterator> waiting_;
    bool timed_out_ = false;
    bool closed_ = false;
    int answered_ = 0;
    beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    BodyRead body_;
    Answer answer_;
    web::response<web::empty_body> continue_{web::status::continue_, 11};
    char dropped_[4096];
};

// The listening socket, its accept loop and the count of open connections.
//
// When every slot is taken and another connection waits in the backlog, the one that has waited
// longest on its client is closed to make room; only those whose request is with the routes are
// spared. As a refusal closes its connection too, no crowd, silent, slow or asking again and
// again with or without the secret, keeps a newcomer from a slot for long.
class Connections {
public:
    Connections(AppHandle& app) : app(app) {}
    ~Connections() {
        io.stop();
        workers.join();
    }

    void accept() {
        accepting_ = true;
        acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
            if (ec == asio::error::operation_aborted) return;
            if (connections_ >= kConnectionSlots && !make_room()) {
                accepting_ = false;  // resumed when a connection ends
                return;
            }
            take();
        });
    }
    void ended() {
        --connections_;
        if (!accepting_) accept();
    }
    Waiting::iterator waits(Session* session) { return waiting_.insert(waiting_.end(), session); }
    void stops_waiting(Waiting::iterator at) { waiting_.erase(at); }

    AppHandle& app;
    // The requests handed to the workers whose answers have not come back, and the answers being
    // written.
    size_t with_workers = 0;
    size_t writing = 0;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::thread_pool workers{kWorkers};

private:
    bool make_room() {
        if (waiting_.empty()) return false;
        waiting_.front()->close();  // leaves the list
        return true;
    }
    void take() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of file descriptors, most likely: the connections wait in the backlog meanwhile.
                pause_.expires_after(kAcceptPause);
                pause_.async_wait([this](beast::error_code waited) {
                    if (!waited) accept();
                });
                return;
            }
            beast::error_code ignored;
            // An answer goes out at once, not after the client's delayed acknowledgement.
            socket.set_option(tcp::no_delay(true), ignored);
            ++connections_;
            std::make_shared<Session>(*this, std::move(socket))->start();
            accept();
        });
    }

    asio::steady_timer pause_{io};
    size_t connections_ = 0;
    bool accepting_ = false;
    Waiting waiting_;
};

Session::Session(Connections& owner, tcp::socket socket)
    : owner_(owner), socket_(std::move(socket)), timer_(owner.io) {}

void Session::arm(std::chrono::steady_clock::duration wait) {
    // A wait that already ran out may still be queued: only the latest one counts.
    const unsigned id = ++armed_;
    timed_out_ = false;
    if (waiting_) owner_.stops_waiting(*waiting_);
    waiting_ = owner_.waits(this);
    timer_.expires_after(wait);
    timer_.async_wait([self = shared_from_this(), id](beast::error_code ec) {
        if (ec || id != self->armed_) return;
        self->timed_out_ = true;
        beast::error_code ignored;
        self->socket_.cancel(ignored);
    });
}

void Session::disarm() {
    ++armed_;
    timer_.cancel();
    if (waiting_) owner_.stops_waiting(*waiting_);
    waiting_.reset();
}

void Session::read_headers() {
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    // The announced length is checked once every header is in, so that the routes see them all.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    body_ = {};
    arm(kHeadersWait);
    web::async_read_header(socket_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code ec, size_t) { self->on_headers(ec); });
}

void Session::on_headers(beast::error_code ec) {
    if (closed_) return;  // to make room
    if (ec == web::error::end_of_stream || timed_out_ || ec == asio::error::connection_reset) return close();
    if (ec) return write({400, {}, std::nullopt}, false, false);  // not HTTP, or cut off in the headers
    const auto announced = parser_->content_length();
    if (announced && *announced > kMaxBodyBytes) {
        // Refused before a byte of it is read.
        body_.too_large = true;
        return dispatch();
    }
    if (parser_->is_done()) return dispatch();
    if (beast::iequals(parser_->get()[web::field::expect], "100-continue")) {
        arm(kWriteWait);
        return web::async_write(socket_, continue_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->close();
            self->read_body();
        });
    }
    read_body();
}

void Session::read_body() {
    parser_->body_limit(kMaxBodyBytes);  // chunked bodies too, counted as they come
    arm(kBodyWait);
    web::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) { self->on_body(ec); });
}

void Session::on_body(beast::error_code ec) {
    if (closed_) return;
    if (!ec) body_.body = std::move(parser_->get().body());
    else if (ec == web::error::body_limit) body_.too_large = true;
    else body_.error = "the body ended before it was complete";  // cut off, or too slow
    dispatch();
}

void Session::dispatch() {
    disarm();
    const auto& req = parser_->get();
    ApiRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    request.header = [&req](std::string_view name) -> std::optional<std::string> {
        const auto found = req.find(beast::string_view(name.data(), name.size()));
        if (found == req.end()) return std::nullopt;
        return std::string(found->value());
    };
    request.read_body = [self = shared_from_this()] { return self->body_; };
    // Only while no other request is with the workers and no answer is being written: the loop
    // then has nothing else to do, and under many connections the workers share the answers' work.
    if (owner_.with_workers == 0 && owner_.writing == 0)
        if (auto answer = answer_without_waiting(owner_.app, request)) return answer_with(std::move(*answer));
    ++owner_.with_workers;
    asio::post(owner_.workers, [self = shared_from_this(), request = std::move(request)] {
        ApiAnswer answer = dispatch_api_request(self->owner_.app, request);
        asio::post(self->owner_.io, [self, answer = std::move(answer)]() mutable {
            --self->owner_.with_workers;
            self->answer_with(std::move(answer));
        });
    });
}

void Session::answer_with(ApiAnswer answer) {
    const auto& req = parser_->get();
    // A body refused or cut off was not read to its end: what follows it is no request.
    const bool keep_alive = req.keep_alive() && !answer.close_connection && !body_.too_large && !body_.error &&
                            ++answered_ < kRequestsPerConnection;
    write(std::move(answer), req.method() == web::verb::head, keep_alive);
}

void Session::write(ApiAnswer answer, bool head, bool keep_alive) {
    answer_ = Answer(static_cast<web::status>(answer.status), 11);
    for (const auto& [name, value] : answer.headers) answer_.set(name, value);
    if (answer.content_type) answer_.set(web::field::content_type, *answer.content_type);
    answer_.content_length(answer.body.size());
    if (!head) answer_.body() = std::move(answer.body);
    answer_.keep_alive(keep_alive);
    // An HTTP/1.0 client closes unless told otherwise.
    if (keep_alive && parser_->get().version() < 11) answer_.set(web::field::connection, "keep-alive");
    arm(kWriteWait);
    ++owner_.writing;
    web::async_write(socket_, answer_, [self = shared_from_this(), keep_alive](beast::error_code ec, size_t) {
        --self->owner_.writing;
        if (ec) return self->close();
        if (keep_alive) return self->read_headers();
        self->linger();
    });
}

void Session::linger() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    arm(kDrainWait);
    struct Drop {
        std::shared_ptr<Session> self;
        void operator()(beast::error_code ec, size_t) {
            if (ec) return self->close();
            self->socket_.async_read_some(asio::buffer(self->dropped_), std::move(*this));
        }
    };
    Drop{shared_from_this()}({}, 0);
}

void Session::close() {
    if (closed_) return;
    closed_ = true;
    disarm();
    beast::error_code ignored;
    socket_.close(ignored);
    owner_.ended();
}

}  // namespace

struct LoopbackServer::Impl {
    explicit Impl(AppHandle& app) : connections(app) {}
    Connections connections;
    int port = 0;
};

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackServer::~LoopbackServer() { stop(); }

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::bind(AppHandle& app, int port) {
    auto impl = std::make_unique<Impl>(app);
    tcp::acceptor& acceptor = impl->connections.acceptor;
    const tcp::endpoint endpoint(asio::ip::make_address_v4(kHost), static_cast<unsigned short>(port));
    beast::error_code ec;
    // SO_REUSEADDR only, never SO_REUSEPORT: a second copy of the program must fail to bind.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    // As long a backlog as the system allows: a burst of connections waits there, unrefused.
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(ec.message());
    impl->port = acceptor.local_endpoint().port();
    impl->connections.accept();
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

int LoopbackServer::port() const { return impl_->port; }

// A stop asked before this keeps it from serving at all.
void LoopbackServer::serve() { impl_->connections.io.run(); }

void LoopbackServer::stop() {
    if (impl_) impl_->connections.io.stop();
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
