/*
 * Answers the web view's requests for the page's scheme out of memory. Registration ties one
 * stateless handler to a web context; for each request it passes host and path to
 * serve_page_request and turns the result into a stream, a status and headers. The request is
 * finished before the handler returns, and the handler's own references are dropped only after
 * that.
 */
#include "shell/gtk_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/scheme_responses.hpp"

namespace brimel::shell {

namespace {

std::string host_of(const char* uri) {
    std::string host;
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
        if (const char* h = g_uri_get_host(parsed)) host = h;
        g_uri_unref(parsed);
    }
    return host;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse answer = serve_page_request(host_of(webkit_uri_scheme_request_get_uri(request)),
                                               path ? path : "");

    // The decoded file is handed over without a copy; the bytes free it.
    auto* body = new std::string(std::move(answer.body));
    const gsize size = body->size();
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));

    // WebKit takes the content type as the MIME type; the charset travels in the header.
    const std::string mime = answer.content_type.substr(0, answer.content_type.find(';'));
    // "text/html; charset=utf-8" is cut to "text/html"; without a semicolon, find gives npos and
    // the whole value is kept.
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, guint(answer.status), answer.reason.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds the stream and the stream holds the bytes, so the body outlives these
    // unrefs until WebKit has finished with it.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    const std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace brimel::shell
