/*
 * Checks how a program's path becomes the short name shown for it, how the app recognises its own
 * name, and how the program in front is named. The first two are plain tables of inputs and
 * answers. The foreground tests set a process id and an image path on a fake and ask for the name.
 * They then read path_queries() to tell a cached answer from a fresh lookup. The cache outlives
 * each fake, so the tests rely on new process ids rather than on a reset.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fixed_foreground_app.hpp"
#include "clipboard/source_app.hpp"

namespace brimel::clipboard {
namespace {

// The process that bring_to_front just put in front (ids are unique in this process, so the
// process-wide name cache never sees one twice by accident).
uint32_t front_pid(platform::FixedForegroundApp& fake) { return fake.foreground_process_id().value(); }

// Only the last path component counts, split at either kind of slash. A known program matches in
// any case. An unknown one loses its .exe ending and is lowered, so "MyEditor.EXE" gives
// "myeditor", but without that ending it keeps its spelling, as in "Viewer.AppImage". A name that
// is nothing but the ending stays whole.
TEST(AppDisplayName, NamesKnownProgramsAndShortensOthers) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"code.exe", "VS Code"},
        {"cursor.exe", "Cursor"},
        {"chrome.exe", "Chrome"},
        {"msedge.exe", "Edge"},
        {"firefox.exe", "Firefox"},
        {"winword.exe", "Word"},
        {"excel.exe", "Excel"},
        {"powerpnt.exe", "PowerPoint"},
        {"outlook.exe", "Outlook"},
        {"slack.exe", "Slack"},
        {"discord.exe", "Discord"},
        {"notion.exe", "Notion"},
        {"windowsterminal.exe", "Terminal"},
        {"brimel.exe", "Brimel"},
        {"C:\\Users\\me\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe", "VS Code"},
        {"C:\\Program Files\\Google\\Chrome\\Application\\CHROME.EXE", "Chrome"},
        {"C:/Program Files/Mozilla Firefox/firefox.exe", "Firefox"},
        {"C:\\mixed/dir\\WindowsTerminal.exe", "Terminal"},
        {"  \tslack.exe \n", "Slack"},
        {"D:\\Tools\\MyEditor.EXE", "myeditor"},
        {"\u00c9DITEUR.EXE", "\u00c9diteur"},  // only ASCII letters are lowered
        {"D:\\Tools\\Viewer.AppImage", "Viewer.AppImage"},
        {".exe", ".exe"},
        {"C:\\dir\\.EXE", ".EXE"},
        {"/usr/share/code/code", "VS Code"},
        {"/usr/share/code-oss/code-oss", "VS Code"},
        {"/opt/cursor/cursor", "Cursor"},
        {"/opt/google/chrome/chrome", "Chrome"},
        {"/usr/bin/google-chrome-stable", "Chrome"},
        {"/usr/lib/chromium/chromium", "Chrome"},
        {"/opt/microsoft/msedge/msedge", "Edge"},
        {"/usr/lib/firefox-esr/firefox-esr", "Firefox"},
        {"/usr/lib/firefox/firefox", "Firefox"},
        {"/usr/lib/slack/slack", "Slack"},
        {"/usr/share/discord/Discord", "Discord"},
        {"/opt/notion-app/notion-app", "Notion"},
        {"/usr/bin/gedit", "gedit"},
        {"/usr/bin/brimel", "brimel"},
        {"Brimel", "Brimel"},
    };
    for (const auto& c : cases) EXPECT_EQ(app_display_name(c.path), c.expected) << c.path;
}

// The whole name must match, so "Brimel2" and " Brimel" are not ours. "brimel.exe" is not ours
// either: a path or file name has to go through app_display_name first. No name and an empty name
// both answer false.
TEST(IsOwnApp, IsTheProgramNameInAnyAsciiCase) {
    struct Case {
        std::optional<std::string> name;
        bool own;
    };
    const std::vector<Case> cases = {
        {"Brimel", true},
        {"brimel", true},
        {"BRIMEL", true},
        {app_display_name("/opt/brimel/brimel"), true},
        {app_display_name("C:\\Program Files\\Brimel\\Brimel.exe"), true},
        {std::nullopt, false},
        {"", false},
        {"Brimel2", false},
        {"brimel.exe", false},
        {" Brimel", false},
        {"VS Code", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_app(c.name), c.own) << c.name.value_or("<none>");
}

// A path with nothing left after its last slash, once blanks are trimmed, gives no name. The "
// (deleted)" ending goes only when a name stands before it, so "/usr/bin/(deleted)" keeps its own.
TEST(ForegroundAppName, NamesTheProgramOfTheProcessInFront) {
    struct Case {
        std::string image_path;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Microsoft VS Code\\Code.exe", "VS Code"},
        {"/usr/lib/firefox/firefox", "Firefox"},
        {"/usr/local/bin/brimel", "brimel"},
        {"/usr/bin/ Gedit \t", "Gedit"},
        // A program replaced on disk while it runs.
        {"/usr/bin/zenity (deleted)", "zenity"},
        {"/usr/local/bin/brimel (deleted)", "brimel"},
        {"/usr/bin/(deleted)", "(deleted)"},
        {"/usr/bin/", std::nullopt},
        {"C:\\dir\\   ", std::nullopt},
        {"", std::nullopt},
    };
    // Each row brings up a new process, so the entry cached for the row before cannot answer for
    // this one.
    for (const auto& c : cases) {
        platform::FixedForegroundApp fake;
        fake.bring_to_front(c.image_path);
        EXPECT_EQ(foreground_app_name(fake), c.expected) << c.image_path;
    }
}

// The process id decides here, not the path: "/opt/x/renamed" would otherwise be called "renamed",
// and is_own_app would then miss our own window.
TEST(ForegroundAppName, OurOwnProcessIsTheProgramWhateverItsFileIsCalled) {
    platform::FixedForegroundApp fake;
    const auto self = static_cast<uint32_t>(::getpid());
    for (const char* path : {"/tmp/.brimel-update-1 (deleted)", "/opt/x/renamed", "/usr/bin/brimel (deleted)"}) {
        fake.set_image_path(self, path);
        fake.set_front(self);
        const auto name = foreground_app_name(fake);
        EXPECT_EQ(name, "Brimel") << path;
        EXPECT_TRUE(is_own_app(name)) << path;
    }
}

TEST(ForegroundAppName, NoProcessInFrontIsNoneAndLeavesTheCacheAlone) {
    platform::FixedForegroundApp fake;
    EXPECT_EQ(foreground_app_name(fake), std::nullopt);

    fake.bring_to_front("C:\\x\\chrome.exe");
    uint32_t chrome = front_pid(fake);
    EXPECT_EQ(foreground_app_name(fake), "Chrome");

    // Having nobody in front must not overwrite the entry for Chrome, which the last lines depend
    // on.
    fake.set_front(std::nullopt);
    EXPECT_EQ(foreground_app_name(fake), std::nullopt);
    // Process id 0 counts as no process, just like an absent id.
    fake.set_front(0);
    EXPECT_EQ(foreground_app_name(fake), std::nullopt);

    fake.set_front(chrome);
    EXPECT_EQ(foreground_app_name(fake), "Chrome");
    // Chrome was asked for twice but looked up once, so its entry survived both empty answers.
    EXPECT_EQ(fake.path_queries(), 1);
}

// The counts follow the single entry: Slack costs one query and its repeat none, Notion makes two,
// and going back to Slack makes three.
TEST(ForegroundAppName, OneCachedEntryForTheLastProcess) {
    platform::FixedForegroundApp fake;
    fake.bring_to_front("C:\\x\\slack.exe");
    uint32_t slack = front_pid(fake);
    EXPECT_EQ(foreground_app_name(fake), "Slack");
    EXPECT_EQ(foreground_app_name(fake), "Slack");
    EXPECT_EQ(fake.path_queries(), 1);

    fake.bring_to_front("C:\\x\\notion.exe");
    EXPECT_EQ(foreground_app_name(fake), "Notion");
    EXPECT_EQ(fake.path_queries(), 2);

    // The entry now names the other process, so the first one is queried again.
    fake.set_front(slack);
    EXPECT_EQ(foreground_app_name(fake), "Slack");
    EXPECT_EQ(fake.path_queries(), 3);
}

// A failed lookup is remembered like a name, so a process that refuses to be opened is not queried
// on each call.
TEST(ForegroundAppName, AProcessThatCannotBeOpenedStaysNoneFromTheCache) {
    platform::FixedForegroundApp fake;
    fake.bring_to_front("unused");
    uint32_t locked = front_pid(fake);
    // The path is withdrawn before the first lookup; bring_to_front served only to obtain a new
    // process id.
    fake.set_image_path(locked, std::nullopt);

    EXPECT_EQ(foreground_app_name(fake), std::nullopt);
    fake.set_image_path(locked, "C:\\x\\excel.exe");
    EXPECT_EQ(foreground_app_name(fake), std::nullopt);
    EXPECT_EQ(fake.path_queries(), 1);
}

// The entry is matched by process id alone, so a changed path behind the same id goes unnoticed
// while the entry lasts.
TEST(ForegroundAppName, AReusedProcessIdKeepsTheOldNameUntilAnotherProcessCameInBetween) {
    platform::FixedForegroundApp fake;
    fake.bring_to_front("C:\\x\\outlook.exe");
    uint32_t pid = front_pid(fake);
    EXPECT_EQ(foreground_app_name(fake), "Outlook");

    fake.set_image_path(pid, "C:\\x\\winword.exe");
    EXPECT_EQ(foreground_app_name(fake), "Outlook");

    // Excel takes over the only entry, which forces a new lookup for the first id and brings out
    // "Word".
    fake.bring_to_front("C:\\x\\excel.exe");
    EXPECT_EQ(foreground_app_name(fake), "Excel");
    fake.set_front(pid);
    EXPECT_EQ(foreground_app_name(fake), "Word");
}

}  // namespace
}  // namespace brimel::clipboard
