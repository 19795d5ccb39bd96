// The layers: the command handlers and the desktop shell sit on top; nothing beneath them may
// include them, or a change at the top would ripple down into the store and the platform layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>
#include <string>
#include <vector>

namespace brimel {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = BRIMEL_SOURCE_DIR;

// Every `#include "commands/…"` or `#include "shell/…"` in the files under `folder`.
std::vector<std::string> upward_includes(const fs::path& folder) {
    static const std::regex upward(R"(^\s*#\s*include\s*"(commands|shell)/[^"]*")");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (std::regex_search(line, upward))
                found.push_back(fs::relative(entry.path(), kSources).string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

TEST(IncludeLayers, NothingBelowTheCommandsAndTheShellIncludesThem) {
    for (const char* folder : {"ai", "bundle", "clipboard", "core", "http", "outbound", "platform", "rules", "runtime", "secrets", "shortcut", "store",
                               "updater", "util"}) {
        ASSERT_TRUE(fs::is_directory(kSources / folder)) << folder;
        const auto found = upward_includes(kSources / folder);
        EXPECT_TRUE(found.empty()) << folder << "/ includes upwards:\n" << testing::PrintToString(found);
    }
}

TEST(IncludeLayers, TheCheckSeesAnUpwardInclude) {
    const fs::path dir = fs::temp_directory_path() / ("brimel-include-layers-" + std::to_string(::getpid()));
    fs::create_directories(dir / "deep");
    std::ofstream(dir / "deep" / "x.cpp") << "#include <string>\n  #include \"shell/gtk_tray.hpp\"\n"
                                          << "#include \"store/sqlite.hpp\"\n// #include \"commands/x.hpp\" in prose\n";
    const auto found = upward_includes(dir);
    fs::remove_all(dir);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find(":2: "), std::string::npos) << found[0];
}

}  // namespace
}  // namespace brimel
