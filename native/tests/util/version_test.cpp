// One version: the build's, generated into the program; the page's package and the application
// configuration must say the same, or a release would announce two versions.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "shell/app_config.hpp"
#include "util/version.hpp"

namespace brimel {
namespace {

nlohmann::json read_json(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(Version, IsOneEverywhere) {
    EXPECT_TRUE(std::regex_match(kAppVersion, std::regex(R"(\d+\.\d+\.\d+)"))) << kAppVersion;
    EXPECT_EQ(shell::build_app_context().version, kAppVersion);

    const auto package = read_json(std::string(BRIMEL_UI_DIR) + "/package.json");
    EXPECT_EQ(package.value("version", ""), kAppVersion) << "ui/package.json";
    const auto lock = read_json(std::string(BRIMEL_UI_DIR) + "/package-lock.json");
    EXPECT_EQ(lock.value("version", ""), kAppVersion) << "ui/package-lock.json";
    ASSERT_TRUE(lock.contains("packages") && lock["packages"].contains(""));
    EXPECT_EQ(lock["packages"][""].value("version", ""), kAppVersion) << "ui/package-lock.json, the root package";
}

}  // namespace
}  // namespace brimel
