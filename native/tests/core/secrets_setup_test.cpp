/*
 * Checks which work factor is chosen for the secrets snapshot: the environment variable counts
 * only in test mode and only with a usable number, and otherwise the built-in value applies.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/secrets_setup.hpp"
#include "support/scoped_env.hpp"

namespace brimel {
namespace {

using test::ScopedEnv;

TEST(SnapshotWorkFactor, IsTheBuiltInOneOutsideTestModeWhateverTheVariableSays) {
    ScopedEnv mode("BRIMEL_TEST_MODE", std::nullopt);
    ScopedEnv factor(kTestWorkFactorEnvVar, "10");
    EXPECT_EQ(snapshot_work_factor(), secrets::kSnapshotWorkFactor);
    // A mode variable that is set but says 0 is still outside test mode.
    mode.set("0");
    EXPECT_EQ(snapshot_work_factor(), secrets::kSnapshotWorkFactor);
}

TEST(SnapshotWorkFactor, IsTheVariablesInTestMode) {
    ScopedEnv mode("BRIMEL_TEST_MODE", "1");
    ScopedEnv factor(kTestWorkFactorEnvVar, std::nullopt);
    EXPECT_EQ(snapshot_work_factor(), secrets::kSnapshotWorkFactor);
    // Includes both ends of the accepted range, 1 and the maximum.
    for (int value : {1, 10, secrets::kMaxSnapshotWorkFactor}) {
        factor.set(std::to_string(value));
        EXPECT_EQ(snapshot_work_factor(), value);
    }
}

TEST(SnapshotWorkFactor, AValueTheStoreWouldRefuseKeepsTheBuiltInOne) {
    ScopedEnv mode("BRIMEL_TEST_MODE", "true");
    ScopedEnv factor(kTestWorkFactorEnvVar, std::nullopt);
    // The whole text has to be a number in range: blanks around it, an exponent or a sign below
    // zero are refused, and the last value overflows an integer.
    for (const char* text : {"", "0", "-3", "24", " 10", "10 ", "ten", "1e1", "99999999999999999999"}) {
        factor.set(text);
        EXPECT_EQ(snapshot_work_factor(), secrets::kSnapshotWorkFactor) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace brimel
