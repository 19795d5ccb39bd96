/*
 * Runs one call from the page by name: the access check comes first, then a chain of name
 * comparisons picks the operation. Each branch reads its arguments through the small helpers
 * below, and TRY ends the call with the first error, so nothing is registered, hidden or opened on
 * a bad argument. Successful answers are JSON text, errors are plain text.
 */
#include "shell/plugin_operations.hpp"

#include <cstdint>

#include "platform/known_folders.hpp"
#include "shell/access_rights.hpp"
#include "shell/app_config.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/version.hpp"

namespace brimel::shell {

namespace {

// A missing member, one of another type and arguments that are no object all give the same error,
// which starts with the operation's name.
Result<std::string> text_arg(std::string_view operation, const SortedJson& args, const char* key) {
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end() && it->is_string()) return it->get<std::string>();
    }
    return fail(std::string(operation) + ": the argument `" + key + "` must be a text");
}

// An empty answer from json_int64 falls through to the same error as a missing member.
Result<int64_t> integer_arg(std::string_view operation, const SortedJson& args, const char* key) {
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end())
            if (auto value = json_int64(*it)) return *value;
    }
    return fail(std::string(operation) + ": the argument `" + key + "` must be an integer");
}

// Checks the name after its type, so `listeners` only meets names that is_valid_event_name
// accepts.
Result<std::string> event_arg(std::string_view operation, const SortedJson& args) {
    auto event = TRY(text_arg(operation, args, "event"));
    if (!is_valid_event_name(event))
        return fail(std::string(operation) +
                    ": an event name holds only letters, digits, '-', '/', ':' and '_'");
    return event;
}

}  // namespace

Result<std::string> run_plugin_operation(std::string_view name, const SortedJson& args, const PageCaller& caller,
                                         PageListeners& listeners, ShellOperations& ops) {
    // Must stay ahead of the branches: none of them checks the caller again.
    TRY(check_plugin_access(name, caller.window_label, caller.own_page));

    if (name == "plugin:event|listen") {
        auto event = TRY(event_arg(name, args));
        auto handler = TRY(integer_arg(name, args, "handler"));
        // The id's digits are already JSON text, so they go out unquoted; the page sends the
        // number back as `eventId` to unlisten.
        return std::to_string(listeners.listen(event, handler));
    }
    if (name == "plugin:event|unlisten") {
        auto event = TRY(event_arg(name, args));
        auto id = TRY(integer_arg(name, args, "eventId"));
        // An id that is not a listener of this event changes nothing, and the page still gets
        // null.
        listeners.unlisten(event, id);
        return std::string("null");
    }
    if (name == "plugin:window|hide") {
        auto label = TRY(text_arg(name, args, "label"));
        TRY(ops.hide_window(label));
        return std::string("null");
    }
    if (name == "plugin:shell|open") {
        auto address = TRY(text_arg(name, args, "path"));
        if (!opener_accepts(address))
            return fail("plugin:shell|open: the address is not one the opener accepts (http, https, mailto or tel)");
        // Reached only after opener_accepts, because open_external expects an address that has
        // passed that rule.
        TRY(ops.open_external(address));
        return std::string("null");
    }
    // What the page may ask of the application: its configuration's own values.
    if (name == "plugin:app|version") return json_quote(kAppVersion);
    if (name == "plugin:app|name") return json_quote(kProductName);
    if (name == "plugin:app|identifier") return json_quote(platform::kAppIdentifier);
    return fail("\"" + cut_for_error(name) + "\" is not supported by this shell");
}

}  // namespace brimel::shell
