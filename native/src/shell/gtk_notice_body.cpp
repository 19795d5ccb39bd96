/*
 * Escapes text for markup, passing its length because a string_view need not be null-terminated.
 */
#include "shell/gtk_notice_body.hpp"

#include <glib.h>

namespace brimel::shell {

std::string notice_body_markup(std::string_view text) {
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out(escaped);
    g_free(escaped);
    return out;
}

}  // namespace brimel::shell
