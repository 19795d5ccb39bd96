/*
 * Sets BRIMEL_TEST_MODE to one value after another and asks is_test_mode() each time, so an answer
 * cached from the first call would fail.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/run_mode.hpp"
#include "support/scoped_env.hpp"

namespace brimel {
namespace {

using test::ScopedEnv;

TEST(TestMode, EnvironmentValues) {
    struct Case {
        std::optional<std::string> value;
        bool expected;
    };
    // Nothing is trimmed or read as a number: "1 " and "01" stay off, though "tRuE" is on.
    const std::vector<Case> cases = {
        {"1", true},      {"true", true}, {"TRUE", true}, {"True", true}, {"tRuE", true},
        {std::nullopt, false}, {"yes", false}, {"0", false}, {"", false}, {" 1", false},
        {"1 ", false},    {"01", false},  {"true ", false}, {"false", false}, {"\xff", false},
    };
    ScopedEnv env("BRIMEL_TEST_MODE", std::nullopt);
    for (const auto& c : cases) {
        env.set(c.value);
        // The quotes tell an empty value from an absent one.
        EXPECT_EQ(is_test_mode(), c.expected) << (c.value ? "'" + *c.value + "'" : "absent");
    }
}

}  // namespace
}  // namespace brimel
