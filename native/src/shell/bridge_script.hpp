// The page-side half of the command bridge: the user scripts the web view injects at document start
// (top frame only), and the script text that delivers one native event to the page's listeners.
//
// The transport the page sees, `window.__BRIMEL__` (frozen; nothing else in the page needs
// `window.webkit`):
//
//   invoke(name, args = {}) → Promise
//       Calls a command of the program (dispatcher) or, for a name beginning with "plugin:", one of
//       the shell's own operations. `args` is one JSON object of named arguments. The promise
//       resolves with the parsed JSON answer (null for commands without a value) and rejects with an
//       Error whose `message` is the error text.
//
//   transformCallback(callback, once = false) → number
//       Registers a page function and answers its callback id (a positive integer). `once` drops the
//       registration after the first call.
//   unregisterCallback(id)
//       Forgets a callback id; later deliveries to it are dropped.
//
//   listen(event, handler) → Promise<unlisten>
//       Convenience over the two shell operations below: registers `handler` with
//       transformCallback, calls "plugin:event|listen" and resolves with `unlisten()`, a function
//       that stops the deliveries at once and answers the Promise of "plugin:event|unlisten".
//       `handler` receives one event object { event, id, payload }: the event name, the listener id
//       and the decoded payload (null for events without one).
//
//   windowLabel: "main"       the label of the window that hosts the page
//
//   __deliver(event, payload, targets)   called by the native side only (see event_delivery_script).
//
// Shell operations reachable through invoke:
//   "plugin:event|listen"   { event, target: { kind: "Any" }, handler: <callback id> } → listener id
//   "plugin:event|unlisten" { event, eventId: <listener id> }                          → null
//   "plugin:window|hide"    { label: "main" }                                          → null
//   "plugin:shell|open"     { path: <address> }                                        → null
// Other granted operations reject with "… is not supported by this shell"; operations outside
// the page's grant reject with the refusal text.
//
// A second script (the link opener) hands a click on an <a target="_blank"> whose address begins
// with http://, https://, mailto: or tel: to "plugin:shell|open" and cancels its navigation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::shell {

// The name under which the page posts its calls: window.webkit.messageHandlers.brimel.
inline constexpr std::string_view kScriptMessageHandlerName = "brimel";

// The transport. It posts each call as JSON text {"cmd": name, "args": {...}} and expects the
// answer as the text of bridge_reply_text.
std::string_view bridge_script();
std::string_view link_opener_script();

// Answers travel as plain text, never as script values of the program's own process: the web
// engine's script values there were seen freeing an answer's string twice under load. The text is
// the value's JSON after kReplyValueMark, or the error's text after kReplyErrorMark; an answer that
// is not valid UTF-8 becomes an error, since the engine would read it as no text at all.
inline constexpr std::string_view kReplyValueMark = "\x01";
inline constexpr std::string_view kReplyErrorMark = "\x02";
std::string bridge_reply_text(const Result<std::string>& answer);

// One page listener of an event: the id answered by "plugin:event|listen" and the callback id the
// page registered with transformCallback.
struct EventTarget {
    int64_t listener_id;
    int64_t callback_id;
};

// The JavaScript that hands one event to the given listeners:
//   window.__BRIMEL__.__deliver("name", <payload>, [[listener id, callback id], …]);
// The name and the payload are re-encoded as pure JSON literals (ASCII only, "</" written "<\/"),
// so no text of theirs can end a literal or run as code; a payload that is not valid JSON is
// delivered as null.
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  std::span<const EventTarget> targets);

}  // namespace brimel::shell
