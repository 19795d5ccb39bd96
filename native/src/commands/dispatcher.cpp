/*
 * Carries a page call from its JSON text to its answer. The text is split into a command name and
 * arguments, the name is looked up in a table, and the arguments are decoded against that row's
 * specs before the body runs, either on the caller's thread or in a runtime task. A found command
 * answers through a shared ReplyOnce, which also covers decoding errors, exceptions and deferred
 * bodies that drop their reply. Rows marked as scoped do all of this inside a secret scope, the
 * release of their arguments included.
 */
#include "commands/dispatcher.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <exception>
#include <limits>
#include <stdexcept>

#include "util/json.hpp"
#include "util/secret_memory.hpp"
#include "util/text.hpp"

namespace brimel::commands {

namespace {

// Used only in the exception that find throws when a body reads an argument as another type than
// its row declares.
const char* type_name(ArgType type) {
    switch (type) {
        case ArgType::Text: return "text";
        case ArgType::OptText: return "optional text";
        case ArgType::Boolean: return "boolean";
        case ArgType::Integer: return "integer";
        case ArgType::OptInteger: return "optional integer";
        case ArgType::OptInt32: return "optional 32-bit integer";
        case ArgType::TextList: return "list of text";
    }
    return "?";
}

// Completes "expected ..." in the error text. The bounds named here must stay those that
// decode_value enforces.
const char* expected_form(ArgType type) {
    switch (type) {
        case ArgType::Text:
        case ArgType::OptText: return "a string";
        case ArgType::Boolean: return "a boolean";
        case ArgType::Integer:
        case ArgType::OptInteger: return "an integer from -9223372036854775808 to 9223372036854775807";
        case ArgType::OptInt32: return "an integer from -2147483648 to 2147483647";
        case ArgType::TextList: return "an array of strings";
    }
    return "?";
}

// nlohmann reads an integer beyond 64 bits as floating point, as it does a fraction or an exponent.
// Past 2^63 a number is out of range however written (-9223372036854775809 rounds to -2^63 itself,
// which only a contrived -9223372036854775808.0 shares).
bool beyond_64_bits(double v) { return std::fabs(v) >= 9223372036854775808.0; }

// A string is described by its kind alone, so its content stays out of the error text; an integer
// is shown in full.
std::string describe(const SortedJson& v) {
    switch (v.type()) {
        case SortedJson::value_t::null: return "null";
        case SortedJson::value_t::boolean: return "a boolean";
        case SortedJson::value_t::string: return "a string";
        case SortedJson::value_t::number_integer:
        case SortedJson::value_t::number_unsigned: return "the integer " + v.dump();
        case SortedJson::value_t::number_float:
            // 1e19 is reported as out of range, while 1.5 and 2e3 fall under the fraction or
            // exponent wording.
            return beyond_64_bits(v.get<double>()) ? "a number out of range" : "a number with a fraction or an exponent";
        case SortedJson::value_t::array: return "an array";
        case SortedJson::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

std::string missing_key_text(const Command& command, const ArgSpec& spec) {
    return "command \"" + std::string(command.name) + "\": missing required key \"" + std::string(spec.key) + "\"";
}

std::string invalid_value_text(const Command& command, const ArgSpec& spec, const std::string& reason) {
    return "invalid value for key \"" + std::string(spec.key) + "\" of command \"" + std::string(command.name) +
           "\": " + reason;
}

// A new optional type must be added here, or its absent key would be reported as missing.
bool is_optional(ArgType type) {
    return type == ArgType::OptText || type == ArgType::OptInteger || type == ArgType::OptInt32;
}

// `v` is null when the key is absent.
Result<CommandArgs::Value> decode_value(const Command& command, const ArgSpec& spec, const SortedJson* v) {
    // A null for a required argument passes this test and fails in the switch instead, so the page
    // reads "expected a string, got null" and not that the key is missing.
    if (!v || (v->is_null() && is_optional(spec.type))) {
        if (is_optional(spec.type)) return CommandArgs::Value{};
        return fail(missing_key_text(command, spec));
    }
    auto invalid = [&](const std::string& got) {
        return fail(invalid_value_text(command, spec, std::string("expected ") + expected_form(spec.type) + ", got " + got));
    };
    switch (spec.type) {
        case ArgType::Text:
        case ArgType::OptText:
            if (!v->is_string()) return invalid(describe(*v));
            return CommandArgs::Value{v->get<std::string>()};
        case ArgType::Boolean:
            if (!v->is_boolean()) return invalid(describe(*v));
            return CommandArgs::Value{v->get<bool>()};
        case ArgType::Integer:
        case ArgType::OptInteger: {
            auto n = json_int64(*v);
            if (!n) return invalid(describe(*v));
            return CommandArgs::Value{*n};
        }
        // Kept as a 64-bit value like the other integers; this range check is what lets opt_int32
        // narrow it without loss.
        case ArgType::OptInt32: {
            auto n = json_int64(*v);
            if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
                return invalid(describe(*v));
            return CommandArgs::Value{*n};
        }
        case ArgType::TextList: {
            if (!v->is_array()) return invalid(describe(*v));
            std::vector<std::string> list;
            list.reserve(v->size());
            // Stops at the first wrong element: ["a", 5] gives "expected an array of strings, got
            // an array whose element 1 is the integer 5".
            for (size_t i = 0; i < v->size(); ++i) {
                const auto& e = (*v)[i];
                if (!e.is_string()) return invalid("an array whose element " + std::to_string(i) + " is " + describe(e));
                list.push_back(e.get<std::string>());
            }
            return CommandArgs::Value{std::move(list)};
        }
    }
    return fail("unknown argument type");
}

// The result points into the table's own storage and is valid only as long as that is.
const Command* find_command(std::span<const Command> table, std::string_view name) {
    for (const auto& c : table)
        if (c.name == name) return &c;
    return nullptr;
}

// The reply of every call: answers once (a deferred body's copies too), answers the cancellation
// when the last copy goes unanswered, and has memory handed back after a large answer.
class ReplyOnce {
public:
    ReplyOnce(AppHandle& app, std::string name, CommandReply reply)
        : app_(app), name_(std::move(name)), reply_(std::move(reply)) {}
    // A copy would have its own answered_ flag, and its destructor could then answer the same call
    // again.
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;
    // Runs when the last shared_ptr goes. A deferred body that destroys its callback unused ends
    // here, so the page is not left waiting.
    ~ReplyOnce() {
        if (!answered_.exchange(true)) deliver(fail("command \"" + name_ + "\" was cancelled"));
    }
    // The exchange is atomic: if two threads answer together, exactly one sees false and delivers,
    // and the other result is dropped.
    void answer(Result<std::string> result) {
        if (!answered_.exchange(true)) deliver(std::move(result));
    }

private:
    void deliver(Result<std::string> result) {
        // Read before the result is moved into the reply, since its size means nothing afterwards.
        const size_t bytes = result ? result->size() : 0;
        try {
            reply_(std::move(result));
        } catch (...) {
            // The call was answered; a failing answer channel is the bridge's concern, not a second answer.
            std::fprintf(stderr, "[commands] the reply of %s failed\n", name_.c_str());
        }
        // What the body built on the way to its answer is freed by now: once per answer, on the
        // thread that answered, which for the long commands is not the page's.
        if (bytes >= kLargeAnswerBytes) app_.release_freed_memory();
    }
    // Held by reference, so the app must outlive the last copy of a deferred body's reply.
    AppHandle& app_;
    std::string name_;
    CommandReply reply_;
    std::atomic<bool> answered_{false};
};

// The answer of a plain body; none from a deferred one, which answers `once` itself.
std::optional<Result<std::string>> run_body(const Command& command, AppHandle& app, const SortedJson& args,
                                            const std::shared_ptr<ReplyOnce>& once) {
    // A decoding error becomes the answer, and the body never starts.
    auto decoded = decode_command_args(command, args);
    if (!decoded) return fail(std::move(decoded).error());
    if (const auto* body = std::get_if<CommandBody>(&command.body)) return (*body)(app, *decoded);
    // The callback owns a share of `once`, which keeps the reply alive after run_command has
    // returned.
    std::get<DeferredBody>(command.body)(app, std::move(*decoded),
                           [once](Result<std::string> r) { once->answer(std::move(r)); });
    // Tells run_command to leave the answer alone; the deferred body may have given it already or
    // may do so later.
    return std::nullopt;
}

void run_command(const Command& command, AppHandle& app, const SortedJson& args, const CommandReply& reply) {
    auto once = std::make_shared<ReplyOnce>(app, std::string(command.name), reply);
    try {
        if (auto answer = run_body(command, app, args, once)) once->answer(std::move(*answer));
    } catch (const std::exception& e) {
        // A library that throws must not take the task pool or the main loop down with it.
        std::fprintf(stderr, "[commands] %.*s failed: %s\n", int(command.name.size()), command.name.data(), e.what());
        // If a deferred body answered and then threw, ReplyOnce discards this second answer.
        once->answer(fail(e.what()));
    } catch (...) {
        std::fprintf(stderr, "[commands] %.*s failed\n", int(command.name.size()), command.name.data());
        once->answer(fail("command \"" + std::string(command.name) + "\" failed unexpectedly"));
    }
}

// The arguments go inside the secret scope of a command that carries secrets, so that it sees them go.
void run_and_release(const Command& command, AppHandle& app, SortedJson& args, const CommandReply& reply) {
    // Clearing args after the command frees the JSON tree while the scope, if there is one, is
    // still open.
    auto work = [&] {
        run_command(command, app, args, reply);
        args = nullptr;
    };
    if (command.secrets == SecretUse::scoped) run_in_secret_scope(work);
    else work();
}

Result<PageCall> parse_page_call(std::string_view text) {
    // With exceptions turned off, malformed text yields a discarded value. Lone surrogates are
    // replaced first because nlohmann refuses them, which would cost the whole call.
    SortedJson request = SortedJson::parse(replace_lone_surrogates(text), nullptr, false);
    // The order matters: operator[] throws on a value that is not an object and would insert a
    // missing "cmd" as null.
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string())
        return fail(kInvalidPageCallText);
    PageCall call{request["cmd"].get<std::string>(), SortedJson::object()};
    if (request.contains("args")) call.args = std::move(request["args"]);
    return call;
}

}  // namespace

// Both exceptions mean that the body and its table row disagree, not that the page sent bad input.
// Thrown while the body runs, they are caught in run_command and answered as errors.
const CommandArgs::Value& CommandArgs::find(std::string_view key, ArgType type) const {
    for (const auto& e : values_)
        if (e.key == key) {
            if (e.type != type)
                throw std::logic_error("argument \"" + std::string(key) + "\" is declared as " + type_name(e.type) +
                                       ", read as " + type_name(type));
            return e.value;
        }
    throw std::logic_error("argument \"" + std::string(key) + "\" is not declared");
}

// The reference points into this CommandArgs. A deferred body that works on after returning must
// copy the text or keep the arguments.
const std::string& CommandArgs::text(std::string_view key) const {
    return std::get<std::string>(find(key, ArgType::Text));
}

std::optional<std::string> CommandArgs::opt_text(std::string_view key) const {
    const auto& v = find(key, ArgType::OptText);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return std::nullopt;
}

bool CommandArgs::boolean(std::string_view key) const { return std::get<bool>(find(key, ArgType::Boolean)); }

int64_t CommandArgs::integer(std::string_view key) const { return std::get<int64_t>(find(key, ArgType::Integer)); }

std::optional<int64_t> CommandArgs::opt_integer(std::string_view key) const {
    const auto& v = find(key, ArgType::OptInteger);
    if (const auto* n = std::get_if<int64_t>(&v)) return *n;
    return std::nullopt;
}

std::optional<int32_t> CommandArgs::opt_int32(std::string_view key) const {
    const auto& v = find(key, ArgType::OptInt32);
    if (const auto* n = std::get_if<int64_t>(&v)) return static_cast<int32_t>(*n);
    return std::nullopt;
}

const std::vector<std::string>& CommandArgs::text_list(std::string_view key) const {
    return std::get<std::vector<std::string>>(find(key, ArgType::TextList));
}

// For work that finishes after run_command's own handlers are gone: an exception becomes an error
// answer instead of escaping into the thread that runs the job.
void answer_with(const CommandReply& reply, std::string_view job, const std::function<Result<std::string>()>& work) {
    Result<std::string> answer = fail("");
    try {
        answer = work();
    } catch (const std::exception& e) {
        answer = fail("The " + std::string(job) + " job failed: " + e.what());
    } catch (...) {
        answer = fail("The " + std::string(job) + " job failed");
    }
    // Outside the try block, so that a reply that throws is not called a second time.
    reply(std::move(answer));
}

// The first spec that fails ends the decoding, so the page learns of one problem per call.
Result<CommandArgs> decode_command_args(const Command& command, const SortedJson& args) {
    CommandArgs out;
    for (const auto& spec : command.args) {
        const SortedJson* v = nullptr;
        // Arguments that are not an object hold no keys at all.
        if (args.is_object()) {
            auto it = args.find(std::string(spec.key));
            if (it != args.end()) v = &*it;
        }
        out.add(spec.key, spec.type, TRY(decode_value(command, spec, v)));
    }
    return out;
}

// Returns whether the name was found, not whether the command succeeded; a failed body or a
// decoding error still gives true.
bool invoke_handler(std::span<const Command> table, AppHandle& app, std::string_view name, SortedJson args,
                    CommandReply reply) {
    const Command* command = find_command(table, name);
    if (!command) {
        reply(fail("command " + json_quote(cut_for_error(name)) + " not found"));
        return false;
    }
    if (command->mode == CommandMode::Sync) {
        run_and_release(*command, app, args, reply);
        return true;
    }
    // The task captures the row and not `name`, whose characters may be gone by the time it runs.
    // The table and the app must outlive the task.
    app.runtime().spawn([command, &app, args = std::move(args), reply = std::move(reply)]() mutable {
        run_and_release(*command, app, args, reply);
    });
    return true;
}

// True for scoped and clips rows alike, false for an unknown name.
bool carries_secrets(std::string_view name) {
    const Command* command = find_command(command_table(), name);
    return command && command->secrets != SecretUse::none;
}

// Which command it is, and so whether it carries secrets, is known only after parsing, so every
// call is parsed inside a secret scope.
Result<PageCall> read_page_call(std::string_view text) {
    Result<PageCall> call = fail(kInvalidPageCallText);
    run_in_secret_scope([&] { call = parse_page_call(text); });
    return call;
}

bool invoke_handler(AppHandle& app, std::string_view name, SortedJson args, CommandReply reply) {
    return invoke_handler(command_table(), app, name, std::move(args), std::move(reply));
}

}  // namespace brimel::commands
