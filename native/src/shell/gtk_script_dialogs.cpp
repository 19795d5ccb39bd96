/*
 * Shows the page's script dialogs as modal GTK dialogs and answers them later. The signal handler
 * builds the dialog and returns at once; an OpenDialog carries the script dialog and the entry to
 * the response handler, which writes the answer, closes the script dialog and releases everything.
 * The page's script waits until that close.
 */
#include "shell/gtk_script_dialogs.hpp"

#include "shell/app_config.hpp"

namespace brimel::shell {

namespace {

// One per dialog on screen, freed by on_response. It owns a reference to the script dialog, while
// the entry belongs to the GTK dialog.
struct OpenDialog {
    WebKitScriptDialog* script;
    GtkWidget* entry;  // prompt() only
};

// Only OK confirms: Cancel, Escape and closing the window arrive as other response codes and count
// as a refusal.
void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(open->script)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(open->script, ok);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // Cancelling answers null, as the page expects.
            if (ok) webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(GTK_ENTRY(open->entry)));
            break;
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
    }
    // Closing lets the page continue with whatever answer is set, so it follows the switch. The
    // GTK dialog goes last because the entry read above is its child.
    webkit_script_dialog_close(open->script);
    webkit_script_dialog_unref(open->script);
    delete open;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer parent) {
    const auto type = webkit_script_dialog_get_dialog_type(script);
    // The page's message is passed through "%s", so a percent sign in it, as in "100% done", is
    // not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(parent), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(script));
    gtk_window_set_title(GTK_WINDOW(dialog), kProductName);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(dialog), "Annuler", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    // Without this reference the script dialog could be gone by the time the user answers.
    auto* open = new OpenDialog{webkit_script_dialog_ref(script), nullptr};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        open->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(open->entry), webkit_script_dialog_prompt_get_default_text(script));
        // Enter in the field triggers the default response, set to OK above.
        gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), open->entry);
        gtk_widget_show(open->entry);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
    gtk_widget_show(dialog);
    return TRUE;  // answered asynchronously, when the user has chosen
}

}  // namespace

void use_own_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

}  // namespace brimel::shell
