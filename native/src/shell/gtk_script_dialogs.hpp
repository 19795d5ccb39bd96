// The page's alert(), confirm() and prompt() as dialogs of the program itself: titled "Brimel",
// with French buttons, instead of the web view's own ("JavaScript - brimel://…", English).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace brimel::shell {

// Connects the handler to `view`; the dialogs are transient for `parent`.
void use_own_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace brimel::shell
