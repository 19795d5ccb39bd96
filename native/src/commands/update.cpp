/*
 * Sets up an update service for a single check, runs that check through the runtime while the
 * command waits, and reports the outcome as an UpdateInfo.
 */
#include "commands/update.hpp"

#include "commands/encoding.hpp"
#include "runtime/runtime.hpp"
#include "updater/update_service.hpp"

namespace brimel::commands {

Result<std::string> check_for_update(AppHandle& app, const CommandArgs&) {
    const updater::UpdaterSettings settings = app.updater_settings();
    auto service = TRY(updater::UpdateService::set_up(settings, app.runtime().stop_token()));

    Result<std::optional<updater::AvailableUpdate>> checked = std::optional<updater::AvailableUpdate>{};
    auto ran = run_blocking_and_wait(app.runtime(), "update check", [&]() -> Status {
        checked = service.check();
        return {};
    });
    // Without this, a check that could not be run would keep the initial empty value and read as
    // "no update".
    if (!ran) checked = fail(ran.error());

    UpdateInfo info;
    info.current = settings.current_version;
    // A failed check still gives a normal answer, with the error text beside the current version.
    if (!checked) info.error = checked.error();
    else if (*checked) {
        // The update itself is dropped: installing is the start-up task's business.
        info.available = true;
        info.version = (*checked)->version;
    }
    return encode_update_info(info);
}

}  // namespace brimel::commands
