/*
 * Turns a shortcut text into modifier bits and one X keysym name. The parser cuts the text at each
 * "+", takes the parts before the last as modifiers and hands the last to keysym_name_for_key,
 * which tries a single character, then the name table, then the patterns for letters, digits,
 * keypad digits and function keys. An empty keysym name means that the text is no key, and the
 * parser turns it into an error. Nothing is kept between calls.
 */
#include "shortcut/accelerator.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "util/text.hpp"

namespace brimel::shortcut {

namespace {

// A spelling and the keysym name it stands for; both are views of string literals, so they stay
// valid for the whole run.
struct Name {
    std::string_view name;
    std::string_view value;
};

struct ModifierName {
    std::string_view name;
    unsigned bit;
};

// Several spellings share one bit. "Cmd" and "Command" alone mean Super, while the "Cmd or Ctrl"
// forms mean Control.
constexpr std::array kModifierNames = {
    ModifierName{"Control", kModControl},     ModifierName{"Ctrl", kModControl},
    ModifierName{"CmdOrCtrl", kModControl},   ModifierName{"CommandOrControl", kModControl},
    ModifierName{"CmdOrControl", kModControl}, ModifierName{"CommandOrCtrl", kModControl},
    ModifierName{"Alt", kModAlt},             ModifierName{"Option", kModAlt},
    ModifierName{"Shift", kModShift},         ModifierName{"Super", kModSuper},
    ModifierName{"Meta", kModSuper},          ModifierName{"Cmd", kModSuper},
    ModifierName{"Command", kModSuper},       ModifierName{"Win", kModSuper},
};

// Key names with more than one character, as the page records them (its own names and the
// browser's key values) and as people write them; the value is the X keysym name.
constexpr std::array kNamedKeys = {
    Name{"Space", "space"},
    Name{"Return", "Return"},
    Name{"Enter", "Return"},
    Name{"Tab", "Tab"},
    Name{"Backspace", "BackSpace"},
    Name{"Delete", "Delete"},
    Name{"Del", "Delete"},
    Name{"Insert", "Insert"},
    Name{"Ins", "Insert"},
    Name{"Escape", "Escape"},
    Name{"Esc", "Escape"},
    Name{"Home", "Home"},
    Name{"End", "End"},
    Name{"PageUp", "Prior"},
    Name{"PageDown", "Next"},
    Name{"Up", "Up"},
    Name{"Down", "Down"},
    Name{"Left", "Left"},
    Name{"Right", "Right"},
    Name{"ArrowUp", "Up"},
    Name{"ArrowDown", "Down"},
    Name{"ArrowLeft", "Left"},
    Name{"ArrowRight", "Right"},
    Name{"CapsLock", "Caps_Lock"},
    Name{"NumLock", "Num_Lock"},
    Name{"ScrollLock", "Scroll_Lock"},
    Name{"Pause", "Pause"},
    Name{"PrintScreen", "Print"},
    Name{"ContextMenu", "Menu"},
    Name{"Clear", "Clear"},
    Name{"Help", "Help"},
    Name{"AltGraph", "ISO_Level3_Shift"},
    // Physical key codes of the punctuation keys, and a spelled-out plus.
    Name{"Minus", "minus"},
    Name{"Equal", "equal"},
    Name{"Plus", "plus"},
    Name{"BracketLeft", "bracketleft"},
    Name{"BracketRight", "bracketright"},
    Name{"Backslash", "backslash"},
    Name{"Semicolon", "semicolon"},
    Name{"Quote", "apostrophe"},
    Name{"Comma", "comma"},
    Name{"Period", "period"},
    Name{"Slash", "slash"},
    Name{"Backquote", "grave"},
    Name{"IntlBackslash", "less"},
    // The numeric keypad's own keys.
    Name{"NumpadAdd", "KP_Add"},
    Name{"NumpadSubtract", "KP_Subtract"},
    Name{"NumpadMultiply", "KP_Multiply"},
    Name{"NumpadDivide", "KP_Divide"},
    Name{"NumpadDecimal", "KP_Decimal"},
    Name{"NumpadEnter", "KP_Enter"},
    // Media keys by the browser's key values.
    Name{"AudioVolumeUp", "XF86AudioRaiseVolume"},
    Name{"AudioVolumeDown", "XF86AudioLowerVolume"},
    Name{"AudioVolumeMute", "XF86AudioMute"},
    Name{"MediaPlayPause", "XF86AudioPlay"},
    Name{"MediaStop", "XF86AudioStop"},
    Name{"MediaTrackNext", "XF86AudioNext"},
    Name{"MediaTrackPrevious", "XF86AudioPrev"},
};

// The printable ASCII characters that are no letter or digit, by their keysym names.
constexpr std::array kPunctuation = {
    Name{"!", "exclam"},      Name{"\"", "quotedbl"},    Name{"#", "numbersign"},  Name{"$", "dollar"},
    Name{"%", "percent"},     Name{"&", "ampersand"},    Name{"'", "apostrophe"},  Name{"(", "parenleft"},
    Name{")", "parenright"},  Name{"*", "asterisk"},     Name{"+", "plus"},        Name{",", "comma"},
    Name{"-", "minus"},       Name{".", "period"},       Name{"/", "slash"},       Name{":", "colon"},
    Name{";", "semicolon"},   Name{"<", "less"},         Name{"=", "equal"},       Name{">", "greater"},
    Name{"?", "question"},    Name{"@", "at"},           Name{"[", "bracketleft"}, Name{"\\", "backslash"},
    Name{"]", "bracketright"}, Name{"^", "asciicircum"}, Name{"_", "underscore"},  Name{"`", "grave"},
    Name{"{", "braceleft"},   Name{"|", "bar"},          Name{"}", "braceright"},  Name{"~", "asciitilde"},
};

constexpr int kLastFunctionKey = 35;  // X knows F1 … F35

// Changes ASCII letters only and does not depend on the locale; the bytes of a multi-byte
// character pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool starts_with_name(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && same_name(text.substr(0, prefix.size()), prefix);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Blanks here are the space and the tab; a text of nothing else gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<unsigned> modifier_bit(std::string_view name) {
    for (const auto& m : kModifierNames)
        if (same_name(name, m.name)) return m.bit;
    return std::nullopt;
}

// `key` must not be empty, as its first byte is read at once. An empty answer sends the caller on
// to the longer names.
std::string single_character_keysym(std::string_view key) {
    const char c = key[0];
    if (key.size() == 1) {
        if (is_ascii_letter(c)) return std::string(1, ascii_lower(c));
        if (is_ascii_digit(c)) return std::string(1, c);
        for (const auto& p : kPunctuation)
            if (p.name == key) return std::string(p.value);
        return {};
    }
    // One non-ASCII character: X names every Unicode character "U" + its hexadecimal code.
    const auto decoded = decode_utf8_at(key, 0);
    // The one decoded character must fill the whole text, which turns away names such as "Up".
    // Codes from 0x80 to 0x9F are control characters and name no key.
    if (decoded.len != key.size() || !is_valid_utf8(key) || decoded.cp < 0xA0) return {};
    char buffer[16];
    // At least four digits, more when the code needs them: "é" is 0xE9 and gives "U00E9", while
    // 0x1F600 gives "U1F600". Even eight digits with the "U" and the end mark fit the buffer.
    std::snprintf(buffer, sizeof buffer, "U%04X", static_cast<unsigned>(decoded.cp));
    return buffer;
}

std::string quoted(std::string_view text) { return "\"" + cut_for_error(text) + "\""; }

}  // namespace

std::string keysym_name_for_key(std::string_view key) {
    if (key.empty()) return {};
    // Letters come back in lower case, so "A" and "a" name the same key; Shift has to be given as
    // a modifier.
    if (const auto single = single_character_keysym(key); !single.empty()) return single;
    for (const auto& k : kNamedKeys)
        if (same_name(key, k.name)) return std::string(k.value);
    // The exact lengths keep these patterns to one final character: "KeyA" gives "a", "Digit5"
    // gives "5" and "Numpad7" gives "KP_7".
    if (key.size() == 4 && starts_with_name(key, "Key") && is_ascii_letter(key[3]))
        return std::string(1, ascii_lower(key[3]));
    if (key.size() == 6 && starts_with_name(key, "Digit") && is_ascii_digit(key[5])) return std::string(1, key[5]);
    if (key.size() == 7 && starts_with_name(key, "Numpad") && is_ascii_digit(key[6]))
        return "KP_" + std::string(1, key[6]);
    // The first digit may not be zero, so "F0" and "F05" are no keys.
    if ((key.size() == 2 || key.size() == 3) && (key[0] == 'F' || key[0] == 'f') && is_ascii_digit(key[1]) &&
        key[1] != '0' && (key.size() == 2 || is_ascii_digit(key[2]))) {
        // At most two digits get here, so stoi can neither fail nor overflow. "F35" passes; "F36"
        // falls through to the empty answer.
        const int number = std::stoi(std::string(key.substr(1)));
        if (number <= kLastFunctionKey) return "F" + std::to_string(number);
    }
    return {};
}

Result<Accelerator> parse_accelerator(std::string_view text) {
    if (trim_blanks(text).empty()) return fail("the shortcut is empty");
    const std::string whole = quoted(text);

    // The parts are views into `text`, trimmed one by one: "Control + Shift+Space" gives
    // "Control", "Shift" and "Space".
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const auto plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            parts.push_back(trim_blanks(text.substr(start)));
            break;
        }
        parts.push_back(trim_blanks(text.substr(start, plus - start)));
        start = plus + 1;
    }
    // A text that ends in "++" names the plus key itself ("Control++", "+").
    if (parts.size() >= 2 && parts.back().empty() && parts[parts.size() - 2].empty()) {
        // "Control++" was cut into "Control", "" and "". Dropping the last and overwriting the
        // other empty part leaves "Control" and "+"; a lone "+" ends as just "+". Without this
        // step both would be refused for an empty name.
        parts.pop_back();
        parts.back() = "+";
    }

    Accelerator accelerator;
    const std::string_view key = parts.back();
    // Stops before the last part, which is the key.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto part = parts[i];
        if (part.empty()) return fail("the shortcut " + whole + " has an empty name between two \"+\"");
        if (const auto bit = modifier_bit(part)) {
            // Repeating a modifier has no effect: "Ctrl+Control+A" sets the Control bit once.
            accelerator.modifiers |= *bit;
            continue;
        }
        // A part that is no modifier always ends the parse; what follows only picks the message.
        // "Foo+A" has an unknown modifier, "A+Shift" has its key in the wrong place, and "A+B" has
        // two keys.
        if (keysym_name_for_key(part).empty()) return fail("unknown modifier " + quoted(part) + " in the shortcut " + whole);
        if (key.empty() || modifier_bit(key)) return fail("the key must come last in the shortcut " + whole);
        return fail("the shortcut " + whole + " names more than one key (" + quoted(part) + " and " + quoted(key) + ")");
    }
    // Needed after the loop as well, which looks only at the parts before the last: "Control"
    // never enters it, and "Control+" leaves an empty key.
    if (key.empty() || modifier_bit(key)) return fail("the shortcut " + whole + " names no key");
    accelerator.keysym = keysym_name_for_key(key);
    if (accelerator.keysym.empty()) return fail("unknown key " + quoted(key) + " in the shortcut " + whole);
    return accelerator;
}

}  // namespace brimel::shortcut
