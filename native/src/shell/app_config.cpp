#include "shell/app_config.hpp"

#include "platform/known_folders.hpp"
#include "util/version.hpp"

#include <algorithm>
#include <cmath>

namespace brimel::shell {
namespace {

constexpr const char* kUpdateEndpoint = "https://dl.pellovara.app/latest.json";

// Base64 of the minisign public key file (two lines: the untrusted comment with the key id, then
// "Ed" + key id + Ed25519 key). The secret half signs the release packages and is kept outside the
// repository.
constexpr const char* kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUEwREJFNDk2RkQ1OTZBRQpSV1N1bHRWdlNiNE42aGFo"
    "aXlVbzdBWmh1ZFk5WEFtMzU5Zkt4elpMTVFjOXl0UzdjdURidWZEbgo=";

constexpr uint32_t kIconSize = 32;

struct Rgba {
    float r, g, b, a;
};

// Signed distance from (x, y) to a rounded rectangle; negative inside.
float rounded_rect_distance(float x, float y, float left, float top, float right, float bottom, float radius) {
    float cx = (left + right) / 2, cy = (top + bottom) / 2;
    float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

Rgba over(Rgba top, Rgba bottom) {
    float a = top.a + bottom.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float t, float b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// The colour of one point of the mark: a light clipboard with a clip and three text lines on a
// rounded dark square.
Rgba icon_point(float x, float y) {
    constexpr Rgba kTile{0.11f, 0.13f, 0.20f, 1}, kBoard{0.91f, 0.93f, 0.97f, 1};
    constexpr Rgba kClip{0.48f, 0.55f, 1.00f, 1}, kLine{0.36f, 0.40f, 0.52f, 1};
    Rgba colour{0, 0, 0, 0};
    auto paint = [&](Rgba c, float distance) {
        if (distance < 0) colour = over(c, colour);
    };
    paint(kTile, rounded_rect_distance(x, y, 0.5f, 0.5f, 31.5f, 31.5f, 7));
    paint(kBoard, rounded_rect_distance(x, y, 8, 7, 24, 27, 2.5f));
    paint(kClip, rounded_rect_distance(x, y, 12, 4.5f, 20, 10, 1.5f));
    paint(kTile, rounded_rect_distance(x, y, 14.5f, 6, 17.5f, 7.5f, 0.7f));
    paint(kLine, rounded_rect_distance(x, y, 11, 13.5f, 21, 15, 0.7f));
    paint(kLine, rounded_rect_distance(x, y, 11, 17.5f, 21, 19, 0.7f));
    paint(kLine, rounded_rect_distance(x, y, 11, 21.5f, 17, 23, 0.7f));
    return colour;
}

// 32 by 32 RGBA, each pixel averaged over 4 by 4 samples so the edges are smooth.
std::vector<uint8_t> draw_default_icon() {
    constexpr int kSamples = 4;
    std::vector<uint8_t> rgba(kIconSize * kIconSize * 4);
    for (uint32_t py = 0; py < kIconSize; ++py) {
        for (uint32_t px = 0; px < kIconSize; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    Rgba c = icon_point(px + (sx + 0.5f) / kSamples, py + (sy + 0.5f) / kSamples);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            }
            uint8_t* out = &rgba[(py * kIconSize + px) * 4];
            auto channel = [&](float premultiplied) {
                return static_cast<uint8_t>(std::lround(a > 0 ? std::clamp(premultiplied / a, 0.0f, 1.0f) * 255 : 0));
            };
            out[0] = channel(r), out[1] = channel(g), out[2] = channel(b);
            out[3] = static_cast<uint8_t>(std::lround(a / (kSamples * kSamples) * 255));
        }
    }
    return rgba;
}

}  // namespace

AppConfig build_app_context() {
    AppConfig config;
    config.product_name = kProductName;
    config.version = kAppVersion;
    config.identifier = platform::kAppIdentifier;
    config.main_window = MainWindowConfig{};
    config.plugins = nlohmann::json::object();
    config.plugins["updater"] = {{"endpoints", nlohmann::json::array({kUpdateEndpoint})}, {"pubkey", kUpdaterPubkey}};
    config.package = PackageInfo{};
    config.default_window_icon = WindowIcon{kIconSize, kIconSize, draw_default_icon()};
    return config;
}

}  // namespace brimel::shell
