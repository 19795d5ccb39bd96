// Whether the program runs in test mode: its own database folder, the developer commands, web view
// automation and the shorter update delays.
#pragma once

#include <optional>
#include <string>

namespace brimel {

// BRIMEL_TEST_MODE is "1" or "true" in any ASCII letter case; read at each call.
bool is_test_mode();

// A remote service's public address, or in test mode the local one that the environment variable
// `test_variable` names (tests run fakes of the service on 127.0.0.1).
std::string service_base(const char* built_in, const char* test_variable);

// The value of an environment variable that only the test suites set, heeded in test mode alone;
// nothing when it is unset or empty.
std::optional<std::string> test_mode_variable(const char* name);

}  // namespace brimel
