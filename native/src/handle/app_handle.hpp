// The one seam between the core and the desktop shell: managed state, paths, the run time and
// events. Handlers, loops and tasks see only this; tests build a core with a recording handle.
// It stands below the domain folders that use it and above the ground they share.
#pragma once

#include <functional>
#include <string>

#include "handle/follow_up_tasks.hpp"
#include "platform/autostart.hpp"
#include "platform/clipboard.hpp"
#include "platform/foreground_app.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/keyboard.hpp"
#include "platform/known_folders.hpp"
#include "runtime/runtime.hpp"
#include "store/connection.hpp"
#include "store/vault_key.hpp"
#include "util/heap.hpp"
#include "util/result.hpp"

namespace brimel {

// The services above this floor are only named here: a user of one includes its header.
namespace secrets {
class SecretsStore;
class KeptSecret;
}
namespace updater {
struct UpdaterSettings;
}

// The title of every desktop notice the program shows.
inline constexpr const char* kNoticeTitle = "Brimel";

class AppHandle {
public:
    using Listener = std::function<void(const std::string& payload_json)>;

    virtual ~AppHandle() = default;

    virtual store::DbState& db() = 0;
    virtual store::VaultState& vault() = 0;
    virtual const platform::KnownFolders& folders() const = 0;
    virtual Runtime& runtime() = 0;
    virtual platform::Clipboard& clipboard() = 0;
    // The store of the sensitive settings; before (or without) a successful open it answers
    // the not-initialised error to everything.
    virtual secrets::SecretsStore& secrets() = 0;
    // Runs `work` with the secrets store on the secrets lane: one job at a time, in the order
    // asked, after the store's opening, off the task threads (a save takes seconds), inside a
    // secret scope. Everything but start-up and tests reaches the store through here.
    virtual void with_secrets(std::function<void(secrets::SecretsStore&)> work) = 0;
    // The extension's secret as the store last read or wrote it, for checks that must not wait
    // for the secrets lane.
    virtual const secrets::KeptSecret& extension_secret() const = 0;
    virtual platform::ForegroundApp& foreground_app() = 0;
    virtual platform::Keyboard& keyboard() = 0;
    virtual FollowUpTasks& follow_ups() = 0;
    virtual platform::GlobalShortcuts& global_shortcuts() = 0;
    virtual platform::Autostart& autostart() = 0;
    // Where the update check looks, what it verifies against and which file it replaces.
    virtual updater::UpdaterSettings updater_settings() const = 0;

    // Window operations of the shell; the headless core has no window.
    virtual void show_main_window() {}
    // A desktop notice (title and body shown as plain text); the headless core shows none. Fails
    // only when the notice service refuses it.
    virtual Status notify(const std::string& title, const std::string& body) {
        (void)title;
        (void)body;
        return {};
    }
    // Ends the program as "Quitter" does (after an installed update); the headless core has no loop.
    virtual void quit_app() {}
    // Hands the memory freed in the arenas back to the system; the dispatcher asks for it after
    // each large answer.
    virtual void release_freed_memory() { trim_heap(); }

    // Sends an event to the page; the core's own listeners of that event run first, on the
    // emitting thread. The payload is JSON text (null for events without one). Callers must not
    // hold the DbState lock: a listener may take it.
    virtual void emit(const std::string& event, const std::string& payload_json) = 0;
    virtual void listen(const std::string& event, Listener listener) = 0;
};

}  // namespace brimel
