// The loopback API under load: GET /recent with 500 clips in the history, and POST /clip, over
// 1 and 16 keep-alive connections to a server on a free port of 127.0.0.1. Reports requests a
// second and the p50/p99 latency of each. Arguments: seconds per run (default 3).
#include <httplib.h>

#include <algorithm>
#include <atomic>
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

int run(double seconds) {
    bench::DataFolder data("loopback-bench");
    Runtime runtime;
    CoreApp app(std::move(data.connection()), data.folders(), runtime);
    auto secrets = std::make_shared<MemorySecretsStore>();
    if (!secrets->set_secret("extension_secret", kSecret)) die("secret");
    app.set_secrets_store(secrets);
    {
        auto db = app.db().lock();
        if (!db) die("database lock");
        for (int i = 0; i < 500; ++i) {
            if (!execute((*db)->get(),
                         "INSERT INTO clips (id, content, content_type, tags, is_starred, created_at) "
                         "VALUES (?1, ?2, 'text', '[]', 0, ?3)",
                         {"bench-" + std::to_string(i), "Clip " + std::to_string(i) + " of the benchmark, some text",
                          int64_t{1'700'000'000'000} + i}))
                die("insert");
        }
        (void)execute((*db)->get(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('history_limit', '100000000')");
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
