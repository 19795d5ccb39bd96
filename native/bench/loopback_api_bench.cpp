// The loopback API under load: GET /recent with 500 clips in the history, and POST /clip, over
// 1 and 16 keep-alive connections to a server on a free port of 127.0.0.1. Reports requests a
// second and the p50/p99 latency of each, and for POST /clip the disk syncs and page writes a
// request cost. Every answer is checked: GET /recent must list the ten newest clips, and every
// posted clip must be in the history after. Then the crowd: GET /stats on a new connection each time
// while 500 slow clients hold theirs open (p50/p95/p99/max), and 1,000 connections opened at once
// (how many were answered within 30 s). Arguments: seconds per run (default 3).
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_disk_writes.hpp"
#include "bench_loopback.hpp"
#include "store/sqlite.hpp"
#include "util/json.hpp"

namespace brimel {
namespace {

using namespace bench;

struct Figures {
    size_t requests = 0;
    double per_second = 0;
    double p50_ms = 0;
    double p99_ms = 0;
};

// A request's outcome: the status it was answered, or the client's error, or what was wrong with
// an answer of the right status.
struct Sent {
    int status = 0;
    std::string error;
};

Sent outcome(const httplib::Result& res) {
    if (!res) return {0, httplib::to_string(res.error())};
    return {res->status, {}};
}

// Times `send` on each connection; the first answer other than `expected`, or one that `send`
// found wrong, ends the bench, since its time would be a refusal's.
template <class Send>
Figures load(int port, int connections, double seconds, int expected, Send send) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::mutex failed_mutex;
    std::optional<Sent> failed;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers = {{"x-brimel-secret", kLoopbackSecret}};
            auto& mine = latencies[static_cast<size_t>(c)];
            while (Clock::now() < until) {
                const auto start = Clock::now();
                const Sent sent = send(client, headers);
                if (sent.status != expected || !sent.error.empty()) {
                    const std::lock_guard lock(failed_mutex);
                    if (!failed) failed = sent;
                    return;
                }
                mine.push_back(ms_since(start));
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed)
        die("expected " + std::to_string(expected) + ", got " + std::to_string(failed->status) +
            (failed->error.empty() ? "" : ": " + failed->error));
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (all.empty()) die("no request was answered");
    return {all.size(), static_cast<double>(all.size()) / seconds, all[all.size() / 2], all[all.size() * 99 / 100]};
}

void report(const char* what, int connections, const Figures& f) {
    std::printf("%-12s %2d connection%s: %8.0f requests/s, p50 %.3f ms, p99 %.3f ms\n", what, connections,
                connections == 1 ? " " : "s", f.per_second, f.p50_ms, f.p99_ms);
}

// Clients that send an unfinished request a byte every 100 ms, half of them in the headers and
// half in a body shorter than announced; a client the server drops connects again.
class SlowClients {
public:
    SlowClients(int port, int count) : port_(port), fds_(static_cast<size_t>(count), -1), sent_(fds_.size(), 0) {
        thread_ = std::thread([this] { run(); });
    }
    ~SlowClients() {
        done_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    size_t reconnects() const { return reconnects_; }

private:
    void run() {
        const std::string in_head = "POST /clip HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nX-Slow: ";
        const std::string in_body = in_head.substr(0, in_head.size() - 8) + "Content-Length: 100000\r\n\r\n";
        while (!done_) {
            for (size_t i = 0; i < fds_.size(); ++i) {
                int& fd = fds_[i];
                char scratch[256];
                if (fd >= 0 && ::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT) == 0) {
                    ::close(fd);
                    fd = -1;
                    ++reconnects_;
                }
                if (fd < 0) {
                    fd = start_connect(port_);
                    sent_[i] = 0;
                    continue;
                }
                const std::string& script = i % 2 ? in_body : in_head;
                const char ch = sent_[i] < script.size() ? script[sent_[i]] : 'a';
                const ssize_t n = ::send(fd, &ch, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n == 1) ++sent_[i];
                else if (errno != EAGAIN && errno != ENOTCONN) {
                    ::close(fd);
                    fd = -1;
                    ++reconnects_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int port_;
    std::vector<int> fds_;
    std::vector<size_t> sent_;
    std::atomic<bool> done_ = false;
    std::atomic<size_t> reconnects_ = 0;
    std::thread thread_;
};

void crowd(int port, double seconds) {
    raise_file_limit();
    {
        SlowClients slow(port, 500);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        constexpr std::chrono::seconds wait(60);
        std::vector<double> times;
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until || times.size() < 20) {
            const auto start = Clock::now();
            times.push_back(answer_times({start_connect(port)}, start, wait)[0]);
            if (times.back() < 0 && Clock::now() > until) break;
        }
        report_times("GET /stats beside 500 slow clients", times, wait);
        std::printf("  (the slow clients were dropped and connected again %zu times)\n", slow.reconnects());
    }
    constexpr std::chrono::seconds wait(30);
    std::vector<int> fds;
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) fds.push_back(start_connect(port));
    report_times("GET /stats on 1000 connections opened at once", answer_times(std::move(fds), start, wait), wait);
}

constexpr int kClips = 500;
constexpr int64_t kFirstCreatedAt = 1'700'000'000'000;

int64_t clip_count(LoopbackBench& bench) {
    auto db = bench.app().db().lock();
    if (!db) die("database lock");
    auto count = store::query_single_value<int64_t>((*db)->get(), "SELECT COUNT(*) FROM clips");
    if (!count) die("count: " + count.error());
    return *count;
}

// The history in one transaction, written back into the file: the loads start from a settled one.
void fill(LoopbackBench& bench) {
    auto db = bench.app().db().lock();
    if (!db) die("database lock");
    sqlite3* raw = (*db)->get();
    auto ok = [](const Status& st, const char* what) {
        if (!st) die(std::string(what) + ": " + st.error());
    };
    ok(store::exec_batch(raw, "BEGIN"), "begin");
    for (int i = 0; i < kClips; ++i)
        ok(store::execute(raw,
                          "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at) "
                          "VALUES (?1, ?2, 'text', '[]', 0, ?3)",
                          {"bench-" + std::to_string(i), "Clip " + std::to_string(i) + " of the benchmark, some text",
                           kFirstCreatedAt + i}),
           "insert");
    ok(store::exec_batch(raw, "INSERT OR REPLACE INTO settings (key, value) VALUES ('history_limit', '100000000')"),
       "history_limit");
    ok(store::exec_batch(raw, "COMMIT"), "commit");
    ok(store::exec_batch(raw, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
}

// The answer GET /recent must give: the ten newest clips, newest first. Every answer is compared
// with the first, which is checked whole.
std::string checked_recent(const std::string& body) {
    const auto list = SortedJson::parse(body, nullptr, false);
    if (!list.is_array() || list.size() != 10) die("GET /recent answered " + body.substr(0, 200));
    for (size_t i = 0; i < 10; ++i)
        if (!list[i].is_object() || list[i].value("id", "") != "bench-" + std::to_string(kClips - 1 - i))
            die("GET /recent listed " + list[i].dump() + " in place " + std::to_string(i));
    return body;
}

int run(double seconds) {
    DiskWriteCounter::install();
    LoopbackBench bench("loopback-bench");
    fill(bench);
    const int port = bench.port();

    std::string recent;
    {
        httplib::Client client("127.0.0.1", port);
        auto res = client.Get("/recent", {{"x-brimel-secret", kLoopbackSecret}});
        if (!res || res->status != 200) die("GET /recent was not answered 200");
        recent = checked_recent(res->body);
    }
    auto get_recent = [&recent](httplib::Client& client, const httplib::Headers& headers) {
        auto res = client.Get("/recent", headers);
        Sent sent = outcome(res);
        if (res && res->status == 200 && res->body != recent) sent.error = "another list: " + res->body.substr(0, 200);
        return sent;
    };
    auto posted = std::make_shared<std::atomic<int>>(0);
    auto post_clip = [posted](httplib::Client& client, const httplib::Headers& headers) {
        const std::string body = R"({"content":"posted clip )" + std::to_string((*posted)++) + R"("})";
        return outcome(client.Post("/clip", headers, body, "application/json"));
    };
    for (int connections : {1, 16}) report("GET /recent", connections, load(port, connections, seconds, 200, get_recent));
    for (int connections : {1, 16}) {
        const int64_t before = clip_count(bench);
        const DiskWrites start = DiskWriteCounter::now();
        const Figures f = load(port, connections, seconds, 201, post_clip);
        const DiskWrites end = DiskWriteCounter::now();
        report("POST /clip", connections, f);
        if (clip_count(bench) != before + static_cast<int64_t>(f.requests))
            die("the history does not hold every posted clip");
        std::printf("  per request: %.2f disk syncs, %.1f page writes\n",
                    static_cast<double>(end.syncs - start.syncs) / f.requests,
                    static_cast<double>(end.page_writes - start.page_writes) / f.requests);
    }
    crowd(port, seconds);
    return 0;
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    return brimel::run(seconds > 0 ? seconds : 3.0);
}
