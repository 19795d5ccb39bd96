// Whether the program runs in test mode: its own database folder, the developer commands, web view
// automation and the shorter update delays.
#pragma once

namespace brimel {

// BRIMEL_TEST_MODE is "1" or "true" in any ASCII letter case; read at each call.
bool is_test_mode();

}  // namespace brimel
