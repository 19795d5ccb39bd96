// Start at log-on on a freedesktop desktop: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) that starts the program with `--autostarted`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart.hpp"

namespace brimel::platform {

inline constexpr const char* kAutostartArgument = "--autostarted";

// $XDG_CONFIG_HOME/autostart when that is an absolute path, else $HOME/.config/autostart; none
// without either.
std::optional<std::filesystem::path> xdg_autostart_folder_from_env();

// The running program's executable (/proc/self/exe resolved); none when it cannot be read.
std::optional<std::filesystem::path> own_executable_path();

// One argument as an Exec value writes it: quoted, with the characters that are special inside
// quotes, "%" and the value's own escapes escaped.
std::string desktop_exec_argument(std::string_view argument);

// The arguments of an Exec value, read back by the same rules; none when a quote is left open.
std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view value);

class XdgAutostart : public Autostart {
public:
    XdgAutostart(std::optional<std::filesystem::path> folder, std::optional<std::filesystem::path> executable,
                 std::string name);

    // The entry exists, starts this executable, and is neither hidden nor switched off.
    Result<bool> is_enabled() override;
    // Writes the entry whole (a temporary file renamed over it), mode 0600, creating the missing
    // folders 0700.
    Status enable() override;
    // Removes the entry; none is no error.
    Status disable() override;

    // The entry's path; none without a folder.
    std::optional<std::filesystem::path> entry_path() const;
    // The entry's text for this executable.
    std::string entry_text() const;

private:
    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> executable_;
    std::string name_;
};

}  // namespace brimel::platform
