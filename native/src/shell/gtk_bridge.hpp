// The command bridge inside the web view: the page's posted calls (own commands to the dispatcher,
// "plugin:" names to the shell's operations) and the delivery of native events to the page's
// listeners. Answers only the program's own page. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "handle/app_handle.hpp"
#include "shell/page_listeners.hpp"
#include "shell/plugin_operations.hpp"

namespace brimel::shell {

class PageBridge {
public:
    PageBridge(AppHandle& app, ShellOperations& ops) : app_(app), ops_(ops) {}
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // Injects the transport and the link opener, registers the message handler, and forgets the
    // page's listeners whenever a new document commits.
    void attach(WebKitWebView* view, WebKitUserContentManager* content);

    // Main thread. Nothing is evaluated when the page has no listener of the event.
    void deliver_event(const std::string& event, const std::string& payload_json);

    // From any thread: posts the delivery to the main thread.
    void post_event(const std::string& event, const std::string& payload_json);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    AppHandle& app_;
    ShellOperations& ops_;
    PageListeners listeners_;
    WebKitWebView* view_ = nullptr;
};

}  // namespace brimel::shell
