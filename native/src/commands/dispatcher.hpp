// The command dispatcher: finds a page command by its exact name, decodes its arguments by the
// command's table entry and runs its body inline (synchronous commands) or on the task pool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/app_handle.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel {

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

struct Command {
    std::string_view name;
    CommandMode mode;
    std::vector<ArgSpec> args;  // in decoding order
    CommandBody body;
};

// The program's 75 commands (command_table.cpp).
std::span<const Command> command_table();

// The body of every command whose work is not written yet.
inline constexpr const char* kNotImplementedText = "not implemented";
[[nodiscard]] Result<std::string> not_implemented(AppHandle& app, const CommandArgs& args);

// Dispatches one call from the page. Answers false, after replying with the not-found error,
// when no command has that name; true otherwise. A synchronous command has replied when this
// returns; an asynchronous one replies later from a task-pool thread. Every call is replied to
// exactly once.
bool invoke_handler(AppHandle& app, std::string_view name, SortedJson args, CommandReply reply);
// The same over another table (tests).
bool invoke_handler(std::span<const Command> table, AppHandle& app, std::string_view name, SortedJson args,
                    CommandReply reply);

// Decodes `args` by `command`'s declared arguments in order; the first failure is the error text.
[[nodiscard]] Result<CommandArgs> decode_command_args(const Command& command, const SortedJson& args);

}  // namespace brimel
