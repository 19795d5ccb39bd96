// Our scheme in the web view: brimel://localhost/ serves the embedded page (secure, CORS-enabled,
// so ES modules and fetch work as on any origin).
#pragma once

#include <webkit2/webkit2.h>

namespace brimel::shell {

void register_page_scheme(WebKitWebContext* context);

}  // namespace brimel::shell
