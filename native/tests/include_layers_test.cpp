// The layers of native/src, from the ground up: a file includes its own folder and the floors
// below it, never a floor above, or a change at the top would ripple down into the store and the
// platform layer. Folders that share a floor may include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace brimel {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = BRIMEL_SOURCE_DIR;

// One floor a line. The handle to the application sits under every folder that is handed it;
// core/ composes the program from the domain folders.
const std::vector<std::vector<std::string>> kFloors = {
    {"util"},
    {"runtime"},
    {"shortcut"},
    {"platform"},
    {"store"},
    {"handle"},
    {"secrets"},
    {"outbound"},
    {"rules", "updater"},
    {"clipboard"},
    {"ai", "http"},
    {"core"},
    {"bundle"},
    {"commands"},
    {"shell"},
};

std::map<std::string, size_t> floor_of_folders() {
    std::map<std::string, size_t> floor;
    for (size_t i = 0; i < kFloors.size(); ++i)
        for (const auto& folder : kFloors[i]) floor[folder] = i;
    return floor;
}

// Every `#include "<folder>/…"` under `root`'s folders that names a folder on a higher floor, as
// "file:line: text"; a folder the table does not place is reported as such.
std::vector<std::string> upward_includes(const fs::path& root, const std::map<std::string, size_t>& floor) {
    static const std::regex include(R"(^\s*#\s*include\s*"([a-z_0-9]+)/[^"]*")");
    std::vector<std::string> found;
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        const auto own = floor.find(name);
        if (own == floor.end()) {
            found.push_back(name + "/: on no floor");
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            for (int number = 1; std::getline(in, line); ++number) {
                if (!std::regex_search(line, m, include)) continue;
                const auto target = floor.find(m[1].str());
                if (target != floor.end() && target->second <= own->second) continue;
                found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    return found;
}

TEST(IncludeLayers, EveryIncludePointsDownOrAcrossItsFloor) {
    const auto found = upward_includes(kSources, floor_of_folders());
    EXPECT_TRUE(found.empty()) << "includes upwards:\n" << testing::PrintToString(found);
}

TEST(IncludeLayers, TheCheckSeesUpwardIncludesAndUnplacedFolders) {
    const fs::path dir = fs::temp_directory_path() / ("brimel-include-layers-" + std::to_string(::getpid()));
    fs::create_directories(dir / "low" / "deep");
    fs::create_directories(dir / "high");
    fs::create_directories(dir / "stray");
    std::ofstream(dir / "low" / "deep" / "x.cpp") << "#include <string>\n  #include \"high/y.hpp\"\n"
                                                  << "#include \"low/z.hpp\"\n// #include \"high/y.hpp\" in prose\n"
                                                  << "#include \"nowhere/w.hpp\"\n";
    std::ofstream(dir / "high" / "y.hpp") << "#include \"low/z.hpp\"\n";
    const auto found = upward_includes(dir, {{"low", 0}, {"high", 1}});
    fs::remove_all(dir);
    std::set<std::string> reported(found.begin(), found.end());
    EXPECT_EQ(reported, (std::set<std::string>{"low/deep/x.cpp:2:   #include \"high/y.hpp\"",
                                                "low/deep/x.cpp:5: #include \"nowhere/w.hpp\"", "stray/: on no floor"}));
}

}  // namespace
}  // namespace brimel
