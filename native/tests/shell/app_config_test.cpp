/*
 * Checks the built application context: identity, main window, updater settings and default icon.
 * Each test calls build_app_context() afresh and looks at one part, so they share no state and can
 * run in any order. The updater test goes deepest: it unpacks the public key from its outer Base64
 * layer to two lines of text, then to raw bytes, and compares the key id in those bytes with the
 * one in the comment line.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/app_config.hpp"

namespace brimel::shell {
namespace {

// Returns an empty vector on failure, which callers notice through their size checks. With no
// ignore set and no end pointer, libsodium rejects stray characters and unread trailing text; this
// variant also demands padding.
std::vector<uint8_t> base64_decode_strict(std::string_view text) {
    // Decoding turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough; it is cut to the real size afterwards.
    std::vector<uint8_t> bytes(text.size());
    size_t size = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

TEST(AppConfig, IdentityAndPackageInformation) {
    AppConfig config = build_app_context();
    EXPECT_EQ(config.product_name, "Brimel");
    EXPECT_EQ(config.version, "1.5.1");
    EXPECT_EQ(config.identifier, "com.pellovara.brimel");
    EXPECT_EQ(config.package.name, "Brimel");
    // Ties the three numbers to the version string, so raising one without the other fails here.
    EXPECT_EQ(std::to_string(config.package.major) + "." + std::to_string(config.package.minor) + "." +
                  std::to_string(config.package.patch),
              config.version);
    EXPECT_EQ(config.package.authors, "Pellovara");
    EXPECT_EQ(config.package.description, "Brimel - AI-powered clipboard manager");
    EXPECT_EQ(config.package.package_name, "brimel");
}

TEST(AppConfig, MainWindowIsHiddenWithoutTaskbarEntryAtItsSizes) {
    const MainWindowConfig window = build_app_context().main_window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Brimel");
    EXPECT_EQ(window.width, 1200.0);
    EXPECT_EQ(window.height, 800.0);
    EXPECT_EQ(window.min_width, 800.0);
    EXPECT_EQ(window.min_height, 600.0);
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(window.skip_taskbar);
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(window.decorations);
    EXPECT_FALSE(window.center);
    EXPECT_FALSE(window.incognito);
    EXPECT_FALSE(window.use_https_scheme);
}

TEST(AppConfig, UpdaterHoldsOneEndpointAndAMinisignPublicKey) {
    const nlohmann::json plugins = build_app_context().plugins;
    ASSERT_EQ(plugins.size(), 1u);
    const nlohmann::json& updater = plugins.at("updater");
    // Exactly two entries, and both are read below with at(), which throws if a key is absent; an
    // additional setting would fail this count.
    ASSERT_EQ(updater.size(), 2u);
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    EXPECT_EQ(updater["endpoints"][0], "https://dl.pellovara.app/latest.json");
    EXPECT_EQ(updater["endpoints"][0].get<std::string>().size(), 36u);

    const std::string pubkey = updater.at("pubkey").get<std::string>();
    ASSERT_EQ(pubkey.size(), 152u);
    std::vector<uint8_t> file = base64_decode_strict(pubkey);
    std::string text(file.begin(), file.end());
    // 152 characters with one padding sign decode to 152 / 4 * 3 - 1 = 113 bytes. A failed decode
    // gives 0 and stops here, before text.back() is called on an empty string.
    ASSERT_EQ(text.size(), 113u) << "not canonical Base64";
    ASSERT_EQ(text.back(), '\n');
    size_t newline = text.find('\n');
    // The length leaves out both line breaks. With the first break at 55, the key line is
    // substr(56, 113 - 55 - 2), which is 56 characters, the Base64 length of 42 bytes.
    std::string comment = text.substr(0, newline), key_line = text.substr(newline + 1, text.size() - newline - 2);
    ASSERT_TRUE(comment.starts_with("untrusted comment: minisign public key ")) << comment;

    // The key line: "Ed", the 8-byte key id, the 32-byte Ed25519 key; the comment names the same id.
    std::vector<uint8_t> key = base64_decode_strict(key_line);
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key[0], 'E');
    EXPECT_EQ(key[1], 'd');
    uint64_t id = 0;
    // The id is stored with its lowest byte first, so the loop runs from byte 9 down to 2. Bytes
    // 01 02 ... 08 become 0807060504030201, printed as 16 upper-case hex digits; the 17th char
    // holds the terminator.
    for (int i = 9; i >= 2; --i) id = (id << 8) | key[i];
    char id_text[17];
    std::snprintf(id_text, sizeof id_text, "%016" PRIX64, id);
    EXPECT_TRUE(comment.ends_with(id_text)) << comment;
}

TEST(AppConfig, DefaultWindowIconIsA32By32RgbaMark) {
    const WindowIcon icon = build_app_context().default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Rows run from the top, four bytes per pixel: (2, 16) starts at (16 * 32 + 2) * 4 = 2056, and
    // index 3 is alpha. The size ASSERTs above keep this unchecked indexing in range.
    auto pixel = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "the corners are rounded off";
    EXPECT_EQ(pixel(31, 31)[3], 0);
    EXPECT_EQ(pixel(2, 16)[3], 255) << "the tile is opaque";
    EXPECT_EQ(pixel(16, 16)[3], 255);
    // A light board on a dark tile.
    auto brightness = [](const uint8_t* p) { return p[0] + p[1] + p[2]; };
    // The three channels are added as int, so the sum does not wrap at 255; the limits correspond
    // to an average of 80 and of 200 per channel.
    EXPECT_LT(brightness(pixel(2, 16)), 3 * 80);
    EXPECT_GT(brightness(pixel(9, 25)), 3 * 200);
}

}  // namespace
}  // namespace brimel::shell
