/*
 * Sends one blocking request through libcurl's easy interface. send_http_request checks the
 * headers, sets the options on a new handle and gives the callbacks a Transfer, in which they
 * collect the answer and note why they stopped it. Once curl_easy_perform returns, those notes and
 * curl's own code decide between an answer and an error text. Each call has its own handle and
 * Transfer, so calls share only the one-time set-up of libcurl.
 */
#include "outbound/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "outbound/public_address.hpp"

namespace brimel::outbound {

namespace {

// The global set-up is not thread-safe in every libcurl build. call_once makes threads that arrive
// together wait until the first has finished it.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The length is given because a view made from the literal alone would end at the NUL and search
// for CR and LF only.
bool has_line_break_or_nul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Lives on the stack of send_http_request. The callbacks get its address and run only inside
// curl_easy_perform, so it outlasts their use of it.
struct Transfer {
    HttpResponse response;
    size_t max_body_bytes = 0;
    bool truncate_at_cap = false;
    bool over_cap = false;
    std::stop_token stop;
    std::optional<std::string> allowed_local_endpoint;
    std::string refused_endpoint;  // the last address that was not connected to
};

// libcurl calls this with an address already resolved, just before connecting to it. After a
// refusal it may try the name's next address, so refused_endpoint can be set even though the
// request succeeds in the end.
curl_socket_t open_public_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    if (!is_public_address(address->addr)) {
        std::string endpoint = endpoint_text(address->addr);
        // An unset allowed endpoint compares unequal to every string, so then each non-public
        // address is refused.
        if (endpoint != t->allowed_local_endpoint) {
            t->refused_endpoint = std::move(endpoint);
            return CURL_SOCKET_BAD;
        }
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;  // non-zero aborts
}

// Returning fewer bytes than were handed over makes libcurl end the transfer with
// CURLE_WRITE_ERROR. over_cap tells that stop apart from other write errors.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->response.body.size() + n > t->max_body_bytes) {
        // With a cap of 10, 8 bytes held and 5 arriving, the first 2 are added. The body never
        // grows past the cap, so the subtraction cannot wrap.
        if (t->truncate_at_cap) t->response.body.append(data, t->max_body_bytes - t->response.body.size());
        t->over_cap = true;
        return 0;  // aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->response.headers.clear();  // a new answer (after a redirect or a 1xx)
        return n;
    }
    // Lines without a name before a colon, such as the blank one that ends the headers, are
    // skipped but still reported as consumed; otherwise libcurl would abort.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        t->response.headers.push_back(
            {std::string(trim_ows(line.substr(0, colon))), std::string(trim_ows(line.substr(colon + 1)))});
    return n;
}

bool follows_redirects(const HttpRequest& request) {
    return request.method == HttpMethod::Get && !request.carries_secret;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers)
        if (ascii_iequal(h.name, name)) return h.value;
    return std::nullopt;
}

Result<HttpResponse> send_http_request(const HttpRequest& request) {
    // Checked before any set-up, so a request that is already cancelled opens no connection.
    if (request.stop.stop_requested()) return fail(kRequestCancelledText);
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return fail("could not create an HTTP client handle");
    CURL* h = curl.get();

    // libcurl does not copy this list, so it has to stay alive until the transfer is over.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& line) -> bool {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return false;
        // After the first append, curl returns the same head pointer again. Without the release,
        // reset would free the list it is about to hold.
        headers.release();
        headers.reset(next);
        return true;
    };
    for (const auto& header : request.headers) {
        // A colon inside a name would end the name early: "a:b" with value "c" would be read as
        // header "a" with value "b: c".
        if (header.name.empty() || has_line_break_or_nul(header.name) || has_line_break_or_nul(header.value) ||
            header.name.find(':') != std::string::npos)
            return fail("invalid HTTP header: " + header.name);
        if (!add_header(header.name + ": " + header.value)) return fail("out of memory");
    }
    // No "Expect: 100-continue" round trip before a large body.
    if (!add_header("Expect:")) return fail("out of memory");

    Transfer transfer;
    transfer.max_body_bytes = request.max_body_bytes;
    transfer.truncate_at_cap = request.truncate_at_cap;
    transfer.stop = request.stop;
    transfer.allowed_local_endpoint = request.allowed_local_endpoint;
    // Starts empty so that the end of this function can tell whether libcurl wrote a message; if
    // not, the general text for the code is used.
    char error_buffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Only the web's two schemes, redirects included: file://, ftp:// and the rest stay closed.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follows_redirects(request) ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl reads 0 as "no time-out": the shortest one it can keep is 1 ms.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout.count())));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: safe on worker threads
    // Fails early when the announced length is over the cap. A request that wants its body cut
    // must not fail that way, and a body of unannounced length is still stopped by on_body.
    if (!request.truncate_at_cap)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min<size_t>(request.max_body_bytes, INT64_MAX)));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // Progress calls are off by default, and without them on_progress would never see the stop
    // request.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    if (request.public_addresses_only) {
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_public_socket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer);
    }
    if (request.method == HttpMethod::Post || request.method == HttpMethod::Patch) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The explicit size lets a body contain NUL bytes. libcurl keeps only the pointer set
        // next, which holds because request.body outlives this blocking call.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        // The body goes as for a POST; only the request line names the other method.
        if (request.method == HttpMethod::Patch) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PATCH");
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(h);
    if (code == CURLE_ABORTED_BY_CALLBACK) return fail(kRequestCancelledText);
    // The write callback ended the transfer at the cap: what was read is the answer.
    if (transfer.over_cap && request.truncate_at_cap && code == CURLE_WRITE_ERROR) code = CURLE_OK;
    else if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED)
        return fail("response body exceeds the limit of " + std::to_string(request.max_body_bytes) + " bytes");
    // No connection, and at least one address was refused: that is the reason to tell.
    if (code == CURLE_COULDNT_CONNECT && !transfer.refused_endpoint.empty())
        return fail(kNonPublicAddressText + transfer.refused_endpoint);
    if (code != CURLE_OK) return fail(error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(code));
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    // A member of a local is not moved on return by itself; the explicit move avoids copying the
    // body.
    return std::move(transfer.response);
}

}  // namespace brimel::outbound
