// Sensitive settings saved while the history is read: twelve set_setting calls for a key of the
// encrypted secrets store (each save rewrites the snapshot under scrypt at the program's work
// factor) go through the dispatcher at once, as a page saving several keys does, and a get_clips
// follows a moment later, with a loopback API request beside it. Reports how long each waited for
// its answer, and when the last save answered. Arguments: the number of saves (default 12) and of task threads (default: one
// per core, as the program has).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bench_data_folder.hpp"
#include "commands/dispatcher.hpp"
#include "core/app.hpp"
#include "http/loopback_routes.hpp"
#include "secrets/stronghold.hpp"

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::die;

struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

int run(int saves, unsigned task_threads) {
    bench::DataFolder data("secrets-bench");
    Runtime runtime(task_threads);
    {
        CoreApp app(std::move(data.connection()), data.folders(), runtime);
        auto store = secrets::open_stronghold_store(data.folders(), "bench passphrase");
        if (!store) die("secrets store: " + store.error());
        app.set_secrets_store(std::move(*store));
        constexpr const char* kExtensionSecret = "0123456789abcdef0123456789abcdef";
        if (auto set = app.secrets().set_secret("extension_secret", kExtensionSecret); !set)
            die("extension secret: " + set.error());

        Answers answers;
        const auto start = Clock::now();
        double last_save_ms = 0;
        for (int i = 0; i < saves; ++i) {
            SortedJson args = {{"key", "claude_api_key"}, {"value", "sk-bench-" + std::to_string(i)}};
            commands::invoke_handler(app, "set_setting", std::move(args), [&](Result<std::string> r) {
                if (!r) die("set_setting: " + r.error());
                std::lock_guard lock(answers.mutex);
                last_save_ms = ms_since(start);
                ++answers.count;
                answers.changed.notify_all();
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto asked = Clock::now();
        double get_clips_ms = 0;
        commands::invoke_handler(app, "get_clips", {{"limit", 50}}, [&](Result<std::string> r) {
            if (!r) die("get_clips: " + r.error());
            std::lock_guard lock(answers.mutex);
            get_clips_ms = ms_since(asked);
            ++answers.count;
            answers.changed.notify_all();
        });
        http::ApiRequest request;
        request.method = "GET";
        request.target = "/stats";
        request.header = [](std::string_view name) -> std::optional<std::string> {
            if (name == "x-brimel-secret") return std::string(kExtensionSecret);
            return std::nullopt;
        };
        request.read_body = [] { return http::BodyRead{}; };
        const auto api_asked = Clock::now();
        const int api_status = http::dispatch_api_request(app, request).status;
        const double api_ms = ms_since(api_asked);
        if (api_status != 200) die("GET /stats answered " + std::to_string(api_status));
        std::unique_lock lock(answers.mutex);
        answers.changed.wait(lock, [&] { return answers.count == saves + 1; });
        std::printf("saves: %d, task threads: %u\n", saves, task_threads ? task_threads : std::thread::hardware_concurrency());
        std::printf("get_clips answered after %.1f ms\n", get_clips_ms);
        std::printf("GET /stats on the loopback API answered after %.1f ms\n", api_ms);
        std::printf("the last save answered after %.1f ms (%.1f ms a save)\n", last_save_ms, last_save_ms / saves);
    }
    runtime.shutdown();
    return 0;
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    const int saves = argc > 1 ? std::atoi(argv[1]) : 12;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    return brimel::run(saves, threads);
}
