// What the program's HTTP client itself answers for a request that gets no answer, for tests that
// check a command hands that text on unchanged; libcurl puts the elapsed time in some of its texts.
#pragma once

#include <regex>
#include <string>

#include "outbound/http_client.hpp"

namespace brimel::test {

inline std::string client_error_text(const outbound::HttpRequest& request) {
    auto direct = outbound::send_http_request(request);
    return direct ? "<answered>" : direct.error();
}

inline std::string without_elapsed_time(const std::string& text) {
    return std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms");
}

}  // namespace brimel::test
