/*
 * Checks the desktop entry that starts the program at login: where it lies, what it says, when it
 * counts as switched on and how failures come back. An XdgAutostart gets a folder, a program path
 * and an entry name; enable writes the file, is_enabled reads it and compares the program it
 * starts, and disable removes it. The file is what counts, so two objects with the same folder and
 * entry name see each other's changes. desktop_exec_argument and parse_desktop_exec are tested as
 * a pair, because what one writes the other must read back unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/xdg_autostart.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace brimel::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::ScopedEnv;
using test::TempDir;

constexpr const char* kExe = "/opt/brimel/bin/brimel";

// A directory_iterator gives entries in no fixed order, so comparing the result as a list suits
// folders with a single entry, as in the tests here. The folder must exist, or the iterator
// throws.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

TEST(XdgAutostart, EnableWritesAnEntryThatStartsTheProgramWithTheArgument) {
    TempDir dir;
    const fs::path folder = dir.path() / "config" / "autostart";  // neither exists yet
    XdgAutostart autostart(folder, fs::path(kExe), "com.pellovara.brimel");
    // A folder that does not exist means there is no entry, so the answer is a plain false and not
    // an error.
    EXPECT_EQ(autostart.is_enabled().value(), false);

    ASSERT_TRUE(autostart.enable());
    const fs::path entry = folder / "com.pellovara.brimel.desktop";
    EXPECT_EQ(autostart.entry_path(), entry);
    // Listing the whole folder, instead of asking for the entry alone, shows whether writing left
    // a second file beside it.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"com.pellovara.brimel.desktop"}) << "no temporary file left";
    EXPECT_EQ(read_file(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Brimel\n"
              "Comment=Clipboard manager\n"
              "Exec=\"/opt/brimel/bin/brimel\" --autostarted\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(test::mode_of(entry), 0600u);
    EXPECT_EQ(autostart.is_enabled().value(), true);

    ASSERT_TRUE(autostart.enable()) << "enabling twice is fine";
    EXPECT_EQ(autostart.is_enabled().value(), true);

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(autostart.is_enabled().value(), false);
    EXPECT_TRUE(autostart.disable()) << "disabling without an entry is fine";
}

TEST(XdgAutostart, TheEntryIsPrivateAndSoAreTheFoldersItMakesButNotThoseItFinds) {
    // Under umask 022 new files are at most 0755 and new folders 0755, so the 0600 and 0700
    // expected below appear only if the code asks for them. Fixing the umask keeps a stricter one
    // on the test machine from giving those modes by chance.
    const test::ScopedUmask umask(022);
    {
        TempDir dir;
        const fs::path folder = dir.path() / "config" / "autostart";
        ASSERT_TRUE(XdgAutostart(folder, fs::path(kExe), "brimel").enable());
        EXPECT_EQ(test::mode_of(folder / "brimel.desktop"), 0600u);
        EXPECT_EQ(test::mode_of(folder), 0700u);
        // Both levels were missing, so the parent has to be made private as well as the folder
        // that holds the entry.
        EXPECT_EQ(test::mode_of(dir.path() / "config"), 0700u);
    }
    {
        // The autostart folder is shared with other programs' entries: as the user left it.
        TempDir dir;
        const fs::path folder = dir.path() / "autostart";
        write_file(folder / "other.desktop", "[Desktop Entry]\n");
        write_file(folder / "brimel.desktop", "[Desktop Entry]\n");
        // The modes are set after writing, so the starting state does not depend on how write_file
        // makes things. Both differ from the private modes, so a tightened folder or an entry that
        // kept its old mode would show.
        fs::permissions(folder, fs::perms(0755));
        fs::permissions(folder / "brimel.desktop", fs::perms(0644));
        ASSERT_TRUE(XdgAutostart(folder, fs::path(kExe), "brimel").enable());
        EXPECT_EQ(test::mode_of(folder / "brimel.desktop"), 0600u) << "an older entry is replaced by a private one";
        EXPECT_EQ(test::mode_of(folder), 0755u);
        EXPECT_EQ(test::mode_of(folder / "other.desktop"), 0644u);
    }
}

TEST(DesktopExecArgument, QuotesPathsAsDesktopEntriesRequire) {
    struct Case {
        std::string path;
        std::string written;  // as it stands in the file
    };
    // Two layers add up here. A quote, backtick, dollar sign or backslash gets a backslash for the
    // quoted argument, and then backslashes are doubled for the file. A quote is thus written as
    // two backslashes and the quote, and one backslash as four. A percent sign is doubled because
    // a single one starts a field code, and a tab or line feed becomes a backslash with t or n.
    const Case cases[] = {
        {"/usr/bin/brimel", R"("/usr/bin/brimel")"},
        {"/home/me/My Apps/brimel", R"("/home/me/My Apps/brimel")"},
        {"/opt/the \"best\" one/brimel", R"("/opt/the \\"best\\" one/brimel")"},
        {"/opt/back\\slash/brimel", R"("/opt/back\\\\slash/brimel")"},
        {"/opt/100%/brimel", R"("/opt/100%%/brimel")"},
        {"/opt/%f/brimel", R"("/opt/%%f/brimel")"},
        {"/opt/$HOME/brimel", R"("/opt/\\$HOME/brimel")"},
        {"/opt/`id`/brimel", R"("/opt/\\`id\\`/brimel")"},
        {"/opt/a'b;c&d|e<f>g(h)i*j?k#l~m/brimel", R"("/opt/a'b;c&d|e<f>g(h)i*j?k#l~m/brimel")"},
        {"/opt/tab\there/new\nline/brimel", R"("/opt/tab\there/new\nline/brimel")"},
        {"/opt/\xC3\xA9t\xC3\xA9/brimel", "\"/opt/\xC3\xA9t\xC3\xA9/brimel\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktop_exec_argument(c.path), c.written);
        // Reading has to undo both layers and must not split a quoted path at its blanks, so
        // exactly two arguments come out.
        const auto args = parse_desktop_exec(c.written + " --autostarted");
        ASSERT_TRUE(args);
        EXPECT_EQ(*args, (std::vector<std::string>{c.path, "--autostarted"}));
    }
}

TEST(ParseDesktopExec, ReadsQuotedAndPlainArguments) {
    EXPECT_EQ(parse_desktop_exec("brimel   --autostarted"), (std::vector<std::string>{"brimel", "--autostarted"}));
    // The \s turns into a blank before the text is split, so it parts /a from b, while the blank
    // between quotes stays inside its argument.
    EXPECT_EQ(parse_desktop_exec(R"(/a\sb "c d" %%x)"), (std::vector<std::string>{"/a", "b", "c d", "%x"}));
    // No arguments give an empty list, whereas the open quote below gives none, so a caller can
    // tell an empty line from a broken one.
    EXPECT_EQ(parse_desktop_exec(""), std::vector<std::string>{});
    EXPECT_EQ(parse_desktop_exec(R"("/open/quote --autostarted)"), std::nullopt);
}

TEST(XdgAutostart, AnEntryWithSpacesAndQuotesInThePathIsOurs) {
    TempDir dir;
    // The path mixes blanks, quotes, a dollar sign and a percent sign. No such program is created,
    // and enable has to work all the same.
    const fs::path exe = dir.path() / "My \"Brimel\" $1 100%" / "brimel";
    XdgAutostart autostart(dir.path() / "autostart", exe, "brimel");
    ASSERT_TRUE(autostart.enable());
    const std::string text = read_file(dir.path() / "autostart" / "brimel.desktop");
    EXPECT_NE(text.find("Exec=" + desktop_exec_argument(exe.string()) + " --autostarted\n"), std::string::npos) << text;
    EXPECT_EQ(autostart.is_enabled().value(), true);

    // The same entry does not belong to a program at another place.
    XdgAutostart elsewhere(dir.path() / "autostart", dir.path() / "My" / "brimel", "brimel");
    // Both objects point at the same entry file, so the answer depends on whether the program
    // named in Exec is the object's own.
    EXPECT_EQ(elsewhere.is_enabled().value(), false);
    // Enabling it there points the entry at that program.
    ASSERT_TRUE(elsewhere.enable());
    EXPECT_EQ(elsewhere.is_enabled().value(), true);
    // One file can name one program, so enabling the other object switches this one off.
    EXPECT_EQ(autostart.is_enabled().value(), false);
}

TEST(XdgAutostart, HiddenSwitchedOffOrForeignEntriesAreNotEnabled) {
    const std::string head = "[Desktop Entry]\nType=Application\nName=Brimel\n";
    const std::string exec = std::string("Exec=\"") + kExe + "\" --autostarted\n";
    struct Case {
        const char* what;
        std::string text;
        bool enabled;
    };
    // An entry is on when Exec in the entry group has our path as its first argument, Hidden is
    // not true there, and the GNOME switch is not false. The order of the lines does not matter,
    // nor does the --autostarted argument, which the unquoted case lacks. A path that comes later,
    // as after env, does not count.
    const Case cases[] = {
        {"ours", head + exec, true},
        {"Hidden=true", head + exec + "Hidden=true\n", false},
        {"Hidden = true with blanks", head + "Hidden = true\n" + exec, false},
        {"Hidden=false", head + exec + "Hidden=false\n", true},
        {"switched off in GNOME", head + exec + "X-GNOME-Autostart-enabled=false\n", false},
        {"switched on in GNOME", head + exec + "X-GNOME-Autostart-enabled=true\n", true},
        {"Hidden=true in another group", head + exec + "\n[Desktop Action quit]\nHidden=true\n", true},
        {"a comment that says Hidden=true", head + exec + "# Hidden=true\n", true},
        {"CRLF line ends", "[Desktop Entry]\r\nType=Application\r\nExec=" + std::string(kExe) + " --autostarted\r\n", true},
        {"an unquoted path", head + "Exec=" + kExe + "\n", true},
        {"another program", head + "Exec=/usr/bin/other --autostarted\n", false},
        {"our path as a later argument", head + "Exec=/usr/bin/env " + kExe + "\n", false},
        {"no Exec", head, false},
        {"an Exec with an open quote", head + "Exec=\"" + kExe + "\n", false},
        {"Exec outside the entry group", "[Other]\n" + exec, false},
        {"an empty file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.path() / "brimel.desktop", c.text);
        XdgAutostart autostart(dir.path(), fs::path(kExe), "brimel");
        EXPECT_EQ(autostart.is_enabled().value(), c.enabled);
        // Entries with Hidden=true or a false GNOME switch already have the right Exec, so
        // correcting that line alone would leave them off.
        if (!c.enabled) {
            ASSERT_TRUE(autostart.enable());
            EXPECT_EQ(autostart.is_enabled().value(), true) << "enable rewrites the entry whole";
        }
    }
}

TEST(XdgAutostart, FailuresAreErrors) {
    {
        // With no folder known there is no place to look, so even is_enabled gives an error here.
        XdgAutostart nowhere(std::nullopt, fs::path(kExe), "brimel");
        EXPECT_FALSE(nowhere.is_enabled());
        EXPECT_FALSE(nowhere.enable());
        EXPECT_FALSE(nowhere.disable());
    }
    {
        TempDir dir;
        write_file(dir.path() / "autostart", "a file where the folder belongs");
        XdgAutostart autostart(dir.path() / "autostart", fs::path(kExe), "brimel");
        const auto enabled = autostart.enable();
        ASSERT_FALSE(enabled);
        // The message has to name the path that could not be used.
        EXPECT_NE(enabled.error().find("autostart"), std::string::npos) << enabled.error();
        EXPECT_EQ(read_file(dir.path() / "autostart"), "a file where the folder belongs");
        EXPECT_EQ(autostart.is_enabled().value(), false) << "there is no entry";
    }
    {
        TempDir dir;
        // The inner folder matters: std::filesystem::remove deletes an empty folder without
        // complaint, but fails on one that has content.
        fs::create_directories(dir.path() / "brimel.desktop" / "inside");
        XdgAutostart autostart(dir.path(), fs::path(kExe), "brimel");
        EXPECT_FALSE(autostart.enable());
        EXPECT_FALSE(autostart.disable()) << "a folder in the entry's place is not removed";
        EXPECT_TRUE(fs::exists(dir.path() / "brimel.desktop" / "inside"));
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"brimel.desktop"}) << "no temporary file left";
    }
    {
        TempDir dir;
        // An entry without a program to start would be useless, so enable has to fail and leave no
        // file behind.
        XdgAutostart unknown_program(dir.path(), std::nullopt, "brimel");
        EXPECT_FALSE(unknown_program.enable());
        EXPECT_FALSE(fs::exists(dir.path() / "brimel.desktop"));
    }
}

TEST(XdgAutostartFolder, FollowsXdgConfigHomeElseHome) {
    struct Case {
        std::optional<std::string> config_home;
        std::optional<std::string> home;
        std::optional<fs::path> folder;
    };
    // An empty or relative XDG_CONFIG_HOME counts as unset, and so does an empty HOME. When
    // XDG_CONFIG_HOME is usable, HOME is not needed.
    const Case cases[] = {
        {"/cfg", "/home/me", fs::path("/cfg/autostart")},
        {std::nullopt, "/home/me", fs::path("/home/me/.config/autostart")},
        {"", "/home/me", fs::path("/home/me/.config/autostart")},
        {"relative/cfg", "/home/me", fs::path("/home/me/.config/autostart")},
        {"/cfg", std::nullopt, fs::path("/cfg/autostart")},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // A nullopt stands for a variable that is unset, a case apart from one that is set to an
        // empty text. The guards live for one round of the loop.
        ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(xdg_autostart_folder_from_env(), c.folder)
            << c.config_home.value_or("<unset>") << " / " << c.home.value_or("<unset>");
    }
}

TEST(OwnExecutablePath, IsThisProgramsAbsolutePath) {
    const auto exe = own_executable_path();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute());
    // This is the name of the test binary, so it has to follow the build target.
    EXPECT_EQ(exe->filename(), "platform_xdg_autostart_test");
}

}  // namespace
}  // namespace brimel::platform
