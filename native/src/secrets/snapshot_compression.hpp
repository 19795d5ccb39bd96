// The compression inside the secrets snapshot: sequences of literal runs and back-references in
// the manner of an LZ4 block, with no header, size or checksum.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "util/result.hpp"

namespace brimel::secrets {

inline constexpr const char* kUnexpectedEndText = "Unexpected End";
inline constexpr const char* kInvalidDuplicateText = "Invalid Duplicate";

// The writer's greedy encoder; never fails (an empty input gives the single byte 0x00).
std::vector<uint8_t> compress(std::span<const uint8_t> input);

// Fails with kUnexpectedEndText or kInvalidDuplicateText.
Result<std::vector<uint8_t>> decompress(std::span<const uint8_t> input);

}  // namespace brimel::secrets
