// The secret a browser extension presents to the loopback API: made at first start, and again
// when the user rotates it.
#pragma once

#include <string>

namespace brimel::secrets {

// 32 lower-case hexadecimal digits: a new version 4 UUID without its hyphens.
std::string new_extension_secret();

}  // namespace brimel::secrets
