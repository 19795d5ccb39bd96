// The program's own extension in every web process of the page's context: the web process made
// undumpable from its start, as the main process is.
#pragma once

#include <webkit2/webkit2.h>

namespace brimel::shell {

// Every web process of `context` loads the extensions beside the executable. `stay_dumpable` keeps
// the web process readable (test mode alone). Without a folder that passes the checks, nothing is
// loaded and a line on stderr says why.
void load_own_web_extensions(WebKitWebContext* context, bool stay_dumpable);

}  // namespace brimel::shell
