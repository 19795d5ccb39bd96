#include "platform/clipboard_text_targets.hpp"

#include <iconv.h>

#include <cerrno>
#include <memory>

#include "util/media_type.hpp"
#include "util/text.hpp"

namespace brimel::platform {

namespace {

constexpr std::string_view kUtf8StringTarget = "UTF8_STRING";
constexpr std::string_view kLatin1Target = "STRING";
constexpr std::string_view kLatin1 = "ISO-8859-1";

bool names_utf8(std::string_view charset) {
    const std::string name = ascii_lower(charset);
    return name == "utf-8" || name == "utf8";
}

// A charset name is a MIME token; anything else (iconv's "//" options among it) is refused.
bool charset_token(std::string_view name) {
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             std::string_view("-_.:+()").find(c) != std::string_view::npos;
        if (!allowed) return false;
    }
    return !name.empty();
}

// The order of preference, best first: UTF8_STRING is X's own name for exact UTF-8 and
// text/plain;charset=utf-8 says the same; another named charset converts without loss; a bare
// text/plain leaves its charset to a guess (UTF-8 here); STRING cannot hold what is not Latin-1.
enum class Kind { utf8_string, utf8_named, charset_named, plain, latin1 };

// How a target's bytes are read (charset empty: UTF-8); nothing for a target that is no text.
// X atoms are case-sensitive; media types and charset names are not.
struct Encoding {
    Kind kind;
    std::string charset;
};

std::optional<Encoding> encoding_of(std::string_view target) {
    if (target == kUtf8StringTarget) return Encoding{Kind::utf8_string, {}};
    if (target == kLatin1Target) return Encoding{Kind::latin1, std::string(kLatin1)};
    if (media_type_essence(target) != "text/plain") return std::nullopt;
    const auto charset = charset_of(target);
    if (!charset) return Encoding{Kind::plain, {}};
    if (names_utf8(*charset)) return Encoding{Kind::utf8_named, {}};
    return Encoding{Kind::charset_named, *charset};
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter open_to_utf8(const std::string& charset) {
    if (!charset_token(charset)) return nullptr;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return Converter(cd);
}

// Strict: a byte sequence the charset does not define, or one cut short at the end, fails the whole.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
    Converter converter = open_to_utf8(charset);
    if (!converter) return std::nullopt;
    auto* cd = static_cast<iconv_t>(converter.get());
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    size_t written = 0;
    // The last round, without input, writes what a stateful charset still holds back.
    for (bool flushing = false;;) {
        char* to = out.data() + written;
        size_t out_left = out.size() - written;
        const size_t done = flushing ? iconv(cd, nullptr, nullptr, &to, &out_left) : iconv(cd, &in, &in_left, &to, &out_left);
        written = out.size() - out_left;
        if (done != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

}  // namespace

std::optional<std::string> choose_text_target(const std::vector<std::string>& targets) {
    std::optional<std::string> chosen;
    Kind chosen_kind{};
    // Among equals the owner's own order decides.
    for (const std::string& target : targets) {
        const auto encoding = encoding_of(target);
        if (!encoding || (chosen && encoding->kind >= chosen_kind)) continue;
        if (encoding->kind == Kind::charset_named && !open_to_utf8(encoding->charset)) continue;
        chosen = target;
        chosen_kind = encoding->kind;
    }
    return chosen;
}

std::optional<std::string> decode_text_target(std::string_view target, std::string_view bytes) {
    const auto encoding = encoding_of(target);
    if (!encoding) return std::nullopt;
    std::optional<std::string> text;
    if (encoding->charset.empty()) {
        if (!is_valid_utf8(bytes)) return std::nullopt;
        text.emplace(bytes);
    } else {
        text = convert_to_utf8(bytes, encoding->charset);
        if (!text) return std::nullopt;
    }
    if (const size_t nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
    return text;
}

}  // namespace brimel::platform
