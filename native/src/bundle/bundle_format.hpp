// The bundle file's own rules: entry names, the manifest and the payload as JSON (read strictly:
// every known key of its type, none twice, a bounded depth), the checksum, the export time and the
// file name.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "bundle/bundle_payload.hpp"
#include "bundle/bundle_records.hpp"
#include "util/result.hpp"

namespace brimel::bundle {

inline constexpr const char* kBundleSchema = "brimel-bundle@1";
inline constexpr const char* kManifestEntry = "manifest.json";
inline constexpr const char* kPlainPayloadEntry = "payload.json";
inline constexpr const char* kEncryptedPayloadEntry = "payload.enc";
// Deeper JSON than any bundle holds is refused rather than built.
inline constexpr int kMaxBundleJsonDepth = 64;

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string checksum_hex(std::string_view bytes);

// RFC 3339 in UTC with "+00:00", the fraction of a second in 3, 6 or 9 digits as it needs, none
// when it is zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);
// "brimel-YYYYmmdd-HHMMSS.brimel", in UTC.
std::string bundle_filename(std::chrono::system_clock::time_point time);

// The error is the reader's text, without the caller's prefix.
Result<BundleManifest> parse_bundle_manifest(std::string_view text);
Result<BundlePayload> parse_bundle_payload(std::string_view text);

// {"clips", "projects", "vault_items", "rules", "webhooks"} compact, in that order.
std::string payload_json_text(const BundlePayload& payload);

}  // namespace brimel::bundle
