// What the loopback API's benches share: a core that holds the extension's secret where the server
// checks it, its server on a free port of 127.0.0.1, and raw sockets that time GET /stats.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_data_folder.hpp"
#include "core/app.hpp"
#include "http/loopback_server.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secrets_store.hpp"

namespace brimel::bench {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kLoopbackSecret = "0123456789abcdef0123456789abcdef";

class LoopbackBench {
public:
    explicit LoopbackBench(const std::string& name)
        : data_(name), app_(std::move(data_.connection()), data_.folders(), runtime_) {
        app_.set_secrets_store(std::make_shared<secrets::MemorySecretsStore>());
        // Through the wrapping store: the server checks the copy it keeps, not the inner store.
        if (!app_.secrets().set_secret("extension_secret", kLoopbackSecret)) die("secret");
        auto server = http::LoopbackServer::bind(app_, 0);
        if (!server) die("bind: " + server.error());
        server_ = std::move(*server);
        serving_ = std::thread([this] { server_->serve(); });
    }
    ~LoopbackBench() {
        server_->stop();
        serving_.join();
        runtime_.shutdown();
    }
    LoopbackBench(const LoopbackBench&) = delete;
    LoopbackBench& operator=(const LoopbackBench&) = delete;

    CoreApp& app() { return app_; }
    int port() const { return server_->port(); }

private:
    DataFolder data_;
    Runtime runtime_;
    CoreApp app_;
    std::unique_ptr<http::LoopbackServer> server_;
    std::thread serving_;
};

// Two sockets a connection when clients and server share one process.
inline void raise_file_limit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A non-blocking socket connecting to the port (-1 when none could be made).
inline int start_connect(int port) {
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

inline const std::string kStatsRequest = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\nx-brimel-secret: " +
                                         std::string(kLoopbackSecret) + "\r\nConnection: close\r\n\r\n";

// Times GET /stats on the given sockets, all sent at once: the milliseconds until each was
// answered whole (the server closes after it), or -1 for one not answered within the wait. An
// answer other than 200 ends the bench, as its time would be no answer's. Closes the sockets.
inline std::vector<double> answer_times(std::vector<int> fds, Clock::time_point start, std::chrono::seconds wait) {
    std::vector<double> times(fds.size(), -1);
    std::vector<size_t> sent(fds.size(), 0);
    std::vector<std::string> answers(fds.size());
    std::vector<pollfd> polls;
    const auto until = start + wait;
    auto finish = [&](size_t i) {
        if (!answers[i].empty()) {
            if (answers[i].rfind("HTTP/1.1 200", 0) != 0)
                die("GET /stats was answered \"" + answers[i].substr(0, answers[i].find('\r')) + "\", not 200");
            times[i] = ms_since(start);
        }
        ::close(fds[i]);
        fds[i] = -1;
    };
    while (Clock::now() < until) {
        polls.clear();
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i] >= 0)
                polls.push_back({fds[i], static_cast<short>(sent[i] < kStatsRequest.size() ? POLLOUT : POLLIN), 0});
        if (polls.empty() || ::poll(polls.data(), polls.size(), 100) < 0) break;
        for (size_t i = 0, p = 0; i < fds.size(); ++i) {
            if (fds[i] < 0) continue;
            const short events = polls[p++].revents;
            if (!events) continue;
            if (sent[i] < kStatsRequest.size()) {
                const ssize_t n = ::send(fds[i], kStatsRequest.data() + sent[i], kStatsRequest.size() - sent[i], MSG_NOSIGNAL);
                if (n > 0) sent[i] += static_cast<size_t>(n);
                else if (errno != EAGAIN) finish(i);
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fds[i], buffer, sizeof(buffer), 0);
            if (n > 0) answers[i].append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN) finish(i);
        }
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    return times;
}

inline void report_times(const char* what, std::vector<double> times, std::chrono::seconds wait) {
    const size_t asked = times.size();
    std::erase(times, -1);
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu of %zu answered within %lld s", what, times.size(), asked, static_cast<long long>(wait.count()));
    auto at = [&](size_t percent) { return times[std::min(times.size() - 1, times.size() * percent / 100)]; };
    if (!times.empty())
        std::printf(", p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms", at(50), at(95), at(99), times.back());
    std::printf("\n");
}

}  // namespace brimel::bench
