// A reply body as text: decoded into UTF-8 through ICU from the character set its Content-Type
// names (util/media_type reads the name), with the web's own labels for windows-1252 and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace brimel::outbound {

// `bytes` decoded from the character set that `label` names, as UTF-8. Labels match ASCII
// case-insensitively after trimming; "iso-8859-1", "latin1", "us-ascii" and the other latin-1
// labels mean windows-1252, as browsers read them. Other names go to ICU; an empty or unknown
// label means UTF-8. Bytes that do not decode become U+FFFD.
std::string decode_reply_body(std::string_view bytes, std::string_view label);

}  // namespace brimel::outbound
