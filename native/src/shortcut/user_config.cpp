#include "shortcut/user_config.hpp"

#include <optional>
#include <system_error>

#include "util/file_io.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::shortcut {

namespace {

// Far beyond a file that names one shortcut; a larger one is not read.
constexpr size_t kMaxConfigBytes = 1024 * 1024;

std::optional<std::string> read_config_text(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto bytes = read_file(path, kMaxConfigBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> shortcut_member(const std::string& text) {
    // The JSON parser would skip a byte-order mark; such a file is not JSON text here.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    if (!is_valid_utf8(text)) return std::nullopt;
    const auto value = SortedJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    const auto member = value.find("shortcut");
    if (member == value.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

}  // namespace

std::filesystem::path user_config_path(const std::optional<std::filesystem::path>& home) {
    const std::filesystem::path relative = std::filesystem::path(".brimel") / "config.json";
    if (home) return *home / relative;
    return relative;
}

std::string load_global_shortcut(const std::optional<std::filesystem::path>& home) {
    if (const auto text = read_config_text(user_config_path(home)))
        if (auto shortcut = shortcut_member(*text)) return std::move(*shortcut);
    return kDefaultGlobalShortcut;
}

Status save_global_shortcut(const std::optional<std::filesystem::path>& home, const std::string& accelerator) {
    const auto path = user_config_path(home);
    // The folder is the program's alone, and like its other files it is for the user's eyes only.
    if (path.has_parent_path()) TRY(make_private_folder(path.parent_path()));
    const std::string text = "{\"shortcut\":" + json_quote(accelerator) + "}";

    // A new file under the old name, never the old one rewritten: a crash while saving leaves
    // the previous shortcut in place.
    const auto written = write_file_atomically(path, text, 0600, FolderSync::BestEffort);
    if (!written) {
        // A name that takes no new file (a folder not writable, a folder in the file's place) is
        // one that cannot be opened; the rest fails in the writing.
        const auto [step, error] = written.error();
        const bool refused = step == WriteStep::Create || step == WriteStep::Rename;
        return fail((refused ? "could not open " : "could not write ") + path.string() + ": " + errno_text(error));
    }
    return {};
}

}  // namespace brimel::shortcut
