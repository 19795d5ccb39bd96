// Random version 4 UUIDs: lower case, hyphenated (the form of every id the program makes).
#pragma once

#include <string>

namespace brimel {

std::string new_uuid_v4();
bool is_uuid_v4(const std::string& text);

}  // namespace brimel
