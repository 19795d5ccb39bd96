// Build-time tool: turns the front end's build output folder into generated C++ that carries every
// file Brotli-compressed, the table of those files in path order, and the CSP hash of the page's
// module script.
//
//   embed_assets <dist folder> <output .cpp> [<namespace>]   (namespace defaults to brimel::shell)

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuildFrontEndFirst = "dist/ not found: build the front end first (scripts/build does)";
constexpr int kBrotliQuality = 11;
constexpr int kBrotliWindowBits = 22;

struct Failure {
    std::string text;
};

struct Asset {
    std::string path;  // "/" + path relative to the folder, with "/"
    std::vector<uint8_t> compressed;
};

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure{"cannot read " + file.string()};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure{"cannot read " + file.string()};
    return bytes;
}

std::vector<uint8_t> brotli_compress(std::string_view bytes, const std::string& path) {
    size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
    if (capacity == 0) capacity = bytes.size() + 1024;  // the bound overflows only for huge inputs
    std::vector<uint8_t> out(capacity);
    size_t written = out.size();
    if (!BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &written, out.data())) {
        throw Failure{"Brotli compression failed for " + path};
    }
    out.resize(written);
    return out;
}

std::string base64(const unsigned char* bytes, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string script_hash(std::string_view script) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr)) {
        throw Failure{"SHA-256 failed"};
    }
    return "'sha256-" + base64(digest, size) + "'";
}

// The value of `name` in one tag's attribute text, quoted with " or ' or bare; none when absent.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
        size_t start = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' && tag[i] != '/') ++i;
        std::string key(tag.substr(start, i - start));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        std::string value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                char quote = tag[i++];
                size_t end = tag.find(quote, i);
                if (end == std::string_view::npos) end = tag.size();
                value = tag.substr(i, end - i);
                i = end + 1;
            } else {
                size_t end = i;
                while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end]))) ++end;
                value = tag.substr(i, end - i);
                i = end;
            }
        }
        if (key.empty() && start == i) ++i;
        if (key == name) return value;
    }
    return std::nullopt;
}

// The relative path ("assets/index-….js") of the one module script of the document.
std::string module_script_path(std::string_view html) {
    constexpr std::string_view kPrefix = "./assets/";
    std::vector<std::string> found;
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
        size_t after = at + 7;
        if (after < lower.size() && !std::isspace(static_cast<unsigned char>(lower[after])) && lower[after] != '>') continue;
        size_t end = html.find('>', after);
        if (end == std::string_view::npos) break;
        std::string_view tag = html.substr(after, end - after);
        auto type = attribute(tag, "type");
        auto src = attribute(tag, "src");
        if (!type || *type != "module" || !src) continue;
        if (!src->starts_with(kPrefix) || !src->ends_with(".js")) continue;
        found.push_back(src->substr(2));
    }
    if (found.size() != 1) {
        throw Failure{"index.html must hold exactly one <script type=\"module\" src=\"./assets/….js\">, found " +
                      std::to_string(found.size())};
    }
    return found.front();
}

// A C++ string literal: printable ASCII as is, everything else as three-digit octal escapes.
std::string cpp_literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

bool valid_namespace(std::string_view ns) {
    size_t i = 0;
    while (true) {
        if (i >= ns.size() || !(std::isalpha(static_cast<unsigned char>(ns[i])) || ns[i] == '_')) return false;
        while (i < ns.size() && (std::isalnum(static_cast<unsigned char>(ns[i])) || ns[i] == '_')) ++i;
        if (i == ns.size()) return true;
        if (ns.substr(i, 2) != "::") return false;
        i += 2;
    }
}

std::string generate(const std::vector<Asset>& assets, const std::string& hash, const std::string& ns) {
    std::ostringstream out;
    out << "// Generated by embed_assets from the front end's build output; do not edit.\n"
        << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
        << "#include \"shell/embedded_assets.hpp\"\n\n"
        << "namespace " << ns << " {\n\n"
        << "std::span<const ::brimel::shell::EmbeddedAsset> embedded_asset_table();\n"
        << "std::string_view embedded_script_hash();\n\n"
        << "namespace {\n\n";
    for (size_t i = 0; i < assets.size(); ++i) {
        out << "// " << cpp_literal(assets[i].path) << "\n";
        out << "constexpr uint8_t kAsset" << i << "[] = {";
        const auto& bytes = assets[i].compressed;
        for (size_t j = 0; j < bytes.size(); ++j) {
            if (j % 20 == 0) out << "\n   ";
            char hex[6];
            std::snprintf(hex, sizeof hex, " 0x%02x", bytes[j]);
            out << hex << ',';
        }
        out << "\n};\n\n";
    }
    out << "constexpr ::brimel::shell::EmbeddedAsset kTable[] = {\n";
    for (size_t i = 0; i < assets.size(); ++i) {
        out << "    {" << cpp_literal(assets[i].path) << ", {kAsset" << i << ", sizeof kAsset" << i << "}},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const ::brimel::shell::EmbeddedAsset> embedded_asset_table() { return kTable; }\n\n"
        << "std::string_view embedded_script_hash() { return " << cpp_literal(hash) << "; }\n\n"
        << "}  // namespace " << ns << "\n";
    return out.str();
}

// Writes beside the target and renames, so a failed run never leaves a half-written file that the
// build would take as up to date.
void write_atomically(const fs::path& target, const std::string& text) {
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    fs::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            throw Failure{"cannot write " + temporary.string()};
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw Failure{"cannot write " + target.string()};
    }
}

void run(const fs::path& dist, const fs::path& output, const std::string& ns) {
    std::error_code ec;
    if (!fs::is_directory(dist, ec)) throw Failure{std::string(kBuildFrontEndFirst) + " (no folder " + dist.string() + ")"};
    if (!fs::is_regular_file(dist / "index.html", ec)) {
        throw Failure{std::string(kBuildFrontEndFirst) + " (" + dist.string() + " holds no index.html)"};
    }

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) throw Failure{"cannot list " + dist.string() + ": " + ec.message()};

    std::vector<Asset> assets;
    for (const auto& file : files) {
        std::string path = "/" + file.lexically_relative(dist).generic_string();
        assets.push_back({path, brotli_compress(read_file(file), path)});
    }
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });

    std::string script = module_script_path(read_file(dist / "index.html"));
    if (!fs::is_regular_file(dist / script, ec)) throw Failure{"index.html loads " + script + ", which " + dist.string() + " lacks"};
    write_atomically(output, generate(assets, script_hash(read_file(dist / script)), ns));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: embed_assets <dist folder> <output .cpp> [<namespace>]\n";
        return 2;
    }
    std::string ns = argc == 4 ? argv[3] : "brimel::shell";
    if (!valid_namespace(ns)) {
        std::cerr << "embed_assets: not a namespace name: " << ns << "\n";
        return 2;
    }
    try {
        run(argv[1], argv[2], ns);
    } catch (const Failure& failure) {
        std::cerr << "embed_assets: " << failure.text << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "embed_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
