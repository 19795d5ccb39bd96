#include "lib.hpp"

#include <signal.h>

#include <cstdio>
#include <memory>

#include "app.hpp"
#include "background_loops.hpp"
#include "clipboard/watcher.hpp"
#include "database.hpp"
#include "runtime.hpp"
#include "secrets/setup.hpp"

namespace brimel {

namespace {

// Blocks until SIGINT or SIGTERM. The signals are blocked in every thread (the run time's threads
// inherit the mask), so only this wait receives them.
void block_stop_signals(sigset_t& set) {
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

int run() {
    sigset_t stop_signals;
    block_stop_signals(stop_signals);

    auto connection = init_database();
    if (!connection) {
        std::fprintf(stderr, "Failed to initialize Brimel database: %s\n", connection.error().c_str());
        return 1;
    }

    Runtime runtime;
    auto app = std::make_unique<CoreApp>(std::move(*connection), known_folders_from_env(), runtime);
    secrets::run_secrets_setup(*app);
    expire_clips_loop(*app);
    sync_tick_loop(*app);
    watch_clipboard(*app);

    std::fprintf(stderr, "[app] Brimel %s running headless (no desktop shell in this build); stop with Ctrl+C\n",
                 kAppVersion);
    int sig = 0;
    sigwait(&stop_signals, &sig);
    std::fprintf(stderr, "[app] stopping\n");
    runtime.shutdown();
    return 0;
}

}  // namespace brimel
