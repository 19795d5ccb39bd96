// The secrets step of start-up: open the encrypted store and hand it to the application, then,
// under the database lock, move the old sensitive settings into it and make sure the extension
// secret exists. Every failure writes one "[secrets] " line and start-up carries on.
#pragma once

#include "core/app.hpp"
#include "secrets/snapshot_file.hpp"

namespace brimel {

// A store that does not open leaves the application with one that answers the not-initialised
// error to everything, for the rest of the run.
void run_secrets_setup(CoreApp& app, int work_factor = secrets::kSnapshotWorkFactor);

// In test mode only, this variable sets the scrypt work factor of the snapshots the run writes
// (a decimal from 1 to kMaxSnapshotWorkFactor): end-to-end tests that commit hundreds of times
// would otherwise spend seconds on each. The file records its factor, so any later run loads it.
inline constexpr const char* kTestWorkFactorEnvVar = "BRIMEL_TEST_SNAPSHOT_WORK_FACTOR";

// kSnapshotWorkFactor, or in test mode the value of kTestWorkFactorEnvVar when it is one the
// store accepts.
int snapshot_work_factor();

// The same as the first job of the secrets lane, with snapshot_work_factor(): the rest of
// start-up goes on meanwhile (the opening takes seconds), and every later job of the lane finds
// the store opened.
void start_secrets_setup(CoreApp& app);

}  // namespace brimel
