#include "updater/update_service.hpp"

#include <cerrno>

#include "outbound/http_client.hpp"
#include "util/file_io.hpp"

namespace brimel::updater {

namespace {

constexpr std::chrono::milliseconds kCheckTimeout{30'000};
constexpr size_t kMaxManifestBytes = 1024 * 1024;
// The whole package is held in memory for the signature check before anything is written.
constexpr std::chrono::milliseconds kDownloadTimeout{600'000};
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

bool allowed_address(std::string_view url, bool allow_plain_http) {
    return starts_with_ascii_ci(url, "https://") || (allow_plain_http && starts_with_ascii_ci(url, "http://"));
}

}  // namespace

std::string status_with_reason(long code) {
    const char* reason = "<unknown status code>";
    switch (code) {
        case 100: reason = "Continue"; break;
        case 101: reason = "Switching Protocols"; break;
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 203: reason = "Non Authoritative Information"; break;
        case 204: reason = "No Content"; break;
        case 205: reason = "Reset Content"; break;
        case 206: reason = "Partial Content"; break;
        case 300: reason = "Multiple Choices"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 305: reason = "Use Proxy"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 402: reason = "Payment Required"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 406: reason = "Not Acceptable"; break;
        case 407: reason = "Proxy Authentication Required"; break;
        case 408: reason = "Request Timeout"; break;
        case 409: reason = "Conflict"; break;
        case 410: reason = "Gone"; break;
        case 411: reason = "Length Required"; break;
        case 412: reason = "Precondition Failed"; break;
        case 413: reason = "Payload Too Large"; break;
        case 414: reason = "URI Too Long"; break;
        case 415: reason = "Unsupported Media Type"; break;
        case 416: reason = "Range Not Satisfiable"; break;
        case 417: reason = "Expectation Failed"; break;
        case 418: reason = "I'm a teapot"; break;
        case 421: reason = "Misdirected Request"; break;
        case 422: reason = "Unprocessable Entity"; break;
        case 425: reason = "Too Early"; break;
        case 426: reason = "Upgrade Required"; break;
        case 428: reason = "Precondition Required"; break;
        case 429: reason = "Too Many Requests"; break;
        case 431: reason = "Request Header Fields Too Large"; break;
        case 451: reason = "Unavailable For Legal Reasons"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        case 505: reason = "HTTP Version Not Supported"; break;
        case 506: reason = "Variant Also Negotiates"; break;
        case 507: reason = "Insufficient Storage"; break;
        case 508: reason = "Loop Detected"; break;
        case 510: reason = "Not Extended"; break;
        case 511: reason = "Network Authentication Required"; break;
        default: break;
    }
    return std::to_string(code) + " " + reason;
}

Result<UpdateService> UpdateService::set_up(const UpdaterSettings& settings, std::stop_token stop) {
    if (settings.endpoints.size() != 1)
        return fail("The updater needs exactly one endpoint, not " + std::to_string(settings.endpoints.size()));
    if (!allowed_address(settings.endpoints[0], settings.allow_plain_http))
        return fail("The update endpoint is not an https address: " + settings.endpoints[0]);
    auto key = parse_public_key(settings.pubkey);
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

Result<std::optional<AvailableUpdate>> UpdateService::check() const {
    outbound::HttpRequest request{.method = outbound::HttpMethod::Get,
                                  .url = settings_.endpoints[0],
                                  .headers = {{kVersionHeader, settings_.current_version}},
                                  .timeout = kCheckTimeout,
                                  .max_body_bytes = kMaxManifestBytes,
                                  .stop = stop_};
    auto response = outbound::send_http_request(request);
    if (!response) return fail("Could not reach the update server: " + response.error());
    if (response->status == 204) return std::optional<AvailableUpdate>{};
    if (response->status < 200 || response->status > 299)
        return fail("The update server answered with status: " + status_with_reason(response->status));

    auto manifest = parse_release_manifest(response->body);
    if (!manifest) return fail("Could not read the release manifest: " + manifest.error());
    if (manifest->parsed_version <= current_) return std::optional<AvailableUpdate>{};

    const std::string platform(current_platform_key());
    auto entry = manifest->platforms.find(platform);
    if (entry == manifest->platforms.end())
        return fail("The release " + manifest->version + " has no package for " + platform);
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
        return fail(kDownloadStatusPrefix + status_with_reason(response->status));

    const std::span<const uint8_t> package(reinterpret_cast<const uint8_t*>(response->body.data()),
                                           response->body.size());
    auto signature = parse_signature(update.signature);
    if (!signature) return fail("The update's signature is unusable: " + signature.error());
    if (auto ok = verify(key_, *signature, package); !ok)
        return fail("The update package was refused: " + ok.error());

    TRY(install_package(settings_.program_path, package));
    app.quit_app();
    return {};
}

Status install_package(const std::filesystem::path& program, std::span<const uint8_t> bytes) {
    if (program.empty() || !program.has_filename()) return fail("Cannot install the update: the program file is unknown");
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
            if (error == EACCES || error == EPERM || error == EROFS)
                return fail(prefix + "the folder " + folder.string() + " is not writable" + reason);
            return fail(prefix + "could not create a file in " + folder.string() + reason);
        case WriteStep::Chmod: return fail(prefix + "could not make the new program executable" + reason);
        case WriteStep::Write: return fail(prefix + "could not write the new program" + reason);
        case WriteStep::Sync: return fail(prefix + "could not write the new program to disk" + reason);
        case WriteStep::Rename: return fail(prefix + "could not replace " + program.string() + reason);
        case WriteStep::SyncFolder: break;  // never answered with FolderSync::BestEffort
    }
    return {};
}

}  // namespace brimel::updater
