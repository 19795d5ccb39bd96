/*
 * Tests the reading of shortcut texts such as "Control+Shift+Space" into modifier bits and an X
 * keysym name. Hand-written tables cover the spellings, the exact errors and the key names on
 * their own. A sweep then joins each key name with each non-empty set of modifiers, and a JSON
 * table of key presses ties the parser to what the settings page really records. A change to a key
 * name or an error text therefore usually touches several of these tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shortcut/accelerator.hpp"

namespace brimel::shortcut {
namespace {

// Short names for the tables, joined with |. The sweep further down also relies on the bit values:
// Control 1, Alt 2, Shift 4 and Super 8.
constexpr unsigned C = kModControl, A = kModAlt, S = kModShift, W = kModSuper;

TEST(ParseAccelerator, ReadsModifiersAndTheKeysKeysym) {
    struct Case {
        const char* text;
        unsigned modifiers;
        const char* keysym;
    };
    // The plus sign is both separator and key. In "Control++" the first one ends the modifier and
    // the second is the key. Letters give lower-case keysyms even with Shift. A character without
    // a keysym name of its own gives U and its code point in hex: the bytes C3 A9 are U+00E9,
    // hence "U00E9".
    const Case cases[] = {
        // What the settings page records.
        {"Control+Shift+Space", C | S, "space"},
        {"Control+K", C, "k"},
        {"Alt+Return", A, "Return"},
        {"Super+Space", W, "space"},
        {"Control+Alt+Shift+Super+A", C | A | S | W, "a"},
        {"Control+Q", C, "q"},
        {"Control+1", C, "1"},
        {"Shift+F5", S, "F5"},
        {"Control+F24", C, "F24"},
        {"Control+Up", C, "Up"},
        {"Alt+Left", A, "Left"},
        {"Alt+Tab", A, "Tab"},
        {"Control+Backspace", C, "BackSpace"},
        {"Control+Delete", C, "Delete"},
        {"Control+Home", C, "Home"},
        {"Control+PageUp", C, "Prior"},
        {"Control+PageDown", C, "Next"},
        {"Control+/", C, "slash"},
        {"Shift+?", S, "question"},
        {"Control+,", C, "comma"},
        {"Control+\\", C, "backslash"},
        {"Control++", C, "plus"},
        {"Control+Shift++", C | S, "plus"},
        {"Control+\xC3\xA9", C, "U00E9"},        // é
        {"Control+\xE2\x82\xAC", C, "U20AC"},    // €
        // Other spellings: aliases, letter case, blanks, physical key codes.
        {"Ctrl+Shift+space", C | S, "space"},
        {"control+shift+SPACE", C | S, "space"},
        {" Control + Shift + Space ", C | S, "space"},
        {"CmdOrCtrl+K", C, "k"},
        {"CommandOrControl+K", C, "k"},
        {"Cmd+K", W, "k"},
        {"Meta+K", W, "k"},
        {"Win+K", W, "k"},
        {"Option+K", A, "k"},
        {"Control+Control+K", C, "k"},
        {"Control+KeyA", C, "a"},
        {"Control+Digit0", C, "0"},
        {"Control+Numpad5", C, "KP_5"},
        {"Control+NumpadAdd", C, "KP_Add"},
        {"Control+Enter", C, "Return"},
        {"Control+Esc", C, "Escape"},
        {"Control+ArrowDown", C, "Down"},
        {"Control+f12", C, "F12"},
        {"Control+F35", C, "F35"},
        {"Control+Plus", C, "plus"},
        {"Control+Backquote", C, "grave"},
        // A key alone is a shortcut too.
        {"F8", 0, "F8"},
        {"+", 0, "plus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, (Accelerator{c.modifiers, c.keysym}));
    }
}

TEST(ParseAccelerator, RefusesWhatNamesNoSingleKnownKey) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A modifier in last place is not a key, so "Control+Shift" names none, whereas "A+Control"
    // has its key too early. Function keys run from F1 to F35, so F0 and F36 are both unknown. The
    // last two rows are a byte that is not valid UTF-8 and a control character.
    const Case cases[] = {
        {"", "the shortcut is empty"},
        {"   ", "the shortcut is empty"},
        {"Control+", "the shortcut \"Control+\" names no key"},
        {"Control+Shift", "the shortcut \"Control+Shift\" names no key"},
        {"Super", "the shortcut \"Super\" names no key"},
        {"Hyper+A", "unknown modifier \"Hyper\" in the shortcut \"Hyper+A\""},
        {"Control+Foo+A", "unknown modifier \"Foo\" in the shortcut \"Control+Foo+A\""},
        {"Control+A+B", "the shortcut \"Control+A+B\" names more than one key (\"A\" and \"B\")"},
        {"Space+Return", "the shortcut \"Space+Return\" names more than one key (\"Space\" and \"Return\")"},
        {"A+Control", "the key must come last in the shortcut \"A+Control\""},
        {"Control++A", "the shortcut \"Control++A\" has an empty name between two \"+\""},
        {"+Control+A", "the shortcut \"+Control+A\" has an empty name between two \"+\""},
        {"Control+Foo", "unknown key \"Foo\" in the shortcut \"Control+Foo\""},
        {"Control+AB", "unknown key \"AB\" in the shortcut \"Control+AB\""},
        {"Control+F0", "unknown key \"F0\" in the shortcut \"Control+F0\""},
        {"Control+F36", "unknown key \"F36\" in the shortcut \"Control+F36\""},
        {"Control+F123", "unknown key \"F123\" in the shortcut \"Control+F123\""},
        {"Control+KeyAB", "unknown key \"KeyAB\" in the shortcut \"Control+KeyAB\""},
        {"Control+Dead", "unknown key \"Dead\" in the shortcut \"Control+Dead\""},
        {"Control+Unidentified", "unknown key \"Unidentified\" in the shortcut \"Control+Unidentified\""},
        {"Control+\xC3\xA9\xC3\xA9", "unknown key \"\xC3\xA9\xC3\xA9\" in the shortcut \"Control+\xC3\xA9\xC3\xA9\""},
        {"Control+\xFF", "unknown key \"\xFF\" in the shortcut \"Control+\xFF\""},
        {"Control+\x01", "unknown key \"\x01\" in the shortcut \"Control+\x01\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_accelerator(c.text);
        // The message reads the parsed value only if the assertion fails, which is exactly when
        // there is a value to read.
        ASSERT_FALSE(parsed) << "parsed as " << parsed->keysym;
        EXPECT_EQ(parsed.error(), c.error);
    }
    // A long text is quoted cut, wherever it stands in the error.
    const std::string long_key = "Control+" + std::string(300, 'K');
    const auto parsed = parse_accelerator(long_key);
    ASSERT_FALSE(parsed);
    // Each quoted piece is cut at 200 bytes by itself. "Control+" takes 8 of them, so the whole
    // text keeps 192 K's, while the key name quoted alone keeps 200.
    const std::string cut = "\"" + long_key.substr(0, 200) + "\u2026\"";
    EXPECT_EQ(parsed.error(), "unknown key \"" + std::string(200, 'K') + "\u2026\" in the shortcut " + cut);
}

// Every key name the settings page can put after its modifiers, with every set of modifiers it
// can record: its own names, the physical codes it reduces, and the browser's key values it
// passes on.
TEST(ParseAccelerator, AcceptsEveryTextTheSettingsPageRecords) {
    std::vector<std::string> keys = {"Space", "Up", "Down", "Left", "Right", "Return", "Tab", "Backspace", "Delete"};
    for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
    // The page's function keys end at F24, although the parser goes on to F35.
    for (int f = 1; f <= 24; ++f) keys.push_back("F" + std::to_string(f));
    for (const char* value : {"Home", "End", "PageUp", "PageDown", "Insert", "CapsLock", "NumLock", "ScrollLock",
                              "Pause", "PrintScreen", "ContextMenu", "Clear", "AltGraph", "AudioVolumeUp",
                              "AudioVolumeDown", "AudioVolumeMute", "MediaPlayPause", "MediaTrackNext",
                              "MediaTrackPrevious", "MediaStop"})
        keys.emplace_back(value);
    // The printable ASCII range without letters and digits leaves 32 signs. The plus sign is among
    // them, so texts like "Control+Alt++" are covered too.
    for (char c = '!'; c <= '~'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(c))) keys.emplace_back(1, c);
    for (const char* character : {"\xC3\xA9", "\xC3\xB9", "\xC3\xA7", "\xC3\x9F", "\xC2\xA7", "\xC2\xB2", "\xC2\xB5"})
        keys.emplace_back(character);

    const char* names[] = {"Control", "Alt", "Shift", "Super"};
    // Each number from 1 to 15 is a set of modifiers, with bit 0 standing for the first name. For
    // example, 5 is binary 0101 and gives "Control+Shift+". The same number is later expected as
    // the parsed modifiers, so the order of the names must follow the modifier bits.
    for (unsigned set = 1; set < 16; ++set) {
        std::string prefix;
        for (unsigned bit = 0; bit < 4; ++bit)
            if (set & (1u << bit)) prefix += std::string(names[bit]) + "+";
        for (const auto& key : keys) {
            const auto parsed = parse_accelerator(prefix + key);
            ASSERT_TRUE(parsed) << prefix + key << ": " << parsed.error();
            EXPECT_EQ(parsed->modifiers, set) << prefix + key;
            // Only some name is required here; the exact names are checked in the tables.
            EXPECT_FALSE(parsed->keysym.empty());
        }
    }
}

// The page's table of key presses and the accelerators it records from them (shared with its
// own tests): each must parse to the keysym the table names, or be refused where it names none.
TEST(ParseAccelerator, ReadsWhatTheRecorderProducesFromItsKeyPresses) {
    std::ifstream in(BRIMEL_ACCELERATOR_CASES);
    ASSERT_TRUE(in) << BRIMEL_ACCELERATOR_CASES;
    // The last argument turns exceptions off. Broken JSON then gives a discarded value, which is
    // not an array, so the next assertion reports it with the file's path.
    const auto cases = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(cases.is_array() && !cases.empty()) << BRIMEL_ACCELERATOR_CASES;
    int recorded = 0;
    for (const auto& c : cases) {
        const auto& accelerator = c.at("accelerator");
        // The recorder made no shortcut of this key press, so there is nothing to parse and the
        // row does not count as recorded.
        if (accelerator.is_null()) continue;
        ++recorded;
        const std::string text = accelerator.get<std::string>();
        SCOPED_TRACE(c.at("case").get<std::string>() + ": " + text);
        const auto& event = c.at("event");
        unsigned held = 0;
        // A flag that the event leaves out counts as a key not held.
        if (event.value("ctrlKey", false)) held |= kModControl;
        if (event.value("altKey", false)) held |= kModAlt;
        if (event.value("shiftKey", false)) held |= kModShift;
        if (event.value("metaKey", false)) held |= kModSuper;
        const auto parsed = parse_accelerator(text);
        // The page can record a text that the parser does not know; the table marks such rows with
        // a null keysym, and they must be refused.
        if (c.at("keysym").is_null()) {
            EXPECT_FALSE(parsed) << "parsed as " << parsed->keysym;
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error();
        // The modifiers are compared with the event's own flags, not with the text, so a recorder
        // that dropped one would be noticed too.
        EXPECT_EQ(parsed->modifiers, held);
        EXPECT_EQ(parsed->keysym, c.at("keysym").get<std::string>());
    }
    // If every accelerator in the table were null, the loop would pass without parsing anything.
    EXPECT_GT(recorded, 0);
}

TEST(KeysymNameForKey, MapsToXNames) {
    struct Case {
        const char* key;
        const char* keysym;
    };
    // An unknown key gives an empty name here instead of an error. The bytes C3 B1 are the letter
    // U+00F1 and get a U name, but C2 85 is U+0085, a control character, and gets none.
    const Case cases[] = {
        {"Space", "space"}, {"a", "a"},           {"Z", "z"},          {"KeyQ", "q"},
        {"Digit7", "7"},    {"F1", "F1"},         {"PageUp", "Prior"}, {"PrintScreen", "Print"},
        {"ContextMenu", "Menu"}, {"-", "minus"},  {"=", "equal"},      {"[", "bracketleft"},
        {"'", "apostrophe"}, {"`", "grave"},      {"~", "asciitilde"}, {"\"", "quotedbl"},
        {"\xC3\xB1", "U00F1"}, {"", ""},          {"Nope", ""},        {"\xC2\x85", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(keysym_name_for_key(c.key), c.keysym) << c.key;
}

}  // namespace
}  // namespace brimel::shortcut
