// The release manifest at the update endpoint (its format is described in README.md under
// "Release manifest"), release version comparison, and the platform key of this build.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::updater {

// MAJOR.MINOR.PATCH with an optional "-pre.release" part and an optional "+build" part, which
// orders nothing. A pre-release orders before its release.
struct ReleaseVersion {
    uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers

    std::strong_ordering operator<=>(const ReleaseVersion& other) const;
    bool operator==(const ReleaseVersion& other) const { return (*this <=> other) == 0; }
};

Result<ReleaseVersion> parse_release_version(std::string_view text);

struct PlatformRelease {
    std::string url;
    std::string signature;  // the signature file's text (Base64-decoded from the manifest)
};

struct ReleaseManifest {
    std::string version;
    ReleaseVersion parsed_version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, PlatformRelease> platforms;
};

Result<ReleaseManifest> parse_release_manifest(std::string_view json_text);

// "linux-x86_64", "linux-aarch64", …: the manifest key of the package this build installs.
std::string_view current_platform_key();

}  // namespace brimel::updater
