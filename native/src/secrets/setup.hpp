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

// The same as the first job of the secrets lane: the rest of start-up goes on meanwhile (the
// opening takes seconds), and every later job of the lane finds the store opened.
void start_secrets_setup(CoreApp& app);

}  // namespace brimel::secrets
