/*
 * Turns a fresh UUID into 32 digits by erasing its four hyphens.
 */
#include "secrets/extension_secret.hpp"

#include <algorithm>

#include "util/uuid.hpp"

namespace brimel::secrets {

std::string new_extension_secret() {
    std::string secret = new_uuid_v4();
    std::erase(secret, '-');
    return secret;
}

}  // namespace brimel::secrets
