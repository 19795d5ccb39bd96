// Wall-clock time as the program stores it: milliseconds since the Unix epoch (UTC).
#pragma once

#include <cstdint>

namespace brimel {

int64_t now_ms();

}  // namespace brimel
