/*
 * Reads the JSON release manifest into typed fields and orders release versions by Semantic
 * Versioning precedence. parse_release_manifest takes the version first, through
 * parse_release_version, then the optional texts and the platform entries, and the first problem
 * ends it with an error text. The version parser refuses the number forms that compare_identifier
 * could not order by length, so the comparison relies on versions that came through it.
 */
#include "updater/release_manifest.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "updater/minisign.hpp"

namespace brimel::updater {

namespace {

// Gives at least one part, and keeps empty ones: "" gives one empty part, "1..3" gives "1", "" and
// "3". The callers depend on that, since valid_identifier and parse_number then refuse the empty
// part. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits only, no leading zero (but "0" itself), within 64 bits.
std::optional<uint64_t> parse_number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value past 64 bits, such as 18446744073709551616, is reported through ec and refused
    // instead of wrapping.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool valid_identifier(std::string_view s) {
    return !s.empty() &&
           s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
               std::string_view::npos;
}

// Numeric identifiers order numerically and before alphanumeric ones, which order as ASCII.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Without leading zeros the longer number is the larger: "9" orders before "10", which a
        // plain text comparison would turn round. At equal length, text order and number order
        // agree, so nothing is converted.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a <=> b;
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

// `where` opens the error text, so the same check can name the manifest or one platform.
Result<std::string> text_field(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return fail(where + " has no \"" + key + "\"");
    if (!it->is_string()) return fail(where + "'s \"" + key + "\" is not a text");
    return it->get<std::string>();
}

Result<std::optional<std::string>> optional_text_field(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // A missing field and a JSON null both become an empty optional; an empty text stays a value.
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return fail(std::string("the manifest's \"") + key + "\" is not a text");
    return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // Handled apart from the loop because an empty list would otherwise count as the shorter one
    // and order first. Here 1.2.0 comes after 1.2.0-rc.1.
    if (pre_release.empty() || other.pre_release.empty()) {
        if (pre_release.empty() && other.pre_release.empty()) return std::strong_ordering::equal;
        return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    for (size_t i = 0; i < pre_release.size() && i < other.pre_release.size(); ++i)
        if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
    // When all shared identifiers are equal, the longer list is the later version: 1.0.0-alpha
    // comes before 1.0.0-alpha.1.
    return pre_release.size() <=> other.pre_release.size();
}

Result<ReleaseVersion> parse_release_version(std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    std::string_view rest = text;
    // The build part is cut off first because it may hold a dash itself: in "1.2.3+a-b" the search
    // below would take "b" for a pre-release. It is checked, then dropped, so it has no part in
    // comparisons.
    if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto id : split(rest.substr(plus + 1), '.'))
            if (!valid_identifier(id)) return fail("invalid version " + quoted + ": bad build part");
        rest = rest.substr(0, plus);
    }
    ReleaseVersion v;
    // Only the first dash separates; later ones belong to the identifiers. "1.2.3-rc-1.2" gives
    // the numbers "1.2.3" and the identifiers "rc-1" and "2".
    if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto id : split(rest.substr(dash + 1), '.')) {
            // An all-digit identifier must also pass parse_number, so "rc.01" is refused.
            // compare_identifier needs this to order numbers by their length.
            if (!valid_identifier(id) || (all_digits(id) && !parse_number(id)))
                return fail("invalid version " + quoted + ": bad pre-release part");
            v.pre_release.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    auto numbers = split(rest, '.');
    if (numbers.size() != 3) return fail("invalid version " + quoted + ": expected MAJOR.MINOR.PATCH");
    // Same order as the parts of the text, so part i lands in field i.
    uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < 3; ++i) {
        auto n = parse_number(numbers[i]);
        if (!n) return fail("invalid version " + quoted + ": \"" + std::string(numbers[i]) + "\" is not a number");
        *fields[i] = *n;
    }
    return v;
}

Result<ReleaseManifest> parse_release_manifest(std::string_view json_text) {
    // The false turns exceptions off: broken JSON comes back as a discarded value, tested on the
    // next line. The nullptr means no parser callback.
    nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
    if (doc.is_discarded()) return fail("the manifest is not JSON");
    if (!doc.is_object()) return fail("the manifest is not a JSON object");

    ReleaseManifest m;
    // The text is kept beside its parsed form because the parsed form loses the build part.
    m.version = TRY(text_field(doc, "version", "the manifest"));
    m.parsed_version = TRY(parse_release_version(m.version));
    m.notes = TRY(optional_text_field(doc, "notes"));
    m.pub_date = TRY(optional_text_field(doc, "pub_date"));

    auto platforms = doc.find("platforms");
    if (platforms == doc.end()) return fail("the manifest has no \"platforms\"");
    if (!platforms->is_object()) return fail("the manifest's \"platforms\" is not an object");
    // Entries for other platforms are checked too, so one malformed entry fails the whole
    // manifest, even if this build's own entry is good.
    for (const auto& [key, entry] : platforms->items()) {
        const std::string where = "platform \"" + key + "\"";
        if (!entry.is_object()) return fail(where + " is not an object");
        PlatformRelease release;
        release.url = TRY(text_field(entry, "url", where));
        if (release.url.empty()) return fail(where + " has an empty \"url\"");
        const std::string encoded = TRY(text_field(entry, "signature", where));
        // Only the outer Base64 is undone here. The four lines inside are not looked at until
        // parse_signature gets them.
        auto signature = decode_base64_strict(encoded);
        if (!signature) return fail(where + "'s \"signature\" is not Base64 text");
        release.signature = std::move(*signature);
        m.platforms.emplace(key, std::move(release));
    }
    return m;
}

// Chosen when compiling, so it names the build's target and not the machine: a 32-bit x86 build on
// a 64-bit processor still answers "linux-i686".
std::string_view current_platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "linux-riscv64";
#else
    return "linux-unknown";
#endif
}

}  // namespace brimel::updater
