/*
 * Turns an HTTP status into readable text: the code with its reason phrase, and a note saying
 * where a redirect answer pointed.
 */
#include "outbound/http_status.hpp"

namespace brimel::outbound {

// The phrase comes from this table, not from the server's status line. 404 gives "404 Not Found",
// and a code without an entry keeps its number, so 299 gives "299 <unknown status code>".
std::string status_with_reason(long code) {
    const char* reason = "<unknown status code>";
    switch (code) {
        case 100: reason = "Continue"; break;
        case 101: reason = "Switching Protocols"; break;
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 203: reason = "Non Authoritative Information"; break;
        case 204: reason = "No Content"; break;
        case 205: reason = "Reset Content"; break;
        case 206: reason = "Partial Content"; break;
        case 300: reason = "Multiple Choices"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 305: reason = "Use Proxy"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 402: reason = "Payment Required"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 406: reason = "Not Acceptable"; break;
        case 407: reason = "Proxy Authentication Required"; break;
        case 408: reason = "Request Timeout"; break;
        case 409: reason = "Conflict"; break;
        case 410: reason = "Gone"; break;
        case 411: reason = "Length Required"; break;
        case 412: reason = "Precondition Failed"; break;
        case 413: reason = "Payload Too Large"; break;
        case 414: reason = "URI Too Long"; break;
        case 415: reason = "Unsupported Media Type"; break;
        case 416: reason = "Range Not Satisfiable"; break;
        case 417: reason = "Expectation Failed"; break;
        case 418: reason = "I'm a teapot"; break;
        case 421: reason = "Misdirected Request"; break;
        case 422: reason = "Unprocessable Entity"; break;
        case 425: reason = "Too Early"; break;
        case 426: reason = "Upgrade Required"; break;
        case 428: reason = "Precondition Required"; break;
        case 429: reason = "Too Many Requests"; break;
        case 431: reason = "Request Header Fields Too Large"; break;
        case 451: reason = "Unavailable For Legal Reasons"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        case 505: reason = "HTTP Version Not Supported"; break;
        case 506: reason = "Variant Also Negotiates"; break;
        case 507: reason = "Insufficient Storage"; break;
        case 508: reason = "Loop Detected"; break;
        case 510: reason = "Not Extended"; break;
        case 511: reason = "Network Authentication Required"; break;
        // Leaves the fallback text set before the switch in place, so reason is never null when it
        // is joined below.
        default: break;
    }
    return std::to_string(code) + " " + reason;
}

// The note begins with a space so that it can be added straight after other text, and is empty
// when there is nothing to tell. A 302 with Location "/new" gives " (redirect to /new not
// followed)".
std::string unfollowed_redirect_note(const HttpResponse& reply) {
    // Only the status is looked at, not whether the request was allowed to follow redirects. Codes
    // in this range that are no redirect, such as 304, normally carry no Location and so end in
    // the empty note.
    if (reply.status < 300 || reply.status > 399) return "";
    // The lookup ignores ASCII case, so a lower-case "location", as HTTP/2 sends it, is found as
    // well. The value is shown as received and may be a relative path.
    const auto location = reply.header("Location");
    return location ? " (redirect to " + *location + " not followed)" : "";
}

}  // namespace brimel::outbound
