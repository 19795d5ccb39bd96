// The loopback API over real sockets: a server on a free port of 127.0.0.1 in front of a test core,
// asked by an HTTP client (and by raw sockets where a client would be too polite).
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "http/loopback_server.hpp"
#include "store/sqlite.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "util/json.hpp"

namespace brimel::http {
namespace {

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

// Opens a blocking connection to 127.0.0.1. The caller owns the returned descriptor and must close
// it; -1 means that no connection was made, and the socket is closed already.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What one raw connection brought back. `answer` can hold several responses in a row, when several
// requests were sent on the connection.
struct Exchange {
    std::string answer;   // everything the server wrote
    bool closed = false;  // by the server, rather than a second passing without a byte
};

// Sends `bytes` on a new connection and reads everything the server writes until it closes the
// connection (or `quiet` seconds pass without a byte).
Exchange raw_exchange(int port, const std::string& bytes, bool half_close = false, int quiet = 1) {
    const int fd = connect_to(port);
    // The placeholder does not start with a status line, so status_of turns it into -1 and the
    // calling test fails with a readable text.
    if (fd < 0) return {"<no connection>"};
    // The limit applies to each single recv and not to the whole exchange: a server that keeps
    // writing within `quiet` seconds is read to its end.
    timeval wait{quiet, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    // send may take fewer bytes than offered, so the loop goes on from where the last call
    // stopped. A body of several megabytes depends on this.
    for (size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise
        // SIGPIPE would end the whole test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early, after a refused body
        sent += static_cast<size_t>(n);
    }
    // Ends the sending direction alone. The server sees the end of the input, and its answer can
    // still be received.
    if (half_close) ::shutdown(fd, SHUT_WR);
    Exchange exchange;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) exchange.answer.append(buffer, static_cast<size_t>(n));
    // recv gives 0 after an orderly close, and ECONNRESET when the server closed with input still
    // unread, so both count as closed; a timeout leaves another errno. It has to be looked at
    // before close, which may overwrite errno.
    exchange.closed = n == 0 || errno == ECONNRESET;
    ::close(fd);
    return exchange;
}

// Counts status lines by their "HTTP/1.1 " with the space after it. A request line ends in
// "HTTP/1.1\r\n", so one that was quoted back would not be counted.
size_t answers_in(const std::string& raw) {
    size_t count = 0;
    for (size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1)) ++count;
    return count;
}

// The status of the first answer: in "HTTP/1.1 413 ..." the three digits start at offset 9. Text
// with another beginning, an empty answer included, gives -1.
int status_of(const std::string& raw) {
    return raw.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(raw.substr(9, 3)) : -1;
}

// Carries no Connection header, so under HTTP/1.1 the connection stays open and several of these
// can be sent back to back.
std::string stats_request(const std::string& secret) {
    return "GET /stats HTTP/1.1\r\nHost: x\r\nx-brimel-secret: " + secret + "\r\n\r\n";
}

// Connections that each send `request` once every `every` and read what comes back; one the
// server closes connects again at once and sends at its next turn, as a flood would.
class Holders {
public:
    // Starts sending right away from a thread of its own and goes on until destruction.
    Holders(int port, size_t count, std::string request, std::chrono::milliseconds every)
        : port_(port), request_(std::move(request)), every_(every), held_(count) {
        // Client and server sockets both live in this process.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        // Raises the soft limit on open files to the hard one, which a process may do without
        // privileges.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        const auto start = std::chrono::steady_clock::now();
        // Spreads the first sends over one period instead of releasing them together: with 4
        // connections and 1000 ms they fall at 0, 250, 500 and 750 ms.
        for (size_t i = 0; i < count; ++i) held_[i].next = start + every_ * i / count;
        // Started last, once each entry has its first due time, because the thread works on held_
        // from its first pass.
        thread_ = std::thread([this] { run(); });
    }
    // The thread must have ended before the descriptors are closed, as it uses and replaces them
    // without a lock. It notices the flag within a pass, whose poll waits 10 ms at most.
    ~Holders() {
        done_ = true;
        thread_.join();
        for (const auto& h : held_)
            if (h.fd >= 0) ::close(h.fd);
    }
    // How many of them have had an answer at least once.
    size_t answered() const { return answered_; }

private:
    // One connection's place. An fd of -1 asks for a new socket on the next pass; `next` and
    // `answered` outlive the socket, so reconnecting neither earns an extra send nor counts the
    // place twice.
    struct Held {
        int fd = -1;
        std::chrono::steady_clock::time_point next;
        bool answered = false;
    };

    // One thread drives all the connections, which is why no call on a socket may block. Each pass
    // reopens what was closed, sends what is due, then waits briefly for input.
    void run() {
        std::vector<pollfd> polls;
        while (!done_) {
            const auto now = std::chrono::steady_clock::now();
            for (auto& h : held_) {
                if (h.fd < 0) {
                    // With a non-blocking socket connect returns at once, possibly before the
                    // connection stands. Its result is not needed: a failure shows up later in
                    // poll and recv, and the place is opened anew.
                    h.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_port = htons(static_cast<uint16_t>(port_));
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    (void)::connect(h.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
                }
                if (now < h.next) continue;
                // Counted from the previous due time and not from now, so a late pass does not
                // slow the average rate. It advances even if the send fails, which is what makes a
                // reconnected socket wait for its next turn.
                h.next += every_;
                (void)::send(h.fd, request_.data(), request_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            polls.clear();
            // Rebuilt in the order of held_ on each pass, because the loop below pairs the two by
            // index and descriptors change when places reconnect.
            for (const auto& h : held_) polls.push_back({h.fd, POLLIN, 0});
            // The short timeout keeps the loop coming back to the due times and to done_ even when
            // no server answer arrives.
            if (::poll(polls.data(), polls.size(), 10) <= 0) continue;
            for (size_t i = 0; i < held_.size(); ++i) {
                if (!polls[i].revents) continue;
                char buffer[4096];
                const ssize_t n = ::recv(held_[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                // Bytes of whatever status count, a 401 as much as a 200. Later answers of the
                // same place are read and dropped, so that its receive buffer does not fill up.
                if (n > 0 && !held_[i].answered) {
                    held_[i].answered = true;
                    ++answered_;
                } else if (n == 0 || (n < 0 && errno != EAGAIN)) {
                    ::close(held_[i].fd);
                    held_[i].fd = -1;
                }
            }
        }
    }

    int port_;
    std::string request_;
    std::chrono::milliseconds every_;
    std::vector<Held> held_;
    // Set by the destructor and read by the thread. Together with answered_ it is the state both
    // threads use at the same time, hence the atomics.
    std::atomic<bool> done_ = false;
    std::atomic<size_t> answered_ = 0;
    // Declared last, so that the members the thread works on are already constructed when it
    // starts.
    std::thread thread_;
};

// Gives each test a fresh app, a server running in its own thread and a client that connects to
// it. Tests may change the stored secret or the database directly, as nothing is carried over to
// the next one.
class LoopbackServerTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port, which server->port() reports afterwards.
        auto bound = LoopbackServer::bind(*app, 0);
        ASSERT_TRUE(bound) << bound.error();
        server = std::move(*bound);
        // serve() occupies its thread until stop() is called, so the tests can talk to the server
        // from this one.
        serving = std::thread([this] { server->serve(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        // A server that does not answer then gives a failed result after ten seconds instead of
        // blocking the test run.
        client->set_read_timeout(10, 0);
        // Stored after the server has started: the secret is looked up for requests, not fixed
        // when the server is bound.
        store_secret(kSecret);
    }
    void TearDown() override {
        // stop() has to come before join(), since serve() would otherwise go on and the join would
        // not return.
        server->stop();
        serving.join();
        // Runs after each test of this fixture, once the server thread has ended, so that damage
        // done to the database by requests shows up in the test that caused it.
        auto check = store::query_single_value<std::string>(app->raw_db(), "PRAGMA integrity_check");
        EXPECT_EQ(check.value_or("<failed>"), "ok");
    }
    void store_secret(const std::string& secret) {
        ASSERT_TRUE(app->secrets().set_secret("extension_secret", secret));
    }
    httplib::Headers with_secret(const std::string& secret = kSecret) { return {{"x-brimel-secret", secret}}; }
    // Writes the row directly, past POST /clip. The content is therefore not examined, and
    // is_secret is exactly what the caller asks for, as in the "needle hidden" clip.
    void add_clip(const std::string& id, const std::string& content, int64_t created_at, bool secret = false) {
        ASSERT_TRUE(
            store::execute(app->raw_db(),
                           "INSERT INTO clips (id, content, content_type, tags, is_starred, is_secret, created_at) "
                           "VALUES (?1, ?2, 'text', '[]', 0, ?3, ?4)",
                           {id, content, int64_t{secret ? 1 : 0}, created_at}));
    }
    // A failed query gives -1, so it cannot pass for the empty table that the refusal tests
    // expect.
    int64_t clip_count() { return store::query_single_value<int64_t>(app->raw_db(), "SELECT COUNT(*) FROM clips").value_or(-1); }
    httplib::Result post_clip(const std::string& body, const std::string& secret = kSecret,
                              const char* type = "application/json") {
        return client->Post("/clip", with_secret(secret), body, type);
    }

    // Declared before the server, which was bound to it, and so destroyed after it.
    std::unique_ptr<test::FakeApp> app = test::FakeApp::create();
    std::unique_ptr<LoopbackServer> server;
    std::thread serving;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(LoopbackServerTest, TheSecretIsCheckedOnEveryRequest) {
    const std::string right = kSecret;
    // Near misses around the right value: nothing, one byte changed, one byte added at the end. A
    // comparison that stopped early or looked at a common prefix would let one of them through.
    const struct {
        std::optional<std::string> header;
        int status;
    } cases[] = {
        {std::nullopt, 401},
        {"", 401},
        {right.substr(0, right.size() - 1) + "0", 401},  // the last byte differs
        {right + "0", 401},                                // one byte longer
        {right + "\x80", 401},                             // not printable: counts as empty
        {right, 200},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        // Sent in capitals, because header names are matched without regard to case.
        if (c.header) headers.emplace("X-BRIMEL-SECRET", *c.header);
        auto res = client->Get("/stats", headers);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << c.header.value_or("<none>");
        if (c.status == 401) {
            EXPECT_EQ(res->body, R"({"success":false,"error":"Unauthorized"})");
            EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        }
    }
    // A new secret applies from the next request on; with none stored nothing passes.
    store_secret("rotated\tsecret");
    // The former secret is refused at once. The new one has a tab inside, which belongs to the
    // value and is accepted, unlike the byte 0x80 above.
    EXPECT_EQ(client->Get("/stats", with_secret())->status, 401);
    EXPECT_EQ(client->Get("/stats", with_secret("rotated\tsecret"))->status, 200);
    store_secret("");
    // An empty header against an empty stored secret must not count as a match.
    EXPECT_EQ(client->Get("/stats", with_secret(""))->status, 401);
}

TEST_F(LoopbackServerTest, PathsAndMethodsOutsideTheTable) {
    // An unknown path is a 404 whatever the method; a known path with the wrong method is a 405
    // that lists the right ones in Allow. Paths are matched exactly, so /stats/ is not /stats.
    const struct {
        const char* method;
        const char* path;
        int status;
        const char* allow;
    } cases[] = {
        {"GET", "/clips", 404, nullptr},       {"GET", "/nowhere", 404, nullptr},
        {"GET", "/clip", 405, "POST"},         {"DELETE", "/clip", 405, "POST"},
        {"OPTIONS", "/stats", 405, "GET,HEAD"}, {"POST", "/recent", 405, "GET,HEAD"},
        {"PUT", "/clips/x", 405, "GET,HEAD"},  {"GET", "/clips/x/paste", 405, "POST"},
        {"GET", "/stats/", 404, nullptr},
    };
    for (const auto& c : cases) {
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        req.headers = with_secret();
        auto res = client->send(req);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(res->body, "") << c.method << " " << c.path;
        if (c.allow) EXPECT_EQ(res->get_header_value("Allow"), c.allow) << c.method << " " << c.path;
    }
    // HEAD gives the status and headers of the GET without its body.
    auto head = client->Head("/stats", with_secret());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(head->get_header_value("Content-Type"), "application/json");
}

TEST_F(LoopbackServerTest, PostClipStoresTheClipAnswers201AndTellsThePage) {
    // Sends both a source_url and a github_meta, to see that the latter is the one stored, with
    // its keys sorted: "repo" comes before "stars" although it was sent after it.
    auto res = post_clip(R"({"content":"https://example.org/page","source_url":"https://example.org/","domain":"x",)"
                         R"("github_meta":{"stars":5,"repo":"a/b"}})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 201);
    EXPECT_EQ(res->body, "");
    EXPECT_FALSE(res->has_header("Content-Type"));
    // The page's event is awaited, as it need not have arrived when the answer has.
    ASSERT_TRUE(app->wait_for_events("clip-added", 1));
    const auto event = SortedJson::parse(app->events_named("clip-added")[0].payload);
    EXPECT_EQ(event["source_url"], "github::{\"repo\":\"a/b\",\"stars\":5}");
    EXPECT_EQ(event["content_type"], "url");
    EXPECT_EQ(event["source_app"], "browser");
    EXPECT_EQ(event["tags"], SortedJson::array());
    EXPECT_EQ(event.size(), 12u);
    const std::string id = event["id"];
    EXPECT_EQ(id.size(), 36u);
    // Looks the row up by the id from the event, which ties the two together: the page must be
    // told of the clip that was stored, with the same address.
    auto stored =
        store::query_single_value<std::string>(app->raw_db(), "SELECT source_url FROM clips WHERE id = ?1", {id});
    EXPECT_EQ(stored.value_or(""), event["source_url"].get<std::string>());

    // The array form, and a null github_meta keeping the body's address.
    ASSERT_EQ(post_clip(R"(["plain text",null,null,null])")->status, 201);
    ASSERT_EQ(post_clip(R"({"content":"x","source_url":"https://e.org/","github_meta":null})")->status, 201);
    ASSERT_TRUE(app->wait_for_events("clip-added", 3));
    // The posts were sent one after another, so index 2 is the third clip.
    EXPECT_EQ(SortedJson::parse(app->events_named("clip-added")[2].payload)["source_url"], "https://e.org/");
}

TEST_F(LoopbackServerTest, APostedSecretIsStoredAsACopiedOneAndNeverHandedOutAgain) {
    // Set before anything is posted, because the lifetime is worked out when the clip is stored.
    ASSERT_TRUE(store::execute(app->raw_db(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('secret_ttl_minutes', '45')"));
    // The text is 47 characters long, 11 before the run of letters. The preview checked below is
    // its first 20, thus "token: ghp_" and nine of the 36 letters.
    const std::string token = "token: ghp_" + std::string(36, 'a');
    ASSERT_EQ(post_clip(SortedJson{{"content", token}}.dump())->status, 201);
    ASSERT_EQ(post_clip(R"({"content":"a token of thanks"})")->status, 201);
    ASSERT_TRUE(app->wait_for_events("clip-added", 2));

    const auto added = SortedJson::parse(app->events_named("clip-added")[0].payload);
    const std::string id = added.at("id");
    EXPECT_EQ(added.at("content"), token);
    EXPECT_EQ(added.at("is_secret"), true);
    EXPECT_EQ(added.at("content_type"), "secret");
    // 45 minutes are 2,700,000 ms. The expiry is compared with the event's own created_at, which
    // keeps the clock out of the test.
    EXPECT_EQ(added.at("expires_at"), added.at("created_at").get<int64_t>() + 45 * 60'000);
    // Reads the flag and the lifetime from the table as well, since the event alone does not show
    // what was saved.
    auto row = store::query_list<std::vector<int64_t>>(
        app->raw_db(), "SELECT is_secret, expires_at - created_at FROM clips WHERE id = ?1", {id},
        [](const store::Statement& r) -> Result<std::vector<int64_t>> { return std::vector{TRY(r.int64(0)), TRY(r.int64(1))}; });
    ASSERT_TRUE(row && row->size() == 1);
    EXPECT_EQ(row->front(), (std::vector<int64_t>{1, 45 * 60'000}));
    const auto detected = app->events_named("secret-detected");
    // Two clips were posted, but the ordinary one must not raise this event.
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(SortedJson::parse(detected[0].payload), (SortedJson{{"id", id}, {"preview", token.substr(0, 20)}}));

    // Only the ordinary text is listed or found; the secret is not handed out by id either.
    const auto contents = [&](const std::string& path) {
        auto res = client->Get(path, with_secret());
        std::vector<std::string> out;
        if (res && res->status == 200)
            for (const auto& hit : SortedJson::parse(res->body)) out.push_back(hit.at("content"));
        return out;
    };
    const std::vector<std::string> thanks = {"a token of thanks"};
    EXPECT_EQ(contents("/recent"), thanks);
    // Both clips contain the word "token", so the secret is missing from the hits because it is
    // held back and not because it does not match.
    EXPECT_EQ(contents("/search?q=token"), thanks);
    EXPECT_EQ(client->Get("/clips/" + id, with_secret())->status, 404);
}

TEST_F(LoopbackServerTest, PostClipRefusalsComeBeforeTheSecretCheckAndStoreNothing) {
    // The content type is judged first, then the JSON, then its shape, and the secret last. The
    // truncated body sent with an empty secret shows the order, as it answers 400 and not 401; the
    // two well-formed bodies with a wrong secret get as far as the 401.
    const struct {
        std::string body;
        const char* type;
        std::string secret;
        int status;
        std::string text_prefix;
    } cases[] = {
        {R"({"content":"x"})", "text/plain", kSecret, 415, "Expected request with `Content-Type: application/json`"},
        {R"({"content":"x")", "application/json", "", 400, "Failed to parse the request body as JSON: "},
        {"\xC3\x28", "application/json", kSecret, 400, "Failed to parse the request body as JSON: "},
        {R"({"content":"x","content":"y"})", "application/json", kSecret, 422,
         "Failed to deserialize the JSON body into the target type: "},
        {R"(["only"])", "application/json", kSecret, 422, "Failed to deserialize the JSON body into the target type: "},
        {R"("text")", "application/json", kSecret, 422, "Failed to deserialize the JSON body into the target type: "},
        {R"({"content":"x"})", "application/json", "wrong", 401, R"({"success":false,"error":"Unauthorized"})"},
        {R"({"content":"x"})", "application/vnd.api+json; charset=utf-8", "wrong", 401, "{\"success\":false"},
    };
    for (const auto& c : cases) {
        auto res = post_clip(c.body, c.secret, c.type);
        ASSERT_TRUE(res) << c.text_prefix;
        EXPECT_EQ(res->status, c.status) << c.body.substr(0, 40);
        // rfind with start 0 tests for a prefix: it gives 0 if the body begins with the text and
        // npos otherwise.
        EXPECT_EQ(res->body.rfind(c.text_prefix, 0), 0u) << res->body;
    }
    EXPECT_EQ(clip_count(), 0);
    EXPECT_TRUE(app->events_named("clip-added").empty());
}

// Refused while it is being read, announced or chunked; the rest of it is never read.
TEST_F(LoopbackServerTest, ABodyOverTheCapIs413AndTheConnectionCloses) {
    const std::string head = "POST /clip HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "x-brimel-secret: " + std::string(kSecret) + "\r\n";
    // 3 MiB of letters and 14 bytes of JSON around them, 3,145,742 bytes in all, which the
    // Content-Length below announces truthfully.
    const std::string three_mb = "{\"content\":\"" + std::string(3 * 1024 * 1024, 'x') + "\"}";
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string chunk(64 * 1024, 'a');
    char size[16];
    // Chunk sizes are written in hexadecimal: 65,536 bytes give the line "10000".
    std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
    for (int i = 0; i < 40; ++i) chunked += size + chunk + "\r\n";  // 2.5 MiB
    chunked += "0\r\n\r\n";
    for (const std::string& request :
         {head + "Content-Length: " + std::to_string(three_mb.size()) + "\r\n\r\n" + three_mb, chunked}) {
        // Asked over a raw socket because the answer comes while the body is still being sent, and
        // raw_exchange goes on to read it after a failed send.
        const std::string answer = raw_exchange(server->port(), request).answer;
        EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);
        EXPECT_NE(answer.find("Failed to buffer the request body: length limit exceeded"), std::string::npos);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer.substr(0, 300);
    }
    EXPECT_EQ(clip_count(), 0);
}

// A request hidden in a refused body is never read as one: the connection closes after the 413.
TEST_F(LoopbackServerTest, NothingInARefusedBodyIsServed) {
    const std::string json = "Content-Type: application/json\r\nx-brimel-secret: " + std::string(kSecret) + "\r\n";
    const std::string hidden_clip = R"({"content":"smuggled"})";
    // The body starts with two complete requests carrying the right secret. Had the server gone on
    // reading after its refusal, they would have answered 201 and 200 and stored a clip.
    std::string body = "POST /clip HTTP/1.1\r\nHost: x\r\n" + json + "Content-Length: " +
                       std::to_string(hidden_clip.size()) + "\r\n\r\n" + hidden_clip +
                       "GET /stats HTTP/1.1\r\nHost: x\r\nx-brimel-secret: " + kSecret + "\r\n\r\n";
    // Filled up with blanks to exactly the announced 3,000,000 bytes, so that the length is true
    // and the size is the one reason for the refusal.
    body.resize(3'000'000, ' ');
    const Exchange exchange = raw_exchange(
        server->port(), "POST /clip HTTP/1.1\r\nHost: x\r\n" + json + "Content-Length: 3000000\r\n\r\n" + body);
    EXPECT_EQ(status_of(exchange.answer), 413);
    EXPECT_EQ(answers_in(exchange.answer), 1u) << exchange.answer;
    EXPECT_TRUE(exchange.closed);
    EXPECT_EQ(clip_count(), 0);
}

// A body shorter than announced: the client's half-close ends it, answered at once and closed.
TEST_F(LoopbackServerTest, ABodyCutShortByAHalfCloseIs400) {
    const std::string json = R"({"content":"cut)";
    // Both framings promise 100 bytes, the chunk size 64 being hexadecimal, and deliver 15. The
    // half-close tells the server that the rest will not come.
    for (const std::string& framing : {std::string("Content-Length: 100\r\n\r\n") + json,
                                       std::string("Transfer-Encoding: chunked\r\n\r\n64\r\n") + json}) {
        const Exchange exchange = raw_exchange(server->port(),
                                               "POST /clip HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                               "x-brimel-secret: " + std::string(kSecret) + "\r\n" + framing,
                                               true);
        EXPECT_EQ(status_of(exchange.answer), 400) << framing;
        EXPECT_NE(exchange.answer.find("Failed to buffer the request body: the body ended before it was complete"),
                  std::string::npos)
            << exchange.answer;
        EXPECT_NE(exchange.answer.find("Connection: close"), std::string::npos) << exchange.answer;
        EXPECT_TRUE(exchange.closed);
    }
    // So are requests cut off in their headers, or that are not HTTP.
    for (const std::string& request : {std::string("GET /stats HTTP/1.1\r\nHost: x\r\nx-brim"), std::string("\x16\x03\x01\r\n\r\n")}) {
        // Half-closed as well: the first request stops in the middle of a header name, and without
        // an end of input the server would have to wait for more.
        const Exchange exchange = raw_exchange(server->port(), request, true);
        EXPECT_EQ(status_of(exchange.answer), 400) << request;
        EXPECT_TRUE(exchange.closed) << request;
    }
    EXPECT_EQ(clip_count(), 0);
}

TEST_F(LoopbackServerTest, RequestsFollowOneAnotherOnAKeptConnection) {
    // Left without the blank line that ends the headers, so that each use can end them at once or
    // add a Connection header first.
    const std::string stats = "GET /stats HTTP/1.1\r\nHost: x\r\nx-brimel-secret: " + std::string(kSecret) + "\r\n";
    const std::string clip = R"({"content":"kept"})";
    const Exchange exchange = raw_exchange(
        server->port(), stats + "\r\n" + "POST /clip HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "x-brimel-secret: " + kSecret + "\r\nContent-Length: " + std::to_string(clip.size()) +
                        "\r\n\r\n" + clip + stats + "Connection: close\r\n\r\n");
    // The three requests arrive in one stream, and the POST body ends where its Content-Length
    // says. A byte too many or too few would spoil the request after it.
    EXPECT_EQ(answers_in(exchange.answer), 3u) << exchange.answer;
    EXPECT_NE(exchange.answer.find("HTTP/1.1 201"), std::string::npos) << exchange.answer;
    EXPECT_TRUE(exchange.closed);
    EXPECT_EQ(clip_count(), 1);

    // An HTTP/1.0 client that asks to keep its connection is told it is kept.
    const std::string old_stats = "GET /stats HTTP/1.0\r\nx-brimel-secret: " + std::string(kSecret) + "\r\n";
    // Under HTTP/1.0 a connection closes unless the client asks otherwise. The first request asks
    // to keep it, the second does not, so there are two answers and then the close.
    const Exchange old = raw_exchange(server->port(), old_stats + "Connection: keep-alive\r\n\r\n" + old_stats + "\r\n");
    EXPECT_EQ(answers_in(old.answer), 2u) << old.answer;
    EXPECT_NE(old.answer.find("Connection: keep-alive"), std::string::npos) << old.answer;
    EXPECT_TRUE(old.closed);
}

// A refused request ends its connection, so that a client without the secret cannot keep one:
// what follows it on the connection is never served.
TEST_F(LoopbackServerTest, ARefusedSecretClosesTheConnection) {
    const std::string clip = R"({"content":"x"})";
    // Covers a missing secret, a wrong one that asks to keep the connection, and a POST whose body
    // is complete and valid. Each is followed by a request that would have been answered 200.
    const std::string refused[] = {
        "GET /stats HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /recent HTTP/1.1\r\nHost: x\r\nx-brimel-secret: wrong\r\nConnection: keep-alive\r\n\r\n",
        "POST /clip HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(clip.size()) + "\r\n\r\n" + clip,
    };
    for (const std::string& request : refused) {
        const Exchange exchange = raw_exchange(server->port(), request + stats_request(kSecret));
        EXPECT_EQ(status_of(exchange.answer), 401) << request;
        EXPECT_EQ(answers_in(exchange.answer), 1u) << exchange.answer;
        EXPECT_NE(exchange.answer.find("Connection: close"), std::string::npos) << exchange.answer;
        EXPECT_TRUE(exchange.closed) << request;
    }
    EXPECT_EQ(clip_count(), 0);
}

TEST_F(LoopbackServerTest, AConnectionCarriesABoundedNumberOfRequests) {
    std::string requests;
    // The `<=` sends one request more than a connection may carry; the extra one must stay
    // unanswered.
    for (int i = 0; i <= kRequestsPerConnection; ++i) requests += stats_request(kSecret);
    const Exchange exchange = raw_exchange(server->port(), requests);
    EXPECT_EQ(answers_in(exchange.answer), static_cast<size_t>(kRequestsPerConnection));
    EXPECT_TRUE(exchange.closed);
    // Only the last answer says so.
    const size_t close_at = exchange.answer.find("Connection: close");
    ASSERT_NE(close_at, std::string::npos);
    // No further status line comes after the first "Connection: close", so that header belongs to
    // the last answer.
    EXPECT_EQ(exchange.answer.find("HTTP/1.1 ", close_at), std::string::npos);
}

// Every slot is taken by connections that each send a request a second and connect again when
// dropped, with the secret or without it. A client with the secret still gets its answer; had the
// holders their slots for good, it would wait in the listen backlog until they left.
TEST_F(LoopbackServerTest, AClientWithTheSecretIsServedWhileEverySlotIsHeld) {
    for (const std::string& secret : {std::string(kSecret), std::string("wrong")}) {
        // Six more connections than there are slots, so some are waiting at each moment. The
        // holders leave at the end of each round, and the second round starts with free slots.
        Holders holders(server->port(), kConnectionSlots + 6, stats_request(secret), std::chrono::seconds(1));
        // Counts places that have been answered at least once. Once there are as many as slots,
        // the server is known to be fully occupied before the client comes.
        ASSERT_TRUE(test::eventually([&] { return holders.answered() >= kConnectionSlots; }, std::chrono::seconds(30)))
            << secret << ": " << holders.answered();
        // Allows ten seconds of silence instead of one, because the client may have to wait for a
        // slot to be given up.
        const Exchange exchange = raw_exchange(server->port(), stats_request(kSecret), false, 10);
        EXPECT_EQ(status_of(exchange.answer), 200) << secret << ": " << exchange.answer;
    }
}

TEST_F(LoopbackServerTest, SearchLimits) {
    for (int i = 0; i < 60; ++i) add_clip("c" + std::to_string(i), "needle number " + std::to_string(i), 1000 + i);
    // Matches the search and is the newest, so it would appear in the results if secrets were not
    // left out; the unlimited search would then find 61.
    add_clip("secret", "needle hidden", 5000, true);
    // A limit that is not an integer counts as missing and gives 10, and a large one is cut to 50.
    // A negative one lifts the cap, so all 60 come back. %2B7 is "+7" and reads as 7, a repeated q
    // takes its last value, and a query of punctuation alone finds nothing without being an error.
    const struct {
        const char* query;
        size_t count;
    } cases[] = {
        {"", 0},
        {"?q=needle", 10},
        {"?q=needle&limit=abc", 10},
        {"?q=needle&limit=5.0", 10},
        {"?q=needle&limit=", 10},
        {"?q=needle&limit=100", 50},
        {"?q=needle&limit=%2B7", 7},
        {"?q=needle&limit=0", 0},
        {"?q=needle&limit=-1", 60},
        {"?q=nothing&q=needle&limit=3", 3},
        {"?q=%22%28%29", 0},
    };
    for (const auto& c : cases) {
        auto res = client->Get(std::string("/search") + c.query, with_secret());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << c.query << ": " << res->body;
        EXPECT_EQ(SortedJson::parse(res->body).size(), c.count) << c.query;
    }
    // %zz is not a valid escape, and that is refused, whereas an odd limit is tolerated.
    auto bad = client->Get("/search?q=%zz", with_secret());
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(bad->body.rfind("Failed to deserialize query string: ", 0), 0u) << bad->body;
}

TEST_F(LoopbackServerTest, OneClipItsPasteAndTheRefusals) {
    add_clip("a/b", "shown text", 10);
    add_clip("hidden", "a password", 11, true);
    // The slash in the id is sent as %2F, so the path is split first and decoded afterwards;
    // otherwise "a/b" would become two segments and match no route.
    auto one = client->Get("/clips/a%2Fb", with_secret());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, 200);
    // Compared as text, so the order of the keys counts too. `tags` is handed out as the stored
    // string "[]", not as an array.
    EXPECT_EQ(one->body, R"({"content":"shown text","content_type":"text","created_at":10,"id":"a/b","is_starred":false,)"
                         R"("project_id":null,"summary":null,"tags":"[]"})");
    // A secret clip answers exactly as an id that does not exist, for reading and for pasting.
    for (const char* path : {"/clips/hidden", "/clips/nope", "/clips/hidden/paste"}) {
        httplib::Request req;
        req.method = std::string(path).ends_with("/paste") ? "POST" : "GET";
        req.path = path;
        req.headers = with_secret();
        auto res = client->send(req);
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body, R"({"success":false,"error":"clip not found"})") << path;
    }
    // The refused paste must not have reached the clipboard before it was turned down.
    EXPECT_EQ(app->fake_clipboard().text(), std::nullopt);
    // The escapes themselves are well formed, but the bytes they stand for, C3 28, are not UTF-8.
    auto invalid = client->Get("/clips/%C3%28", with_secret());
    EXPECT_EQ(invalid->status, 400);
    EXPECT_EQ(invalid->body.rfind("Invalid URL: ", 0), 0u) << invalid->body;

    auto pasted = client->Post("/clips/a%2Fb/paste", with_secret(), "", "text/plain");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->status, 200);
    EXPECT_EQ(pasted->body, R"({"content":"shown text","status":"ok"})");
    // A paste has two effects, the text on the clipboard and keystrokes to insert it, and both are
    // checked.
    EXPECT_EQ(app->fake_clipboard().text(), "shown text");
    EXPECT_FALSE(app->fake_keyboard().keystrokes().empty());
}

TEST_F(LoopbackServerTest, ASecondServerOnTheSamePortFailsWithTheSocketsText) {
    // The first server is still listening, so binding fails, and the error is the system's own
    // text with nothing added.
    auto second = LoopbackServer::bind(*app, server->port());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Address already in use");
}

TEST_F(LoopbackServerTest, RandomAndTruncatedBodiesAllGetAnAnswer) {
    // The fixed seed makes each run send the same bodies, so a failure can be repeated by its
    // index.
    std::mt19937 random(12345);
    const std::string valid = R"({"content":"x","source_url":"https://e.org/","github_meta":{"a":[1,2,{"b":null}]}})";
    for (int i = 0; i < 1000; ++i) {
        std::string body;
        if (i % 2 == 0) {
            // The length is at most one less than the whole, so this half of the bodies is cut
            // short each time, sometimes to nothing.
            body = valid.substr(0, random() % valid.size());
        } else {
            body.resize(random() % 200);
            for (char& ch : body) ch = static_cast<char>(random() % 256);
        }
        auto res = post_clip(body);
        ASSERT_TRUE(res) << i;
        // Which of the three it is does not matter. A dropped connection or a 500 would be the
        // failure.
        EXPECT_TRUE(res->status == 201 || res->status == 400 || res->status == 422) << i << ": " << res->status;
    }
    // Deep nesting is refused by the reader, not by the stack.
    auto deep = post_clip(R"({"content":"x","github_meta":)" + std::string(100000, '['));
    EXPECT_EQ(deep->status, 400);
}

// A client that sends its headers a byte at a time, for as long as the others are asked: were
// it holding the server up, their requests would never be answered.
TEST_F(LoopbackServerTest, ASlowClientDoesNotHoldTheOthersUp) {
    // Tells the slow client when to stop, so that it is sending for the whole time the others are
    // asked.
    std::atomic<bool> others_done = false;
    std::atomic<int> slow_bytes = 0;
    std::thread slow([&] {
        const std::string head = "POST /clip HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nX-Slow: ";
        const int fd = connect_to(server->port());
        if (fd >= 0) {
            for (size_t i = 0; !others_done; ++i) {
                // After the fixed part it goes on with the letter a, which lengthens the X-Slow
                // value. The blank line that ends the headers does not come, so the request stays
                // unfinished.
                const char ch = i < head.size() ? head[i] : 'a';
                if (::send(fd, &ch, 1, MSG_NOSIGNAL) != 1) break;
                ++slow_bytes;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ::close(fd);
    });
    while (slow_bytes < 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Statuses are gathered and compared after the join. A failed assertion in between would leave
    // the test with the thread still running, and destroying it then ends the process.
    std::vector<int> statuses;
    for (int i = 0; i < 20; ++i) {
        auto res = client->Get("/stats", with_secret());
        statuses.push_back(res ? res->status : -1);
    }
    others_done = true;
    slow.join();
    EXPECT_EQ(statuses, std::vector<int>(20, 200));
}

// Connections held open by sending an unfinished request a byte at a time, in its headers or in
// its body, more of them than a server with a thread per connection has threads.
TEST_F(LoopbackServerTest, FortyHeldConnectionsLeaveTheOthersServed) {
    const std::string head = "POST /clip HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    // Even places stay inside their headers, odd ones inside a body of 1000 bytes, which takes
    // some ten seconds to fill at a byte every 10 ms.
    const std::string scripts[] = {head + "X-Slow: ", head + "Content-Length: 1000\r\n\r\n"};
    std::vector<int> held;
    for (int i = 0; i < 40; ++i) held.push_back(connect_to(server->port()));
    std::atomic<bool> others_done = false;
    std::thread dribble([&] {
        for (size_t sent = 0; !others_done; ++sent) {
            for (size_t i = 0; i < held.size(); ++i) {
                const std::string& script = scripts[i % 2];
                const char ch = sent < script.size() ? script[sent] : 'a';
                (void)::send(held[i], &ch, 1, MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Lets each connection send its first bytes, about twenty at most, so that the server is
    // holding all of them when the others ask.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    httplib::Client other("127.0.0.1", server->port());
    other.set_read_timeout(3, 0);  // far past a prompt answer; a held-up server never answers
    std::vector<int> statuses;
    for (int i = 0; i < 20; ++i) {
        auto res = other.Get("/stats", with_secret());
        statuses.push_back(res ? res->status : -1);
    }
    others_done = true;
    dribble.join();
    // Closed after the join, because the thread writes to these descriptors until it ends.
    for (int fd : held) ::close(fd);
    // Connections that failed are counted here and not where they are opened, once the thread is
    // joined. With fewer than forty held, the statuses would prove less than the test claims.
    EXPECT_EQ(std::count(held.begin(), held.end(), -1), 0);
    EXPECT_EQ(statuses, std::vector<int>(20, 200));
}

}  // namespace
}  // namespace brimel::http
