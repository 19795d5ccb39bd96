// The fixed description of the application that the desktop shell works from: identity, the one
// window `main`, the updater settings, package information and the default window icon.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brimel::shell {

inline constexpr const char* kProductName = "Brimel";

struct MainWindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Brimel";
    double width = 1200.0, height = 800.0;
    double min_width = 800.0, min_height = 600.0;
    bool visible = false;
    bool skip_taskbar = true;
    bool resizable = true;
    bool decorations = true;
    bool center = false;
    bool focus = true;
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool use_https_scheme = false;
};

struct PackageInfo {
    std::string name = "Brimel";
    int major = 1, minor = 5, patch = 1;
    std::string authors = "Pellovara";
    std::string description = "Brimel - AI-powered clipboard manager";
    std::string package_name = "brimel";
};

struct WindowIcon {
    uint32_t width = 32, height = 32;
    std::vector<uint8_t> rgba;  // 32 * 32 * 4 bytes
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    MainWindowConfig main_window;
    nlohmann::json plugins;  // {"updater": {"endpoints": [...], "pubkey": "..."}}
    PackageInfo package;
    WindowIcon default_window_icon;
};

AppConfig build_app_context();

}  // namespace brimel::shell
