/*
 * Holds the two scripts for the page and builds the texts that native code sends to them. A call
 * goes out as JSON with `cmd` and `args`, and its answer comes back as a marked text that the
 * script turns into a value or an error. Events travel the other way: a generated statement calls
 * `__deliver`, which finds each listener's callback by id. The marks, the order of the arguments
 * and the shape of the target pairs must therefore agree between the script and the functions
 * below.
 */
#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "util/text.hpp"

namespace brimel::shell {

namespace {

// The API is described in bridge_script.hpp; keep the two in step.
constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  if (window.__BRIMEL__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brimel;
  const post = channel ? channel.postMessage.bind(channel) : null;
  const callbacks = new Map();
  let nextCallbackId = 1;

  const asError = (e) => (e instanceof Error ? e : new Error(String(e)));
  const VALUE_MARK = '\u0001';
  const ERROR_MARK = '\u0002';

  function invoke(name, args) {
    if (typeof name !== 'string') return Promise.reject(new Error('the command name must be a text'));
    if (!post) return Promise.reject(new Error('the native bridge is not available'));
    let message;
    try {
      message = JSON.stringify({ cmd: name, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asError(e));
    }
    // Every answer arrives as the text of a rejection, marked as a value or an error (see
    // bridge_reply_text); a text without a mark is the web view's own error.
    return post(message).then(
      () => null,
      (e) => {
        const text = e && typeof e.message === 'string' ? e.message : String(e);
        if (text.startsWith(VALUE_MARK)) return JSON.parse(text.slice(VALUE_MARK.length));
        throw new Error(text.startsWith(ERROR_MARK) ? text.slice(ERROR_MARK.length) : text);
      });
  }

  function transformCallback(callback, once = false) {
    if (typeof callback !== 'function') throw new TypeError('the callback must be a function');
    const id = nextCallbackId++;
    callbacks.set(id, { callback, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  async function listen(event, handler) {
    const handlerId = transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId });
    } catch (e) {
      unregisterCallback(handlerId);
      throw e;
    }
    let removed = false;
    return () => {
      if (removed) return Promise.resolve(null);
      removed = true;
      unregisterCallback(handlerId);
      return invoke('plugin:event|unlisten', { event, eventId });
    };
  }

  function deliver(event, payload, targets) {
    for (const [id, callbackId] of targets) {
      const entry = callbacks.get(callbackId);
      if (!entry) continue;
      if (entry.once) callbacks.delete(callbackId);
      try {
        entry.callback({ event, id, payload });
      } catch (e) {
        console.error('[bridge] listener of ' + event + ' failed:', e);
      }
    }
  }

  Object.defineProperty(window, '__BRIMEL__', {
    value: Object.freeze({
      invoke, transformCallback, unregisterCallback, listen, windowLabel: 'main', __deliver: deliver,
    }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";

// Listens in the capture phase, so it runs before handlers on the link itself. Only links with
// target "_blank" and one of the listed schemes are taken over. The `href` of an SVG link is an
// object, not a text, hence the fallback to the attribute. The default action is cancelled before
// the call, so a refused address opens nowhere and is only logged. `__BRIMEL__` is looked up at
// the click, so the bridge script must have run by then.
constexpr std::string_view kLinkOpenerScript = R"JS((() => {
  'use strict';
  const opened = /^(https?:\/\/|mailto:|tel:)/;
  window.addEventListener('click', (e) => {
    let node = e.target;
    if (node && !(node instanceof Element)) node = node.parentElement;
    const link = node ? node.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    const href = typeof link.href === 'string' ? link.href : link.getAttribute('href');
    if (!href || !opened.test(href)) return;
    e.preventDefault();
    window.__BRIMEL__.invoke('plugin:shell|open', { path: href })
      .catch((err) => console.error('[opener] ' + err.message));
  }, true);
})();
)JS";

// Pure JSON, ASCII only, with "</" broken up so that the text stays inert wherever it lands.
std::string inert_json(const nlohmann::json& value) {
    std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // "</script>" becomes "<\/script>". In JSON "\/" means "/", so the value is unchanged, and
        // "<" can occur only inside a string, so the added backslash never lands between tokens.
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') out += '\\';
    }
    return out;
}

}  // namespace

std::string_view bridge_script() { return kBridgeScript; }

std::string_view link_opener_script() { return kLinkOpenerScript; }

// A successful answer must already be JSON text: it is passed on unparsed behind its mark, and the
// script runs JSON.parse on the rest. The answer null thus travels as the value mark followed by
// "null".
std::string bridge_reply_text(const Result<std::string>& answer) {
    if (!answer) return std::string(kReplyErrorMark) + answer.error();
    // The text has to reach the page as a string, so bytes that aren't valid UTF-8 are reported as
    // an error in place of the value.
    if (!is_valid_utf8(*answer)) return std::string(kReplyErrorMark) + "the answer is not valid UTF-8";
    std::string text;
    text.reserve(kReplyValueMark.size() + answer->size());
    text += kReplyValueMark;
    text += *answer;
    return text;
}

// Builds one statement for all targets of an event. For event "tick", payload 5 and a target with
// listener 3 and callback 7 it is: window.__BRIMEL__.__deliver("tick", 5, [[3,7]]);
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  std::span<const EventTarget> targets) {
    nlohmann::json payload = nlohmann::json::parse(payload_json, nullptr, false);
    // Parsing is told not to throw, so malformed payload text shows up as a discarded value;
    // listeners are then still called, with null.
    if (payload.is_discarded()) payload = nullptr;
    nlohmann::json list = nlohmann::json::array();
    // Each target becomes a pair, listener id first, as `deliver` unpacks it: the first reaches
    // the handler as `id`, the second finds the callback.
    for (const auto& t : targets) list.push_back({t.listener_id, t.callback_id});
    // The event name goes through the JSON writer too, which quotes and escapes it, so a quote in
    // the name can't end the string early.
    return "window.__BRIMEL__.__deliver(" + inert_json(std::string(event)) + ", " + inert_json(payload) + ", " +
           inert_json(list) + ");";
}

}  // namespace brimel::shell
