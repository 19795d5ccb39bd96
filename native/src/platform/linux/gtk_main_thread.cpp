#include "platform/linux/gtk_main_thread.hpp"

#include <glib.h>

#include <memory>

namespace brimel::platform {

namespace {

gboolean run_queued(gpointer data) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    (*work)();
    return G_SOURCE_REMOVE;
}

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void invoke_on_main(std::function<void()> work) {
    // g_main_context_invoke would run the work on a worker thread that manages to acquire the
    // default context while the loop is not running (before gtk_main, during shut-down).
    if (on_main_thread()) {
        work();
        return;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(work)), nullptr);
}

}  // namespace brimel::platform
