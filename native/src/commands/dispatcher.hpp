// The command dispatcher: finds a page command by its exact name, decodes its arguments by the
// command's table entry and runs its body inline (synchronous commands) or on the task pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "handle/app_handle.hpp"
#include "util/heap.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::commands {

// The answer of one call: the encoded JSON text, or the error text the page receives.
using CommandReply = std::function<void(Result<std::string>)>;

enum class CommandMode { Sync, Async };

enum class ArgType { Text, OptText, Boolean, Integer, OptInteger, OptInt32, TextList };

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

// The decoded arguments of one call, already checked against the command's declared arguments.
// Asking for a key or a type the command does not declare is a programming error: it throws
// std::logic_error, which the dispatcher answers as an error.
class CommandArgs {
public:
    using Value = std::variant<std::monostate, std::string, bool, int64_t, std::vector<std::string>>;

    void add(std::string_view key, ArgType type, Value value) { values_.push_back({key, type, std::move(value)}); }

    const std::string& text(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    std::optional<int64_t> opt_integer(std::string_view key) const;
    std::optional<int32_t> opt_int32(std::string_view key) const;
    const std::vector<std::string>& text_list(std::string_view key) const;

private:
    struct Entry {
        std::string_view key;
        ArgType type;
        Value value;
    };
    const Value& find(std::string_view key, ArgType type) const;
    std::vector<Entry> values_;
};

using CommandBody = Result<std::string> (*)(AppHandle& app, const CommandArgs& args);
// A body whose work waits (on a timer, the secrets lane, a blocking job) without holding a task
// thread meanwhile: it hands `reply` on to that work, which answers it once. A reply dropped
// unanswered (its work was never run) answers that the command was cancelled.
using DeferredBody = void (*)(AppHandle& app, CommandArgs args, CommandReply reply);

enum class SecretUse {
    none,
    // A password or key in its arguments or answer: the command runs in a secret scope, which also
    // sees its arguments go, and the caller wipes the answer once delivered.
    scoped,
    // Secret clips in its answer, at times: the body takes the secret scope itself, only when it
    // handles one (see with_secret_clips_scoped), and the caller wipes the answer once delivered.
    clips,
};

struct Command {
    std::string_view name;
    CommandMode mode;
    std::vector<ArgSpec> args;  // in decoding order
    std::variant<CommandBody, DeferredBody> body;
    SecretUse secrets = SecretUse::none;
};

// After an answer of this size or more has been delivered, the dispatcher has the memory freed
// meanwhile handed back to the system (AppHandle::release_freed_memory). The answer itself may
// still be on its way to the page then: a block that large has a mapping of its own (see
// give_large_blocks_own_mappings), which goes back whenever it is freed.
inline constexpr size_t kLargeAnswerBytes = kOwnMappingBytes;

// Answers `reply` with what `work` gives, or "The {job} job failed: …" when it throws.
void answer_with(const CommandReply& reply, std::string_view job, const std::function<Result<std::string>()>& work);

// The program's 75 commands (command_table.cpp).
std::span<const Command> command_table();

// Dispatches one call from the page. Answers false, after replying with the not-found error,
// when no command has that name; true otherwise. A synchronous command has replied when this
// returns; an asynchronous one replies later from a task-pool thread. Every call is replied to
// exactly once.
bool invoke_handler(AppHandle& app, std::string_view name, SortedJson args, CommandReply reply);
// The same over another table (tests).
bool invoke_handler(std::span<const Command> table, AppHandle& app, std::string_view name, SortedJson args,
                    CommandReply reply);

// Whether the answer of the command of that name may carry secrets (false for unknown names).
bool carries_secrets(std::string_view name);

// One call as the page posts it: the JSON text {"cmd": name, "args": {...}} ("args" may be absent).
struct PageCall {
    std::string name;
    SortedJson args;
};
inline constexpr const char* kInvalidPageCallText = "invalid bridge message: expected {\"cmd\": name, \"args\": {...}}";
// Reads the text in a secret scope, as any call may carry a secret; the caller wipes its own text.
Result<PageCall> read_page_call(std::string_view text);

// Decodes `args` by `command`'s declared arguments in order; the first failure is the error text.
Result<CommandArgs> decode_command_args(const Command& command, const SortedJson& args);

}  // namespace brimel::commands
