#include "shell/gtk_bridge.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "commands/dispatcher.hpp"
#include "shell/access_rights.hpp"
#include "shell/bridge_script.hpp"
#include "platform/linux/gtk_main_thread.hpp"
#include "shell/scheme_responses.hpp"
#include "util/secret_memory.hpp"

namespace brimel::shell {

namespace {

constexpr const char* kForeignPageText = "the native bridge answers only the program's own page";

// One call waiting for its answer; the answer is given on the main thread, as text only (see
// bridge_reply_text).
struct PendingCall {
    WebKitScriptMessageReply* reply;

    explicit PendingCall(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
    ~PendingCall() { webkit_script_message_reply_unref(reply); }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    void answer(const Result<std::string>& result) {
        std::string text = bridge_reply_text(result);
        webkit_script_message_reply_return_error_message(reply, text.c_str());
        wipe_text(text);
    }
};

// An answer that carries secrets is wiped once WebKit has its own copy.
void answer_from_any_thread(std::shared_ptr<PendingCall> call, Result<std::string> result, bool secret) {
    // At once for synchronous commands (main thread), queued for the task pool's answers.
    platform::invoke_on_main([call = std::move(call), result = std::move(result), secret]() mutable {
        call->answer(result);
        if (secret && result) wipe_text(*result);
    });
}

void on_delivered(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) {
        std::fprintf(stderr, "[shell] event delivery failed: %s\n", error->message);
        g_error_free(error);
    }
}

void add_script(WebKitUserContentManager* content, std::string_view source) {
    const std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

void PageBridge::attach(WebKitWebView* view, WebKitUserContentManager* content) {
    view_ = view;
    add_script(content, bridge_script());
    add_script(content, link_opener_script());
    const std::string name(kScriptMessageHandlerName);
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         static_cast<PageBridge*>(self)->view_ = nullptr;
                     }),
                     this);
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // The callbacks of the old document are gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->listeners_.clear();
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
    static_cast<PageBridge*>(self)->handle(message, reply);
    return TRUE;  // every call is answered, now or later
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
    // The last owner may be a task-pool thread: the WebKit objects are released on the main thread.
    std::shared_ptr<PendingCall> call(new PendingCall(reply),
                                      [](PendingCall* p) { platform::invoke_on_main([p] { delete p; }); });

    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    const bool own_page = uri && is_own_page_address(uri);
    if (!own_page) {
        call->answer(fail(kForeignPageText));
        return;
    }
    if (!jsc_value_is_string(message)) {
        call->answer(fail("invalid bridge message: not a text"));
        return;
    }
    char* text = jsc_value_to_string(message);
    auto request = commands::read_page_call(text ? text : "");
    if (text) wipe_bytes(text, std::strlen(text));
    g_free(text);
    if (!request) {
        call->answer(fail(request.error()));
        return;
    }
    const std::string& name = request->name;

    if (is_plugin_operation(name)) {
        call->answer(
            run_plugin_operation(name, request->args, PageCaller{kMainWindowLabel, own_page}, listeners_, ops_));
        return;
    }
    const bool secret = commands::carries_secrets(name);
    commands::invoke_handler(app_, name, std::move(request->args), [call, secret](Result<std::string> result) {
        answer_from_any_thread(call, std::move(result), secret);
    });
}

void PageBridge::deliver_event(const std::string& event, const std::string& payload_json) {
    if (!view_) return;
    const auto targets = listeners_.targets(event);
    if (targets.empty()) return;
    const std::string script = event_delivery_script(event, payload_json, targets);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        on_delivered, nullptr);
}

// An event may carry a secret (a copied token, its preview): it is delivered in a secret scope,
// and its text wiped once WebKit has its own copy.
void PageBridge::post_event(const std::string& event, const std::string& payload_json) {
    platform::invoke_on_main([this, event, payload = payload_json]() mutable {
        run_in_secret_scope([&] {
            deliver_event(event, payload);
            wipe_text(payload);
        });
    });
}

}  // namespace brimel::shell
