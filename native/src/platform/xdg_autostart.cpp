/*
 * Turns start at log-on on and off by writing or removing one desktop entry, and answers whether
 * it is on by reading that entry back. No state is cached, so a change made by another program
 * shows at the next call. Writing runs the executable path through quoting, percent doubling and
 * value escaping; reading undoes these in the reverse order, so that the path can be compared with
 * the one held by the object. The two directions must therefore change together.
 */
#include "platform/xdg_autostart.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/known_folders.hpp"
#include "util/file_io.hpp"

namespace brimel::platform {

namespace {

// A desktop entry is a few lines; anything far larger is not ours.
constexpr size_t kMaxEntryBytes = 1 << 20;
constexpr const char* kNoFolderText = "no home folder to keep the start-at-log-on entry in";

// The value escapes of desktop entries (\s \n \t \r \\), undone.
std::string unescape_value(std::string_view value) {
    // One pass from left to right, so an escaped backslash never joins the letter after it: the
    // three characters \\n give \n as two characters, not a line feed. A lone backslash at the end
    // stays.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default:
                // An unknown escape keeps its backslash, so no text is lost.
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since the length below needs a character to be found. For "
    // Exec " the first is at 2 and the last at 5, which gives a length of 4.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The keys of the group [Desktop Entry] (the first of each key wins).
std::map<std::string, std::string, std::less<>> desktop_entry_keys(const std::string& text) {
    std::map<std::string, std::string, std::less<>> keys;
    bool in_entry = false;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // For a last line without a line feed, end is text.size(), so start passes it and the loop
        // ends.
        start = end + 1;
        const auto trimmed = trim(line);
        if (trimmed.empty() || trimmed.starts_with('#')) continue;
        if (trimmed.starts_with('[')) {
            // Each header decides anew, so keys in other groups of the entry are not taken for its
            // own.
            in_entry = trimmed == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        // The first "=" splits the line, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        keys.emplace(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
    }
    return keys;
}

}  // namespace

std::optional<std::filesystem::path> xdg_autostart_folder_from_env() {
    const auto config = known_folders_from_env().config;
    if (!config) return std::nullopt;
    return *config / "autostart";
}

std::optional<std::filesystem::path> own_executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

std::string desktop_exec_argument(std::string_view argument) {
    // Inside quotes " ` $ \ take a backslash; then every "%" doubles (no field code); then the
    // value's own escapes, which apply first when the entry is read.
    std::string quoted = "\"";
    // The argument a$b% becomes "a\$b%%" here, and the second loop then doubles the backslash:
    // "a\\$b%%". A backslash in the argument itself ends up as four.
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view value) {
    // The value's escapes must go first, because they hide the backslashes that the quoting rules
    // look for. "a\\$b%%" becomes "a\$b%%", then "a\$b%" after the percent step, and the argument
    // read is a$b%.
    const std::string unescaped = unescape_value(value);
    std::string text;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        text += unescaped[i];
        // Skips the second of a pair; a single "%" with another character after it stays as it is.
        if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') ++i;
    }
    std::vector<std::string> args;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
            ++i;
            continue;
        }
        std::string arg;
        // A quote opens a quoted argument only at its start; inside an unquoted one it is an
        // ordinary character. An empty pair of quotes still yields an empty argument.
        if (text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash before any other character is kept as text.
                if (c == '\\' && i < text.size() && std::strchr("\"`$\\", text[i])) {
                    arg += text[i++];
                    continue;
                }
                arg += c;
            }
            if (!closed) return std::nullopt;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') arg += text[i++];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// Either path may be missing: the methods check for it when called. Without a folder all three
// operations fail; without an executable enabling fails and an existing, readable entry counts as
// not enabled.
XdgAutostart::XdgAutostart(std::optional<std::filesystem::path> folder,
                           std::optional<std::filesystem::path> executable, std::string name)
    : folder_(std::move(folder)), executable_(std::move(executable)), name_(std::move(name)) {}

std::optional<std::filesystem::path> XdgAutostart::entry_path() const {
    if (!folder_) return std::nullopt;
    return *folder_ / (name_ + ".desktop");
}

std::string XdgAutostart::entry_text() const {
    // Without an executable the Exec line would start with an empty quoted argument; enable()
    // refuses that case before it asks for the text.
    const std::string exe = executable_ ? executable_->string() : std::string();
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Brimel\n"
           "Comment=Clipboard manager\n"
           "Exec=" +
           desktop_exec_argument(exe) + " " + kAutostartArgument +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<bool> XdgAutostart::is_enabled() {
    const auto path = entry_path();
    if (!path) return fail(kNoFolderText);
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    // Tested before ec, which can be set for a missing file too: no entry means switched off, not
    // an error. The status follows links, so a link to nothing also counts as missing.
    if (status.type() == std::filesystem::file_type::not_found) return false;
    if (ec) return fail("could not read " + path->string() + ": " + ec.message());
    const auto bytes = read_file(*path, kMaxEntryBytes);
    if (!bytes) return fail("could not read " + path->string() + ": " + bytes.error());
    const std::string text(bytes->begin(), bytes->end());

    const auto keys = desktop_entry_keys(text);
    // A missing key reads as empty, so an entry without the two switches below is not switched
    // off. The views point into keys, which must outlive them.
    const auto get = [&](std::string_view key) -> std::string_view {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string_view{} : std::string_view(it->second);
    };
    if (get("Hidden") == "true" || get("X-GNOME-Autostart-enabled") == "false") return false;
    if (!executable_) return false;
    const auto args = parse_desktop_exec(get("Exec"));
    // Only the program is compared, not the arguments after it. An entry that starts another
    // executable, such as a copy in a different folder, counts as not enabled, and enable() then
    // replaces it.
    return args && !args->empty() && args->front() == executable_->string();
}

Status XdgAutostart::enable() {
    const auto path = entry_path();
    if (!path) return fail(kNoFolderText);
    if (!executable_) return fail("the program's own executable could not be found");
    // The folder holds other programs' entries too: made private when it is new, else left alone.
    TRY(create_private_folders(*folder_));

    const std::string text = entry_text();
    const auto written = write_file_atomically(*path, text, 0600, FolderSync::BestEffort);
    if (!written) {
        const auto [step, error] = written.error();
        if (step == WriteStep::Create) return fail("could not write in " + folder_->string() + ": " + errno_text(error));
        return fail("could not write " + path->string() + ": " + errno_text(error));
    }
    return {};
}

Status XdgAutostart::disable() {
    const auto path = entry_path();
    if (!path) return fail(kNoFolderText);
    std::error_code ec;
    // A missing file makes remove return false without setting ec, so disabling twice succeeds.
    std::filesystem::remove(*path, ec);
    if (ec) return fail("could not remove " + path->string() + ": " + ec.message());
    return {};
}

}  // namespace brimel::platform
