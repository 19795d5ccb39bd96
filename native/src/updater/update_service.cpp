/*
 * Asks one endpoint for the release manifest, decides whether it offers something newer, and
 * replaces the program file with a downloaded package once its signature has been checked. set_up
 * validates the settings and stores the parsed key, the running version and the stop token, which
 * the const methods then only read. The result of check is the input of download_and_install.
 * There the order is fixed: HTTP status, signature, version named in the trusted comment, file
 * replacement, and last the request to quit.
 */
#include "updater/update_service.hpp"

#include <cerrno>

#include "outbound/http_client.hpp"
#include "outbound/http_status.hpp"
#include "util/file_io.hpp"

namespace brimel::updater {

namespace {

constexpr std::chrono::milliseconds kCheckTimeout{30'000};
constexpr size_t kMaxManifestBytes = 1024 * 1024;
// The whole package is held in memory for the signature check before anything is written.
constexpr std::chrono::milliseconds kDownloadTimeout{600'000};
// Computed in int before it becomes a size_t: 536870912 still fits, but 2048 as the first factor
// would overflow.
constexpr size_t kMaxPackageBytes = 512 * 1024 * 1024;

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The characters a version text can be made of. trusted_comment_names_version uses them to tell
// where a version begins and ends.
bool is_version_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+';
}

// Looks at the scheme alone. Plain http passes only when the settings allow it, and the same rule
// serves the endpoint and the package address.
bool allowed_address(std::string_view url, bool allow_plain_http) {
    return starts_with_ascii_ci(url, "https://") || (allow_plain_http && starts_with_ascii_ci(url, "http://"));
}

}  // namespace

Result<UpdateService> UpdateService::set_up(const UpdaterSettings& settings, std::stop_token stop) {
    // check reads endpoints[0] without looking at the size again, so the count is settled here.
    if (settings.endpoints.size() != 1)
        return fail("The updater needs exactly one endpoint, not " + std::to_string(settings.endpoints.size()));
    if (!allowed_address(settings.endpoints[0], settings.allow_plain_http))
        return fail("The update endpoint is not an https address: " + settings.endpoints[0]);
    auto key = parse_public_key(settings.pubkey);
    // A bad key or version is reported at set-up, before any request goes out. The parsed forms
    // are stored, so later calls need not parse them again.
    if (!key) return fail("The updater's public key is invalid: " + key.error());
    auto current = parse_release_version(settings.current_version);
    if (!current) return fail("The running version is invalid: " + current.error());
    UpdateService service;
    service.settings_ = settings;
    service.key_ = *key;
    service.current_ = std::move(*current);
    service.stop_ = std::move(stop);
    return service;
}

// Three outcomes: an error when the answer cannot be had or used, an empty optional when there is
// nothing newer, and otherwise the update to hand to download_and_install.
Result<std::optional<AvailableUpdate>> UpdateService::check() const {
    outbound::HttpRequest request{.method = outbound::HttpMethod::Get,
                                  .url = settings_.endpoints[0],
                                  .headers = {{kVersionHeader, settings_.current_version}},
                                  .timeout = kCheckTimeout,
                                  .max_body_bytes = kMaxManifestBytes,
                                  .stop = stop_};
    auto response = outbound::send_http_request(request);
    if (!response) return fail("Could not reach the update server: " + response.error());
    // Must come before the range test, which 204 would pass. Its empty body would then fail as a
    // manifest that is not JSON, instead of meaning that there is no update.
    if (response->status == 204) return std::optional<AvailableUpdate>{};
    if (response->status < 200 || response->status > 299)
        return fail("The update server answered with status: " + outbound::status_with_reason(response->status));

    auto manifest = parse_release_manifest(response->body);
    if (!manifest) return fail("Could not read the release manifest: " + manifest.error());
    // Equal counts as nothing new. A running 1.2.0 is offered neither 1.2.0-rc.1 nor 1.2.0+5, as
    // the build part does not order; a running 1.2.0-rc.1 is offered 1.2.0.
    if (manifest->parsed_version <= current_) return std::optional<AvailableUpdate>{};

    const std::string platform(current_platform_key());
    // Looked up only once the release is known to be newer, so a manifest without this platform is
    // no error while the program is up to date.
    auto entry = manifest->platforms.find(platform);
    if (entry == manifest->platforms.end())
        return fail("The release " + manifest->version + " has no package for " + platform);
    // This address comes from the manifest and not from the settings, so the check on the endpoint
    // in set_up does not cover it.
    if (!allowed_address(entry->second.url, settings_.allow_plain_http))
        return fail("The package address is not an https address: " + entry->second.url);
    return std::optional<AvailableUpdate>(AvailableUpdate{.version = manifest->version,
                                                          .current = settings_.current_version,
                                                          .url = entry->second.url,
                                                          .signature = entry->second.signature});
}

Status UpdateService::download_and_install(const AvailableUpdate& update, AppHandle& app) const {
    outbound::HttpRequest request{.method = outbound::HttpMethod::Get,
                                  .url = update.url,
                                  .timeout = kDownloadTimeout,
                                  .max_body_bytes = kMaxPackageBytes,
                                  .stop = stop_};
    auto response = outbound::send_http_request(request);
    if (!response) return fail("Could not download the update: " + response.error());
    if (response->status < 200 || response->status > 299)
        return fail(kDownloadStatusPrefix + outbound::status_with_reason(response->status));

    // A view of the response body, not a copy. `response` must stay alive and unchanged until
    // install_package has written the bytes, so that what was verified is what gets installed.
    const std::span<const uint8_t> package(reinterpret_cast<const uint8_t*>(response->body.data()),
                                           response->body.size());
    auto signature = parse_signature(update.signature);
    if (!signature) return fail("The update's signature is unusable: " + signature.error());
    if (auto ok = verify(key_, *signature, package); !ok)
        return fail("The update package was refused: " + ok.error());
    // A good signature does not say which release the package is, so the comment has to name the
    // offered version. This comes after verify because only the global signature checked there
    // vouches for the comment.
    if (!trusted_comment_names_version(signature->trusted_comment, update.version))
        return fail("The update package was refused: its signature's trusted comment does not name version " +
                    update.version);

    // TRY leaves on a failed install, so the app is asked to quit only when the new program is in
    // place.
    TRY(install_package(settings_.program_path, package));
    app.quit_app();
    return {};
}

bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
    // An empty text is found at any position, so without this an empty version would count as
    // named by an empty comment.
    if (version.empty()) return false;
    // A hit inside a longer version does not count, and the search goes on one character later.
    // For "1.2.3" in "file 11.2.3 1.2.3" the hit at 6 follows a "1" and is passed over; the one at
    // 12 follows a space and ends the text, so it counts. "1.2.3-rc.1" does not name 1.2.3, and
    // neither does "1.2.3." with a full stop.
    for (size_t at = comment.find(version); at != std::string_view::npos; at = comment.find(version, at + 1)) {
        const size_t end = at + version.size();
        const bool starts_token = at == 0 || !is_version_char(comment[at - 1]);
        const bool ends_token = end == comment.size() || !is_version_char(comment[end]);
        if (starts_token && ends_token) return true;
    }
    return false;
}

Status install_package(const std::filesystem::path& program, std::span<const uint8_t> bytes) {
    // A path ending in a slash has a folder but no file name, so there would be nothing to
    // replace.
    if (program.empty() || !program.has_filename()) return fail("Cannot install the update: the program file is unknown");
    // A bare file name has an empty parent path, which here means the current folder. The value is
    // used only in the error texts.
    const std::filesystem::path folder = program.parent_path().empty() ? "." : program.parent_path();
    const std::string prefix = "Cannot install the update: ";

    // The folder's flush after the rename is best effort: the new program is in place then,
    // which is what was asked for.
    const auto written = write_file_atomically(program, bytes, 0755, FolderSync::BestEffort);
    if (written) return {};
    const auto [step, error] = written.error();
    const std::string reason = " (" + errno_text(error) + ")";
    switch (step) {
        case WriteStep::Create:
            // No permission, or a read-only file system: the user can act on these, so they get a
            // text of their own. Other errors, such as a full disk, get the general one.
            if (error == EACCES || error == EPERM || error == EROFS)
                return fail(prefix + "the folder " + folder.string() + " is not writable" + reason);
            return fail(prefix + "could not create a file in " + folder.string() + reason);
        case WriteStep::Chmod: return fail(prefix + "could not make the new program executable" + reason);
        case WriteStep::Write: return fail(prefix + "could not write the new program" + reason);
        case WriteStep::Sync: return fail(prefix + "could not write the new program to disk" + reason);
        case WriteStep::Rename: return fail(prefix + "could not replace " + program.string() + reason);
        case WriteStep::SyncFolder: break;  // never answered with FolderSync::BestEffort
    }
    // Leaving the switch through the folder step counts as success, since the rename comes before
    // that flush.
    return {};
}

}  // namespace brimel::updater
