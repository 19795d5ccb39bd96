// What push and pull work from: the hosted table's address, this machine's device id, the anon
// key and the shared sync key, read afresh for every run; and the strict reading of that key.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto.hpp"
#include "handle/app_handle.hpp"
#include "outbound/http_client.hpp"
#include "util/result.hpp"

namespace brimel::outbound {

inline constexpr const char* kSyncTablePath = "/rest/v1/brimel_clips";
inline constexpr const char* kSyncKeySecret = "sync_encryption_key";
inline constexpr const char* kSyncKeyLengthText = "Sync key must be 32 bytes";
// Followed by the decoder's account of the fault.
inline constexpr const char* kInvalidSyncKeyPrefix = "Invalid sync key: ";

// An absent or unreadable value is the empty text.
struct SyncConfig {
    std::string supabase_url;
    std::string device_id;
    std::string anon_key;
    std::string key_text;
};

// The secrets on the secrets lane, then the settings under the database lock; `then` runs on the
// task pool with the configuration, or kPoisonedLockText.
void with_sync_config(AppHandle& app, std::function<void(Result<SyncConfig>)> then);

// Standard Base64, canonical and padded, of exactly 32 bytes.
Result<CryptoKey> decode_sync_key(std::string_view text);

// 32 random bytes as padded Base64 (44 characters); "Failed to generate random key".
Result<std::string> new_sync_key_text();

// apikey and Authorization, both carrying the anon key.
std::vector<HttpHeader> sync_auth_headers(const std::string& anon_key);

}  // namespace brimel::outbound
