// The secrets step of start-up: open the encrypted store and hand it to the application, then,
// under the database lock, move the old sensitive settings into it and make sure the extension
// secret exists. Every failure writes one "[secrets] " line and start-up carries on.
#pragma once

#include "core/app.hpp"
#include "secrets/snapshot_file.hpp"

namespace brimel::secrets {

// A store that does not open leaves the application with one that answers the not-initialised
// error to everything, for the rest of the run.
void run_secrets_setup(CoreApp& app, int work_factor = kSnapshotWorkFactor);

}  // namespace brimel::secrets
