/*
 * Runs the updater against a scripted HTTP server on the local machine and a program file in a
 * temporary folder, then checks its requests, its events, the file and whether the program was
 * told to quit. UpdateFixture ties these together: its server answers with a manifest reply and a
 * package reply that a test may replace. The order is to arrange the replies or settings first,
 * then run the start-up task or call check_for_update, then compare, because the server's handler
 * reads the replies without a lock. Further tests call UpdateService::set_up, install_package and
 * updater_settings_from_config directly, without going through the task.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "outbound/http_client.hpp"
#include "shell/app_config.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/minisign_signer.hpp"
#include "support/restricted.hpp"
#include "support/scoped_env.hpp"
#include "support/scripted_http_server.hpp"
#include "support/temp_dir.hpp"
#include "updater/update_service.hpp"
#include "updater/update_task.hpp"
#include "updater/updater_settings.hpp"
#include "util/json.hpp"

namespace brimel::updater {
namespace {

using namespace std::chrono_literals;
using test::FakeApp;
using test::MinisignSigner;
using test::ScopedEnv;
using test::ScriptedHttpServer;
using Reply = ScriptedHttpServer::Reply;
using test::names_in;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

const std::string kOldProgram = "#!/bin/sh\necho 'Brimel 1.5.1'\n";
// The 5000 trailing bytes are not printable text, so a package that was cut short or altered on
// its way to the disk would fail the byte-for-byte comparison.
const std::string kPackage = "#!/bin/sh\necho 'Brimel 1.6.0'\n" + std::string(5000, '\x01');
// Compared as raw text, so the order of the members and the explicit nulls are part of what is
// checked.
const std::string kNoUpdateAnswer = R"({"available":false,"version":null,"current":"1.5.1","error":null})";

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// non-empty expected content.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& content, fs::perms mode = fs::perms(0755)) {
    // The stream is a temporary, so the content is flushed and the file closed at the end of this
    // statement. The mode is then set explicitly, because the umask would otherwise take bits from
    // it.
    std::ofstream(p, std::ios::binary) << content;
    fs::permissions(p, mode);
}

// Joins the pieces without escaping, so the arguments must not contain quotes, backslashes or line
// breaks. The default platform is the key of this build, which lets the updater find the package;
// a test passes another key to make it miss.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature_b64,
                     const std::string& platform = std::string(updater::current_platform_key())) {
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2024-06-10T08:00:00Z","platforms":{")" +
           platform + R"(":{"url":")" + url + R"(","signature":")" + signature_b64 + R"("}}})";
}

// A port on 127.0.0.1 that refuses connections for as long as this lives: bound, never listening,
// so no other test can take it meanwhile.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves the port at 0, which asks the kernel to pick a free one; getsockname
        // below reads back which port that was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("could not bind a local port");
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    // Not copyable, since two objects with the same descriptor would close it twice.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A release server on 127.0.0.1 (manifest at /latest.json, package at /brimel-1.6.0), a program
// file in a folder of its own, and a core whose updater settings point at both.
struct UpdateFixture {
    MinisignSigner signer;
    ScriptedHttpServer server;
    RefusingPort closed_port;
    test::TempDir program_dir;
    // Computed from program_dir, so it has to be declared after it.
    fs::path program = program_dir.path() / "brimel";
    std::unique_ptr<FakeApp> app = FakeApp::create();
    // The handler dereferences this without a check. The constructor fills it through
    // serve_manifest before it registers the handler, and tests may replace the value but must not
    // empty it.
    std::optional<Reply> manifest_reply;
    Reply package_reply{.status = 200, .body = kPackage};

    UpdateFixture() {
        write_file(program, kOldProgram);
        serve_manifest("1.6.0");
        // Looks at the reply members when a request arrives, so a test can still change them after
        // construction. It captures this, so the fixture has to stay where it was built.
        server.fallback([this](const ScriptedHttpServer::Request& r) {
            if (r.target == "/latest.json") return *manifest_reply;
            if (r.target == "/brimel-1.6.0") return package_reply;
            return Reply{.status = 404};
        });
        app->set_updater_settings(settings());
    }

    // Builds a new value on each call, so a test can change one field and hand the result back to
    // the core. Plain http has to be allowed because the local server does not speak TLS, and the
    // delay of 1 ms keeps the start-up wait short.
    UpdaterSettings settings() const {
        return {.endpoints = {server.url("/latest.json")},
                .pubkey = signer.pubkey(),
                .current_version = "1.5.1",
                .program_path = program,
                .delay = 1ms,
                .allow_plain_http = true};
    }

    // Set before the task or command runs (the handler reads these unguarded).
    void serve_manifest(const std::string& version, std::optional<std::string> signature_b64 = std::nullopt) {
        // The package address stays the same whatever version is announced. Without an explicit
        // signature the fixture's signer signs kPackage, so a test that changes package_reply
        // afterwards gets a signature that no longer fits.
        manifest_reply = Reply{
            .status = 200,
            .body = manifest(version, server.url("/brimel-1.6.0"), signature_b64.value_or(signer.manifest_signature(kPackage)))};
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.target);
        return out;
    }

    // Runs the start-up task to its end.
    void run_task() {
        // Shared with the callback, because after a time-out this function returns while the task
        // may still call it; a promise on the stack would be gone by then.
        auto done = std::make_shared<std::promise<void>>();
        update_check_task(*app, [done] { done->set_value(); });
        // An ASSERT inside a helper leaves the helper alone, not the calling test, so the checks
        // after run_task still run when this fails.
        ASSERT_EQ(done->get_future().wait_for(20s), std::future_status::ready) << "the update task did not end";
    }

    // Turned into plain pairs so that a test can compare the whole sequence, including its order,
    // in one step.
    std::vector<std::pair<std::string, std::string>> events() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : app->events()) out.emplace_back(e.name, e.payload);
        return out;
    }
};

using Events = std::vector<std::pair<std::string, std::string>>;

TEST(UpdateTask, NoNewerReleaseSendsNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> version;  // nullopt: the endpoint answers 204
    };
    // None of these is newer than the running 1.5.1. The last row depends on version order:
    // 1.5.1-rc.2 ranks below 1.5.1, so it must not be offered.
    for (const auto& c : std::vector<Case>{{"204 No Content", std::nullopt}, {"older", "1.5.0"}, {"same", "1.5.1"},
                                           {"pre-release of the running version", "1.5.1-rc.2"}}) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so that requests and events of one case do not count in the
        // next.
        UpdateFixture f;
        if (c.version) f.serve_manifest(*c.version);
        else f.manifest_reply = Reply{.status = 204};
        f.run_task();
        EXPECT_EQ(f.events(), Events{});
        // Read before the command below runs, because that makes a request of its own. A single
        // entry shows that the task asked for the manifest once and did not fetch the package.
        EXPECT_EQ(f.targets(), std::vector<std::string>{"/latest.json"});
        EXPECT_EQ(f.server.requests().at(0).method, "GET");
        EXPECT_EQ(f.server.requests().at(0).header("X-Brimel-Version"), "1.5.1");
        EXPECT_EQ(read_file(f.program), kOldProgram);

        EXPECT_EQ(test::call(*f.app, "check_for_update"), kNoUpdateAnswer);
        EXPECT_EQ(f.events(), Events{});
    }
}

TEST(UpdateTask, CheckFailuresSendOneUpdateCheckFailed) {
    struct Case {
        const char* name;
        std::function<void(UpdateFixture&)> arrange;
        const char* error_start;
    };
    const std::vector<Case> cases = {
        {"endpoint down",
         [](UpdateFixture& f) {
             auto s = f.settings();
             // The address points at a port that is bound but not listening, so the connection is
             // refused at once and the test need not wait for a time-out.
             s.endpoints = {"http://127.0.0.1:" + std::to_string(f.closed_port.port()) + "/latest.json"};
             f.app->set_updater_settings(s);
         },
         "Could not reach the update server: "},
        {"server error", [](UpdateFixture& f) { f.manifest_reply = Reply{.status = 500}; },
         "The update server answered with status: 500 Internal Server Error"},
        {"not found", [](UpdateFixture& f) { f.manifest_reply = Reply{.status = 404, .body = "{}"}; },
         "The update server answered with status: 404 Not Found"},
        {"manifest not JSON", [](UpdateFixture& f) { f.manifest_reply = Reply{.body = "<html>"}; },
         "Could not read the release manifest: the manifest is not JSON"},
        {"no package for this platform",
         [](UpdateFixture& f) {
             // The manifest itself is valid, but its one package is for another platform. The
             // expected text stops after "linux-" so that the row holds on any processor type.
             f.manifest_reply = Reply{
                 .body = manifest("1.6.0", f.server.url("/brimel-1.6.0"), f.signer.manifest_signature(kPackage),
                                  "windows-x86_64")};
         },
         "The release 1.6.0 has no package for linux-"},
        {"package address of another scheme",
         [](UpdateFixture& f) {
             // The address is judged during the check, before anything is announced, so this
             // counts as a failed check and no update-available event is sent.
             f.manifest_reply = Reply{
                 .body = manifest("1.6.0", "file:///etc/passwd", f.signer.manifest_signature(kPackage))};
         },
         "The package address is not an https address: file:///etc/passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        c.arrange(f);
        f.run_task();
        auto failed = f.app->events_named("update-check-failed");
        // Together the two sizes say that there is one event and that it has this name; the second
        // alone would let other events pass unseen.
        ASSERT_EQ(f.events().size(), 1u);
        ASSERT_EQ(failed.size(), 1u);
        // The payload is a JSON text with quotes and escapes, so it is parsed before the message
        // is compared.
        auto text = nlohmann::json::parse(failed[0].payload);
        ASSERT_TRUE(text.is_string()) << "the payload is a JSON string";
        EXPECT_THAT(text.get<std::string>(), StartsWith(c.error_start));
        // Each also holds for an empty list, which the "endpoint down" row needs: its request does
        // not reach the fixture's server.
        EXPECT_THAT(f.targets(), ::testing::Each("/latest.json")) << "no download after a failed check";

        // The command answers the same failure in `error`, as a successful call.
        auto answer = test::call(*f.app, "check_for_update");
        ASSERT_TRUE(answer) << answer.error();
        // ordered_json keeps the members in the order they were received. The plain json type
        // sorts them by name, and the dump below would then no longer show the order the command
        // used.
        auto info = nlohmann::ordered_json::parse(*answer);
        ASSERT_TRUE(info["error"].is_string()) << *answer;
        EXPECT_THAT(info["error"].get<std::string>(), StartsWith(c.error_start));
        info["error"] = "E";  // a network error's text carries its timing
        EXPECT_EQ(info.dump(), R"({"available":false,"version":null,"current":"1.5.1","error":"E"})");
        // The one event is still the one from the task.
        EXPECT_EQ(f.events().size(), 1u) << "the command sends no event";
    }
}

TEST(UpdateTask, NewerReleaseIsAnnouncedThenAFailedDownloadIsReported) {
    struct Case {
        const char* name;
        std::function<void(UpdateFixture&)> arrange;
        const char* error_start;
    };
    // With an equal key id the refusal has to come from checking the signature itself, not from
    // comparing ids. It is declared before the table because one row's lambda holds a reference to
    // it.
    const MinisignSigner stranger;  // the same key id, another key
    // In these rows the check succeeds and something later goes wrong, so each expects
    // update-available first. An unreadable signature is among them: the manifest parser decodes
    // its Base64 but does not judge its layout, so the package is still requested.
    const std::vector<Case> cases = {
        {"package 404", [](UpdateFixture& f) { f.package_reply = {.status = 404, .body = "gone"}; },
         "Download request failed with status: 404 Not Found"},
        {"package 503", [](UpdateFixture& f) { f.package_reply = {.status = 503}; },
         "Download request failed with status: 503 Service Unavailable"},
        {"package signed by another key",
         [&](UpdateFixture& f) { f.serve_manifest("1.6.0", stranger.manifest_signature(kPackage)); },
         "The update package was refused: The signature does not match the package"},
        {"package altered after signing",
         [](UpdateFixture& f) { f.package_reply = {.status = 200, .body = kPackage + "!"}; },
         "The update package was refused: The signature does not match the package"},
        {"unreadable signature file",
         [](UpdateFixture& f) { f.serve_manifest("1.6.0", test::base64_of("just one line")); },
         "The update's signature is unusable: Invalid signature: expected 4 lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        c.arrange(f);
        f.run_task();
        const auto events = f.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], std::make_pair(std::string("update-available"),
                                            std::string(R"({"current":"1.5.1","version":"1.6.0"})")));
        EXPECT_EQ(events[1].first, "update-failed");
        auto text = nlohmann::json::parse(events[1].second);
        // Guards the get below, which throws when the value is not a string.
        ASSERT_TRUE(text.is_string());
        EXPECT_THAT(text.get<std::string>(), StartsWith(c.error_start));

        EXPECT_EQ(f.targets(), (std::vector<std::string>{"/latest.json", "/brimel-1.6.0"}));
        EXPECT_EQ(read_file(f.program), kOldProgram) << "the program file is byte-identical";
        EXPECT_EQ(names_in(f.program_dir.path()), std::set<std::string>{"brimel"}) << "no temporary file is left";
        EXPECT_EQ(f.app->quits(), 0);
    }
}

TEST(UpdateTask, GoodPackageReplacesTheProgramAtomicallyAndEndsIt) {
    // minisign knows two kinds of signature: "ED" signs a BLAKE2b hash of the file, "Ed" signs the
    // file itself. Either must lead to an installed package.
    for (bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed ? "ED" : "Ed");
        UpdateFixture f;
        f.serve_manifest("1.6.0", test::base64_of(f.signer.sign(kPackage, {.prehashed = prehashed})));
        // A reader that opened the old program keeps reading the old file: it is replaced by a
        // rename, never rewritten in place.
        std::ifstream old_reader(f.program, std::ios::binary);
        // Taken before the update so that the inode numbers can be compared afterwards.
        struct stat before{};
        ASSERT_EQ(::stat(f.program.c_str(), &before), 0);

        // Under this umask a file created with 0755 would end up as 0700, so the check of the mode
        // below fails unless the mode is set explicitly. The umask belongs to the whole process,
        // which is why it is put back right after the run.
        const mode_t old_umask = ::umask(077);  // the new file is 0755 whatever the umask
        f.run_task();
        ::umask(old_umask);

        EXPECT_EQ(f.app->events_named("update-available").size(), 1u);
        EXPECT_TRUE(f.app->events_named("update-failed").empty()) << f.app->events().back().payload;
        EXPECT_EQ(read_file(f.program), kPackage);
        struct stat after{};
        ASSERT_EQ(::stat(f.program.c_str(), &after), 0);
        // The mask drops the file type and keeps the permission bits together with setuid, setgid
        // and sticky, so none of those three may be set either.
        EXPECT_EQ(after.st_mode & 07777, 0755u);
        // old_reader still holds the old file open, so its inode number cannot have been given to
        // the new file. A different number therefore means a different file, not the old one
        // rewritten.
        EXPECT_NE(after.st_ino, before.st_ino);
        // This is the first read from the stream, so the bytes come from the file itself and not
        // from an earlier buffer. An in-place rewrite would show the new content here.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old_reader), {}), kOldProgram);
        EXPECT_EQ(names_in(f.program_dir.path()), std::set<std::string>{"brimel"});
        EXPECT_EQ(f.app->quits(), 1);
    }
}

TEST(UpdateTask, TheSignaturesTrustedCommentMustNameTheAnnouncedVersion) {
    struct Case {
        const char* name;
        std::string version;  // the manifest's
        std::string trusted_comment;
        bool installs;
    };
    // The version counts when it stands as a word of its own. A letter, digit, dot, hyphen or plus
    // sign that joins it to more text spoils the match, as in "1.6.01", "v1.6.0" or
    // "brimel-1.6.0", while a colon, an equals sign or a space does not. Upper and lower case
    // differ, and the search goes on after a near miss: in "after 1.6.01 comes 1.6.0" the second
    // number matches.
    const std::vector<Case> cases = {
        {"an old release announced as a newer one", "9.9.9", "timestamp:1718000000\tfile:brimel\tversion:1.6.0", false},
        {"the comment minisign writes without -t", "1.6.0", "timestamp:1718000000\tfile:brimel-1.6.0", false},
        {"an empty comment", "1.6.0", "", false},
        {"a longer last part", "1.6.0", "brimel 1.6.01", false},
        {"a longer first part", "1.6.0", "brimel 11.6.0", false},
        {"a fourth part", "1.6.0", "brimel 1.6.0.1", false},
        {"a letter before", "1.6.0", "brimel v1.6.0", false},
        {"its pre-release", "1.6.0", "brimel 1.6.0-rc.1", false},
        {"the release of a pre-release", "1.6.0-rc.1", "brimel 1.6.0", false},
        {"a build of it", "1.6.0", "brimel 1.6.0+build.7", false},
        {"another case", "1.6.0-RC.1", "brimel 1.6.0-rc.1", false},
        {"the version word", "1.6.0", "version:1.6.0", true},
        {"a word among others", "1.6.0", "Brimel 1.6.0 (linux-x86_64)\thashed", true},
        {"the whole comment", "1.6.0", "1.6.0", true},
        {"a near miss first, the version later", "1.6.0", "after 1.6.01 comes 1.6.0", true},
        {"with pre-release and build", "1.6.0-rc.1+b7", "release=1.6.0-rc.1+b7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        // The signature is valid in each row, over the package and over its comment, so the
        // comment's wording alone decides whether the package is installed.
        f.serve_manifest(c.version, test::base64_of(f.signer.sign(kPackage, {.trusted_comment = c.trusted_comment})));
        f.run_task();
        const Events announced = {
            {"update-available", R"({"current":"1.5.1","version":)" + json_quote(c.version) + "}"}};
        // The package is fetched in the refused rows as well; the comment is judged after the
        // download.
        EXPECT_EQ(f.targets(), (std::vector<std::string>{"/latest.json", "/brimel-1.6.0"}));
        EXPECT_EQ(names_in(f.program_dir.path()), std::set<std::string>{"brimel"});
        if (c.installs) {
            EXPECT_EQ(f.events(), announced);
            EXPECT_EQ(read_file(f.program), kPackage);
            EXPECT_EQ(f.app->quits(), 1);
        } else {
            // A refusal comes on top of the announcement and does not replace it, so the expected
            // list starts as a copy.
            Events refused = announced;
            refused.emplace_back("update-failed",
                                 json_quote("The update package was refused: its signature's trusted comment does "
                                            "not name version " + c.version));
            EXPECT_EQ(f.events(), refused);
            EXPECT_EQ(read_file(f.program), kOldProgram) << "nothing is installed";
            EXPECT_EQ(f.app->quits(), 0);
        }
    }
}

TEST(CheckForUpdate, AnswersTheNewerVersionAndDownloadsNothing) {
    // The fixture announces 1.6.0 to a running 1.5.1 unless told otherwise, so nothing needs
    // arranging here.
    UpdateFixture f;
    auto answer = test::call(*f.app, "check_for_update");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"({"available":true,"version":"1.6.0","current":"1.5.1","error":null})");
    EXPECT_EQ(f.targets(), std::vector<std::string>{"/latest.json"});
    EXPECT_EQ(f.server.requests().at(0).header("X-Brimel-Version"), "1.5.1");
    EXPECT_EQ(f.events(), Events{});
    EXPECT_EQ(read_file(f.program), kOldProgram);
    EXPECT_EQ(f.app->quits(), 0);
}

TEST(UpdateService, SetUpRefusesAnUnusableConfiguration) {
    // One fixture serves the whole table. No row may send a request, so the count of 0 below holds
    // for the rows run so far, not just the current one.
    UpdateFixture f;
    struct Case {
        const char* name;
        std::function<void(UpdaterSettings&)> change;
        const char* error;
    };
    // Each change spoils one field of settings that otherwise work. The plain http text ends
    // before the port, since the port differs from run to run.
    const std::vector<Case> cases = {
        {"no endpoint", [](auto& s) { s.endpoints.clear(); }, "exactly one endpoint, not 0"},
        {"two endpoints", [](auto& s) { s.endpoints.push_back(s.endpoints[0]); }, "exactly one endpoint, not 2"},
        {"plain http outside the test override", [](auto& s) { s.allow_plain_http = false; },
         "The update endpoint is not an https address: http://127.0.0.1:"},
        {"another scheme", [](auto& s) { s.endpoints = {"file:///etc/latest.json"}; }, "not an https address"},
        {"no key", [](auto& s) { s.pubkey.clear(); }, "The updater's public key is invalid: "},
        {"broken key", [](auto& s) { s.pubkey = test::base64_of("untrusted comment: x\n"); },
         "The updater's public key is invalid: "},
        {"bad running version", [](auto& s) { s.current_version = "1.5"; }, "The running version is invalid: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = f.settings();
        c.change(s);
        auto service = updater::UpdateService::set_up(s, {});
        // Has to stop the test, because the error text is read from here on and exists only when
        // set-up failed.
        ASSERT_FALSE(service);
        EXPECT_THAT(service.error(), HasSubstr(c.error));

        // The command fails with that text; the start-up task ends silently without a request.
        f.app->set_updater_settings(s);
        // Compared with the text from set_up above instead of a literal, so the two cannot drift
        // apart.
        EXPECT_EQ(test::error_of(test::call(*f.app, "check_for_update")), service.error());
        f.run_task();
        EXPECT_EQ(f.events(), Events{});
        EXPECT_EQ(f.server.request_count(), 0u);
    }
    // The scheme is matched without regard to case, and an https endpoint needs no plain http
    // permission.
    auto https = f.settings();
    https.endpoints = {"HTTPS://dl.example/latest.json"};
    https.allow_plain_http = false;
    EXPECT_TRUE(updater::UpdateService::set_up(https, {}));
}

TEST(UpdateTask, DisablingTakesExactlyTheValueOne) {
    struct Case {
        std::optional<std::string> value;
        bool checks;
    };
    // The value is compared as it stands: "true" and a "1" with a space before or after it leave
    // the check running, just like an empty or unset variable.
    for (const auto& c : std::vector<Case>{{"1", false}, {"true", true}, {" 1", true}, {"1 ", true}, {"0", true},
                                           {"", true}, {std::nullopt, true}}) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        // Put in place before the fixture and the task exist, so the task sees this row's value
        // whenever it reads the variable.
        ScopedEnv env("BRIMEL_DISABLE_UPDATER", c.value);
        UpdateFixture f;
        f.manifest_reply = Reply{.status = 204};
        f.run_task();
        // Counted before the command below, which sends a request in each row.
        EXPECT_EQ(f.server.request_count(), c.checks ? 1u : 0u);
        EXPECT_EQ(f.events(), Events{});
        // The page's own check is never switched off.
        EXPECT_EQ(test::call(*f.app, "check_for_update"), kNoUpdateAnswer);
    }
}

TEST(UpdateTask, APendingWaitDoesNotHoldUpShutDown) {
    auto app = FakeApp::create();
    UpdaterSettings s;
    // No server is needed: with a wait of an hour the task does not get as far as a request during
    // the test.
    s.delay = std::chrono::hours(1);
    app->set_updater_settings(s);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    update_check_task(*app, [ended] { *ended = true; });
    app.reset();  // would hang for the hour (and the suite time out) if the wait were not cancelled
    // A wait that is cancelled does not run the task's end callback. This differs from a request
    // cancelled in flight, where the next test expects the callback to have run.
    EXPECT_FALSE(*ended);
}

TEST(UpdateTask, ShutDownCancelsTheCheckOrTheDownloadInFlight) {
    struct Case {
        const char* name;
        bool stuck_download;  // else the manifest never comes
        Events events;
    };
    const std::string cancelled = outbound::kRequestCancelledText;
    // A cancelled request is reported like any other failure, under the event of the step it
    // interrupted. In the download row the announcement has already gone out, so it comes first.
    const std::vector<Case> cases = {
        {"check", false, {{"update-check-failed", json_quote("Could not reach the update server: " + cancelled)}}},
        {"download", true,
         {{"update-available", R"({"current":"1.5.1","version":"1.6.0"})"},
          {"update-failed", json_quote("Could not download the update: " + cancelled)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        if (c.stuck_download) f.package_reply = {.never_answer = true};
        else f.manifest_reply = Reply{.never_answer = true};
        auto ended = std::make_shared<std::atomic<bool>>(false);
        update_check_task(*f.app, [ended] { *ended = true; });
        // Waits until the request to be cancelled has arrived: the first for the manifest, the
        // second for the package. Shutting down earlier could hit the start-up delay or the step
        // before and test something else.
        ASSERT_TRUE(f.server.wait_for_requests(c.stuck_download ? 2 : 1));
        // Both requests have longer time-outs than this wait.
        EXPECT_TRUE(f.app->runtime().shutdown(20s));
        // Read after shutdown has returned, by which time the interrupted task must have finished
        // and called back.
        EXPECT_TRUE(*ended);
        EXPECT_EQ(f.events(), c.events);
        EXPECT_EQ(read_file(f.program), kOldProgram);
    }
}

TEST(InstallPackage, AFolderThatIsNotWritableLeavesTheProgramUntouched) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "bin";
    fs::create_directory(folder);
    const fs::path program = folder / "brimel";
    write_file(program, kOldProgram);
    // Readable and searchable for everyone, writable for nobody but root.
    fs::permissions(dir.path(), fs::perms(0755));
    // Comes after write_file, which needs to create the program in this folder.
    fs::permissions(folder, fs::perms(0555));

    // Root may write to a folder whatever its mode, so the call has to run without root's rights
    // to meet the refusal. Success gives an empty string, which fails the StartsWith check below.
    const std::string error = test::as_unprivileged([&] {
        auto r = updater::install_package(
            program, std::span(reinterpret_cast<const uint8_t*>(kPackage.data()), kPackage.size()));
        return r ? std::string() : r.error();
    });
    // Makes the folder writable again, so that its content can be deleted when the temporary
    // folder is cleaned up.
    fs::permissions(folder, fs::perms(0755));
    // Stops at the opening bracket, leaving the reason that follows it unchecked.
    EXPECT_THAT(error, StartsWith("Cannot install the update: the folder " + folder.string() + " is not writable ("));
    EXPECT_EQ(read_file(program), kOldProgram);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"brimel"});
}

TEST(InstallPackage, AProgramThatIsAFolderIsNotReplaced) {
    test::TempDir dir;
    const fs::path program = dir.path() / "brimel";
    // The parent folder is writable, so the new file can be created, but a rename cannot put a
    // file in place of a folder. This reaches the failure at the last step, after the temporary
    // file exists.
    fs::create_directory(program);
    auto r = updater::install_package(program, std::span(reinterpret_cast<const uint8_t*>(kPackage.data()), kPackage.size()));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("Cannot install the update: could not replace "));
    EXPECT_TRUE(fs::is_directory(program));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"brimel"}) << "the temporary file is removed";
}

TEST(UpdaterSettings, FromTheConfigurationWithTestModeOverrides) {
    const auto config = shell::build_app_context();
    const auto& updater_plugin = config.plugins.at("updater");
    // Read from the configuration instead of being repeated here, so a changed key does not break
    // the test.
    const std::string configured_key = updater_plugin.at("pubkey").get<std::string>();

    struct Case {
        const char* name;
        std::optional<std::string> test_mode, endpoint, pubkey, delay;
        std::string want_endpoint;
        std::string want_pubkey;
        std::chrono::milliseconds want_delay;
        bool want_plain_http;
    };
    const std::string shipped = "https://dl.pellovara.app/latest.json";
    // Test mode is on for "1" and "true", off for "0" and when unset. Each override stands alone:
    // giving just the delay keeps the shipped endpoint and leaves plain http forbidden. "5s" is
    // not read as 5; a value that is not wholly a number falls back to 30 seconds.
    const std::vector<Case> cases = {
        {"plain start", std::nullopt, std::nullopt, std::nullopt, std::nullopt, shipped, configured_key, 30'000ms, false},
        {"overrides ignored outside test mode", std::nullopt, "http://127.0.0.1:9/latest.json", "KEY", "5", shipped,
         configured_key, 30'000ms, false},
        {"overrides ignored when test mode is 0", "0", "http://127.0.0.1:9/latest.json", "KEY", "5", shipped,
         configured_key, 30'000ms, false},
        {"test mode", "1", "http://127.0.0.1:9/latest.json", "KEY", "5", "http://127.0.0.1:9/latest.json", "KEY", 5ms,
         true},
        {"test mode, only the delay", "true", std::nullopt, std::nullopt, "0", shipped, configured_key, 0ms, false},
        {"test mode, a delay that is no number", "1", std::nullopt, std::nullopt, "5s", shipped, configured_key,
         30'000ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets or clears the four variables for each row, so neither the caller's environment nor
        // the row before can influence the result.
        ScopedEnv mode("BRIMEL_TEST_MODE", c.test_mode), endpoint("BRIMEL_UPDATE_ENDPOINT", c.endpoint),
            pubkey("BRIMEL_UPDATE_PUBKEY", c.pubkey), delay("BRIMEL_UPDATE_DELAY_MS", c.delay);
        auto s = updater_settings_from_config(updater_plugin, config.version, "/opt/brimel/brimel");
        EXPECT_EQ(s.endpoints, std::vector<std::string>{c.want_endpoint});
        EXPECT_EQ(s.pubkey, c.want_pubkey);
        EXPECT_EQ(s.delay, c.want_delay);
        EXPECT_EQ(s.allow_plain_http, c.want_plain_http);
        EXPECT_EQ(s.current_version, "1.5.1");
        EXPECT_EQ(s.program_path, "/opt/brimel/brimel");
    }
    // Clears test mode, so that overrides left in the caller's environment are ignored and the
    // shipped values are the ones tested. Since set_up refuses a bad endpoint, key or version,
    // success covers the three at once.
    ScopedEnv mode("BRIMEL_TEST_MODE", std::nullopt);
    EXPECT_TRUE(updater::UpdateService::set_up(updater_settings_from_config(updater_plugin, config.version, "/x"), {}))
        << "the shipped configuration sets up";
}

}  // namespace
}  // namespace brimel::updater
