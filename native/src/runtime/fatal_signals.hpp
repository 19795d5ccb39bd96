// Where a crash of a test run leaves its trace: the runs' logs are all there is of a machine that
// is gone by the time anyone reads them.
#pragma once

namespace brimel {

// From now on a crash (a bad access, an abort, a bad instruction) writes its signal and the
// stack's frames to standard error, then ends the program as the signal would have.
void print_fatal_signals();

}  // namespace brimel
