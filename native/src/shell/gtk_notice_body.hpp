// The body of a desktop notice: notification daemons read it as markup, so the texts it carries
// (a snippet's title, say) are escaped to show as typed.
#pragma once

#include <string>
#include <string_view>

namespace brimel::shell {

std::string notice_body_markup(std::string_view text);

}  // namespace brimel::shell
