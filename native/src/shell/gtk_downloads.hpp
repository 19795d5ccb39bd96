// The page's downloads (the history export, bundles) saved by the web view into the user's
// download folder, readable by the user alone.
#pragma once

#include <webkit2/webkit2.h>

namespace brimel::shell {

// Every download of `context` from now on is written privately and moved into place once whole.
void save_downloads_privately(WebKitWebContext* context);

}  // namespace brimel::shell
