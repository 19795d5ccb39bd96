/*
 * Checks the front-end files compiled into the program and the tool that embeds them. Two tables
 * are compared with the folders they were made from: a small fixture whose file names are fixed,
 * and the shipped build, whose names carry hashes and so are read from disk or from its
 * index.html. Lookup, script hash and content type are tested on top of that. The last test runs
 * the tool as a child process on folders it has to refuse and looks at its exit code, its output
 * and what it leaves on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/embedded_assets.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

// The fixed test page, embedded by a second run of the tool in its own namespace.
namespace brimel::shell::fixture {
// Declared by hand, so name, namespace and return type must match the generated definitions.
std::span<const EmbeddedAsset> embedded_asset_table();
std::string_view embedded_script_hash();
}  // namespace brimel::shell::fixture

namespace brimel::shell {
namespace {

namespace fs = std::filesystem;

// Both folders come from macros set at build time and have to be the ones the tables were
// generated from, or the comparisons below fail.
const fs::path kFixtureDist = BRIMEL_FIXTURE_DIST_DIR;
const fs::path kShippedDist = BRIMEL_DIST_DIR;

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // EXPECT does not leave the function: a file that cannot be opened is reported and then read
    // as empty text.
    EXPECT_TRUE(in) << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool gets to read it.
    std::ofstream(file, std::ios::binary) << text;
}

// "/" + every regular file's path below `dir`, in byte order.
std::vector<std::string> files_below(const fs::path& dir) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) paths.push_back("/" + entry.path().lexically_relative(dir).generic_string());
    }
    // Directory iteration has no set order. Sorted by bytes, "/assets/img/mark.png" comes before
    // "/assets/index-..." because "m" is less than "n"; the table must use the same order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> table_paths(std::span<const EmbeddedAsset> table) {
    std::vector<std::string> paths;
    for (const auto& asset : table) paths.emplace_back(asset.path);
    return paths;
}

// The CSP source of a script: "'sha256-" + standard Base64 of its SHA-256 + "'".
std::string csp_hash(std::string_view script) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
    // 32 digest bytes give 44 characters, and the macro adds room for the terminator.
    char text[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text) + "'";
}

// An ASSERT in here leaves only this helper; the calling test carries on with its next line.
void expect_table_is_folder(std::span<const EmbeddedAsset> table, const fs::path& dist) {
    ASSERT_EQ(table_paths(table), files_below(dist)) << dist;
    for (const auto& asset : table) {
        auto decoded = lookup_asset_in(table, asset.path);
        ASSERT_TRUE(decoded.has_value()) << asset.path;
        // The leading slash has to go: joining a folder with an absolute path drops the folder, so
        // dist / "/index.html" would be just "/index.html".
        EXPECT_EQ(*decoded, read_file(dist / std::string(asset.path.substr(1)))) << asset.path;
    }
}

TEST(EmbeddedAssets, FixtureTableHoldsEveryFileInPathOrderDecodingToItsBytes) {
    // The names are also written out here, because comparing table and folder alone would still
    // succeed if a file vanished from both.
    EXPECT_EQ(table_paths(fixture::embedded_asset_table()),
              (std::vector<std::string>{"/assets/empty.txt", "/assets/img/mark.png", "/assets/index-Cz9mQa2w.css",
                                        "/assets/index-T3stF1xt.js", "/index.html"}));
    expect_table_is_folder(fixture::embedded_asset_table(), kFixtureDist);
}

TEST(EmbeddedAssets, ShippedTableIsTheConfiguredFrontEndBuild) {
    expect_table_is_folder(embedded_asset_table(), kShippedDist);
    auto document = lookup_asset("/index.html");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(*document, read_file(kShippedDist / "index.html"));
}

TEST(EmbeddedAssets, ScriptHashIsTheDigestOfTheDocumentsModuleScript) {
    EXPECT_EQ(fixture::embedded_script_hash(), csp_hash(read_file(kFixtureDist / "assets/index-T3stF1xt.js")));
    // 8 characters for the opening quote and "sha256-", 44 for the digest and 1 for the closing
    // quote.
    EXPECT_EQ(fixture::embedded_script_hash().size(), 53u);

    // The shipped document names its script by a hashed file name; take it from the document.
    std::string document = read_file(kShippedDist / "index.html");
    const std::string marker = "src=\"./assets/";
    size_t at = document.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Steps back over "assets/" so that the folder stays in the path. For
    // src="./assets/index-A1.js" the marker has 14 characters and start is at + 7, giving
    // "assets/index-A1.js" up to the next quote. The first match in the document is taken.
    size_t start = at + marker.size() - std::string("assets/").size();
    std::string script = document.substr(start, document.find('"', start) - start);
    EXPECT_EQ(embedded_script_hash(), csp_hash(read_file(kShippedDist / script))) << script;
}

TEST(EmbeddedAssets, OnlyExactPathsAreFound) {
    auto table = fixture::embedded_asset_table();
    // Paths are not normalised: queries, doubled slashes, dot segments and folder names find
    // nothing. "/a" and "/zzz" sort before the first and after the last entry, which tests both
    // ends of the table.
    for (std::string_view path : {"", "/", "index.html", "/INDEX.HTML", "/Index.html", "/index.htm", "/index.html/",
                                  "/index.html?v=1", "//index.html", "/./index.html", "/assets", "/assets/",
                                  "/assets/index-t3stf1xt.js", "/assets/Index-T3stF1xt.js", "/favicon.svg",
                                  "/assets/img", "/assets/../index.html", "/a", "/zzz"}) {
        EXPECT_FALSE(lookup_asset_in(table, path).has_value()) << "[" << path << "]";
    }
    // An empty file is found and yields an empty string, which is different from the empty
    // optional of an unknown path.
    EXPECT_EQ(lookup_asset_in(table, "/assets/empty.txt"), std::optional<std::string>(""));

    // Every shipped file in other letter case finds nothing.
    for (const auto& asset : embedded_asset_table()) {
        for (auto change : {::toupper, ::tolower}) {
            std::string other(asset.path);
            std::transform(other.begin(), other.end(), other.begin(), [&](unsigned char c) { return change(c); });
            // A path already in that letter case comes out unchanged and is rightly found, so it
            // is skipped.
            if (other != asset.path) EXPECT_FALSE(lookup_asset(other).has_value()) << other;
        }
    }
}

// Only the last extension of the last path segment decides: "index.js.map" counts as .map, and the
// dot in "/assets.js/readme" belongs to a folder. Anything not recognised falls back to
// application/octet-stream.
TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
    struct Case {
        std::string_view path, type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-T3stF1xt.js", "text/javascript; charset=utf-8"},
        {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
        {"/assets/index-Cz9mQa2w.css", "text/css; charset=utf-8"},
        {"/manifest.json", "application/json"},
        {"/favicon.svg", "image/svg+xml"},
        {"/assets/img/mark.png", "image/png"},
        {"/favicon.ico", "image/x-icon"},
        {"/assets/inter.woff2", "font/woff2"},
        {"/robots.txt", "text/plain; charset=utf-8"},
        {"/assets/index.js.map", "application/octet-stream"},
        {"/assets/font.woff", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"},
        {"/assets.js/readme", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

struct ToolRun {
    // -1 stands for a child that could not be started or was ended by a signal.
    int exit_code;
    std::string output;  // stdout and stderr
};

ToolRun run_tool(const fs::path& dist, const fs::path& out, const fs::path& log) {
    // argv takes pointers to writable characters, so the arguments live in local strings that
    // outlast the spawn call.
    std::string tool = EMBED_ASSETS_TOOL, dist_arg = dist.string(), out_arg = out.string();
    char* argv[] = {tool.data(), dist_arg.data(), out_arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added: descriptor 1 must already point at the log
    // when it is copied to 2, otherwise stderr would go to the test's own stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "spawn failed"};
    int status = 0;
    // Waiting comes before reading the log, so the tool's output is complete; it also reaps the
    // child.
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
}

TEST(EmbedAssetsTool, RefusesAFolderItCannotEmbedWithAClearMessage) {
    const std::string kScriptTag = R"(<script type="module" crossorigin src="./assets/index-A1.js"></script>)";
    struct Case {
        const char* name;
        // With no entries nothing is written below dist, so the folder is never created.
        std::vector<std::pair<std::string, std::string>> files;  // none at all: the folder is absent
        // Searched for as a part of the output, so a short piece such as "found 2" is enough. A
        // script tag counts only if it has type="module" and loads from ./assets/, which is why
        // two of the cases expect "found 0".
        std::string message;
    } cases[] = {
        {"no folder", {}, "dist/ not found: build the front end first (scripts/build does)"},
        {"no index.html", {{"assets/index-A1.js", "1"}}, "dist/ not found: build the front end first (scripts/build does)"},
        {"index.html only in a sub-folder", {{"assets/index.html", kScriptTag}, {"assets/index-A1.js", "1"}},
         "holds no index.html"},
        {"no module script", {{"index.html", "<script src=\"./assets/index-A1.js\"></script>"}, {"assets/index-A1.js", "1"}},
         "found 0"},
        {"two module scripts",
         {{"index.html", kScriptTag + R"(<script type="module" src="./assets/index-B2.js"></script>)"},
          {"assets/index-A1.js", "1"}, {"assets/index-B2.js", "2"}},
         "found 2"},
        {"script outside assets", {{"index.html", R"(<script type="module" src="./main.js"></script>)"}, {"main.js", "1"}},
         "found 0"},
        {"script file missing", {{"index.html", kScriptTag}}, "index.html loads assets/index-A1.js"},
    };
    for (const auto& c : cases) {
        // A new folder per case keeps files from an earlier case out of the next.
        test::TempDir dir;
        fs::path dist = dir.path() / "dist";
        for (const auto& [path, text] : c.files) write_file(dist / path, text);
        fs::path out = dir.path() / "generated" / "assets.cpp";
        ToolRun run = run_tool(dist, out, dir.path() / "log.txt");
        EXPECT_NE(run.exit_code, 0) << c.name;
        // The exit code alone proves little, since a failed spawn gives -1 as well; the message
        // shows that the tool ran and refused for the expected reason.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
        // A refusal must leave neither the output nor its ".tmp" neighbour behind, so no partial
        // table can be mistaken for a finished one.
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_FALSE(fs::exists(out.string() + ".tmp")) << c.name;
    }
}

}  // namespace
}  // namespace brimel::shell
