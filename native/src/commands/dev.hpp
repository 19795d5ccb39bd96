// Test mode and the developer commands that end-to-end runs drive the program with: whether test
// mode is on, opening the quick-paste overlay, emptying the clip history and seeding a clip. The
// last three refuse to act outside test mode.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

inline constexpr const char* kDevCommandsRequireTestModeText = "dev commands require BRIMEL_TEST_MODE=1";

Result<std::string> dev_is_test_mode(AppHandle& app, const CommandArgs& args);
Result<std::string> dev_open_overlay(AppHandle& app, const CommandArgs& args);
Result<std::string> dev_reset_test_db(AppHandle& app, const CommandArgs& args);
Result<std::string> dev_seed_test_clip(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
