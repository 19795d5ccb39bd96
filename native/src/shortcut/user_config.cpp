#include "shortcut/user_config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel {

namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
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

std::string errno_text(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::filesystem::path user_config_path(const AppHandle& app) {
    const std::filesystem::path relative = std::filesystem::path(".brimel") / "config.json";
    if (const auto& home = app.folders().home) return *home / relative;
    return relative;
}

std::string load_global_shortcut(const AppHandle& app) {
    if (const auto text = read_whole_file(user_config_path(app)))
        if (auto shortcut = shortcut_member(*text)) return std::move(*shortcut);
    return kDefaultGlobalShortcut;
}

Status save_global_shortcut(const AppHandle& app, const std::string& accelerator) {
    const auto path = user_config_path(app);
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return fail("could not create the folder " + path.parent_path().string() + ": " + ec.message());
    }
    const std::string text = "{\"shortcut\":" + json_quote(accelerator) + "}";

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno_text("could not open", path, errno));
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(errno_text("could not write", path, error));
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return fail(errno_text("could not write", path, errno));
    return {};
}

}  // namespace brimel
