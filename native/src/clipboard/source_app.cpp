#include "clipboard/source_app.hpp"

#include <unistd.h>

#include <map>
#include <mutex>

#include "util/text.hpp"

namespace brimel::clipboard {

namespace {

const std::map<std::string, std::string, std::less<>>& app_name_map() {
    static const std::map<std::string, std::string, std::less<>> map = {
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
        {"brimel.exe", kOwnAppDisplayName},
        // The same programs under the names of their Linux files.
        {"code", "VS Code"},
        {"code-oss", "VS Code"},
        {"cursor", "Cursor"},
        {"chrome", "Chrome"},
        {"google-chrome", "Chrome"},
        {"google-chrome-stable", "Chrome"},
        {"chromium", "Chrome"},
        {"chromium-browser", "Chrome"},
        {"msedge", "Edge"},
        {"microsoft-edge", "Edge"},
        {"microsoft-edge-stable", "Edge"},
        {"firefox", "Firefox"},
        {"firefox-esr", "Firefox"},
        {"firefox-bin", "Firefox"},
        {"slack", "Slack"},
        {"discord", "Discord"},
        {"notion-app", "Notion"},
    };
    return map;
}

// One entry for the whole process: the last process looked up and what it was named (a failed
// lookup is remembered too), so that captures from the same application do not query it again.
struct AppNameCache {
    std::mutex mutex;
    bool filled = false;
    uint32_t pid = 0;
    std::optional<std::string> name;
};

AppNameCache& app_name_cache() {
    static AppNameCache cache;
    return cache;
}

std::string_view after_last_separator(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> name_of_process(platform::ForegroundApp& platform, uint32_t pid) {
    std::optional<std::string> path = platform.process_image_path(pid);
    if (!path) return std::nullopt;
    // A program whose file was replaced on disk (as an upgrade does) keeps running under its old
    // name, which the system then marks.
    std::string_view shown = *path;
    constexpr std::string_view kReplacedMark = " (deleted)";
    if (shown.ends_with(kReplacedMark)) shown.remove_suffix(kReplacedMark.size());
    std::string_view file_name = trim_white_space(after_last_separator(shown));
    if (file_name.empty()) return std::nullopt;
    return app_display_name(file_name);
}

}  // namespace

std::optional<std::string> foreground_app_name(platform::ForegroundApp& platform) {
    std::optional<uint32_t> pid = platform.foreground_process_id();
    if (!pid || *pid == 0) return std::nullopt;
    // Our own window is the program itself whatever its file is called now.
    if (*pid == static_cast<uint32_t>(::getpid())) return std::string(kOwnAppDisplayName);

    AppNameCache& cache = app_name_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.filled && cache.pid == *pid) return cache.name;
    }
    // The platform is queried without the lock; two lookups racing for a new process both query,
    // and the later store wins.
    std::optional<std::string> name = name_of_process(platform, *pid);
    {
        std::lock_guard lock(cache.mutex);
        cache.filled = true;
        cache.pid = *pid;
        cache.name = name;
    }
    return name;
}

std::string app_display_name(std::string_view file_name_or_path) {
    std::string_view file_name = after_last_separator(trim_white_space(file_name_or_path));
    std::string lower = ascii_lower(file_name);
    const auto& map = app_name_map();
    if (auto it = map.find(lower); it != map.end()) return it->second;
    constexpr std::string_view kExe = ".exe";
    if (lower.size() > kExe.size() && lower.ends_with(kExe)) {
        lower.resize(lower.size() - kExe.size());
        return lower;
    }
    return std::string(file_name);
}

bool is_own_app(const std::optional<std::string>& display_name) {
    return display_name && ascii_lower(*display_name) == ascii_lower(kOwnAppDisplayName);
}

}  // namespace brimel::clipboard
