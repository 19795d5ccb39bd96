// The loopback API under load: GET /recent with 500 clips in the history, and POST /clip, over
// 1 and 16 keep-alive connections to a server on a free port of 127.0.0.1. Reports requests a
// second and the p50/p99 latency of each. Then the crowd: GET /stats on a new connection each time
// while 500 slow clients hold theirs open (p50/p99/max), and 1,000 connections opened at once
// (how many were answered within 30 s). Arguments: seconds per run (default 3).
#include <fcntl.h>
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
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_data_folder.hpp"
#include "core/app.hpp"
#include "http/loopback_server.hpp"
#include "store/sqlite.hpp"

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;
using bench::die;

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

struct Figures {
    double per_second = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    size_t failures = 0;
};

template <class Send>
Figures load(int port, int connections, double seconds, Send send) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::atomic<size_t> failures = 0;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers = {{"x-brimel-secret", kSecret}};
            auto& mine = latencies[static_cast<size_t>(c)];
            while (Clock::now() < until) {
                const auto start = Clock::now();
                if (!send(client, headers)) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (all.empty()) die("no request was answered");
    return {static_cast<double>(all.size()) / seconds, all[all.size() / 2], all[all.size() * 99 / 100], failures};
}

void report(const char* what, int connections, const Figures& f) {
    std::printf("%-12s %2d connection%s: %8.0f requests/s, p50 %.3f ms, p99 %.3f ms%s\n", what, connections,
                connections == 1 ? " " : "s", f.per_second, f.p50_ms, f.p99_ms,
                f.failures ? (" (" + std::to_string(f.failures) + " failed)").c_str() : "");
}

const std::string kStatsRequest = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\nx-brimel-secret: " + std::string(kSecret) +
                                  "\r\nConnection: close\r\n\r\n";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A non-blocking socket connecting to the port (-1 when none could be made).
int start_connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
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

// Times requests on the given sockets, all sent at once: the milliseconds until each was answered
// whole (the server closes after it), or -1 for one not answered within the wait. Closes them.
std::vector<double> answer_times(std::vector<int> fds, Clock::time_point start, std::chrono::seconds wait) {
    std::vector<double> times(fds.size(), -1);
    std::vector<size_t> sent(fds.size(), 0);
    std::vector<std::string> answers(fds.size());
    std::vector<pollfd> polls;
    const auto until = start + wait;
    for (size_t open = fds.size(); open > 0 && Clock::now() < until;) {
        polls.clear();
        for (size_t i = 0; i < fds.size(); ++i)
            if (times[i] < 0 && fds[i] >= 0)
                polls.push_back({fds[i], static_cast<short>(sent[i] < kStatsRequest.size() ? POLLOUT : POLLIN), 0});
        if (polls.empty() || ::poll(polls.data(), polls.size(), 100) < 0) break;
        for (size_t i = 0, p = 0; i < fds.size(); ++i) {
            if (times[i] >= 0 || fds[i] < 0) continue;
            const short events = polls[p++].revents;
            if (!events) continue;
            if (sent[i] < kStatsRequest.size()) {
                const ssize_t n = ::send(fds[i], kStatsRequest.data() + sent[i], kStatsRequest.size() - sent[i], MSG_NOSIGNAL);
                if (n > 0) sent[i] += static_cast<size_t>(n);
                else if (errno != EAGAIN) {
                    --open;
                    ::close(fds[i]);
                    fds[i] = -1;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fds[i], buffer, sizeof(buffer), 0);
            if (n > 0) {
                answers[i].append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                if (answers[i].rfind("HTTP/1.1 200", 0) == 0) times[i] = ms_since(start);
                --open;
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    return times;
}

void report_times(const char* what, std::vector<double> times, std::chrono::seconds wait) {
    const size_t asked = times.size();
    std::erase(times, -1);
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu of %zu answered within %lld s", what, times.size(), asked, static_cast<long long>(wait.count()));
    if (!times.empty())
        std::printf(", p50 %.1f ms, p99 %.1f ms, max %.1f ms", times[times.size() / 2], times[times.size() * 99 / 100],
                    times.back());
    std::printf("\n");
}

void crowd(int port, double seconds) {
    // Two sockets a connection in this one process, the clients' and the server's.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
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

int run(double seconds) {
    bench::DataFolder data("loopback-bench");
    Runtime runtime;
    CoreApp app(std::move(data.connection()), data.folders(), runtime);
    auto secrets = std::make_shared<secrets::MemorySecretsStore>();
    if (!secrets->set_secret("extension_secret", kSecret)) die("secret");
    app.set_secrets_store(secrets);
    {
        auto db = app.db().lock();
        if (!db) die("database lock");
        for (int i = 0; i < 500; ++i) {
            if (!store::execute(
                    (*db)->get(),
                    "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at) "
                    "VALUES (?1, ?2, 'text', '[]', 0, ?3)",
                    {"bench-" + std::to_string(i), "Clip " + std::to_string(i) + " of the benchmark, some text",
                     int64_t{1'700'000'000'000} + i}))
                die("insert");
        }
        (void)store::execute((*db)->get(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('history_limit', '100000000')");
    }
    auto server = http::LoopbackServer::bind(app, 0);
    if (!server) die("bind: " + server.error());
    std::thread serving([&] { (*server)->serve(); });
    const int port = (*server)->port();

    auto get_recent = [](httplib::Client& client, const httplib::Headers& headers) {
        auto res = client.Get("/recent", headers);
        return res && res->status == 200;
    };
    auto post_clip = [n = std::make_shared<std::atomic<int>>(0)](httplib::Client& client, const httplib::Headers& headers) {
        const std::string body = R"({"content":"posted clip )" + std::to_string((*n)++) + R"("})";
        auto res = client.Post("/clip", headers, body, "application/json");
        return res && res->status == 201;
    };
    for (int connections : {1, 16}) report("GET /recent", connections, load(port, connections, seconds, get_recent));
    for (int connections : {1, 16}) report("POST /clip", connections, load(port, connections, seconds, post_clip));
    crowd(port, seconds);

    (*server)->stop();
    serving.join();
    runtime.shutdown();
    return 0;
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    return brimel::run(seconds > 0 ? seconds : 3.0);
}
