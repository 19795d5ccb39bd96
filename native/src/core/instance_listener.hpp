// The running program's side of a second start: a Unix socket beside the instance lock, on which
// the one request it knows makes it show its window. The socket lies in the user's private data
// folder, and both ends check that the other runs as the same user.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "util/result.hpp"

namespace brimel {

inline constexpr const char* kInstanceSocketFileName = "brimel.sock";
inline constexpr std::string_view kShowWindowRequest = "show-main-window\n";
inline constexpr std::string_view kWindowShownReply = "shown\n";

class InstanceListener {
public:
    // Listens at `socket`, replacing a socket that an ended run left there (a file of another
    // kind is left alone and fails the call): only for the holder of the instance lock. For each
    // request, `show` runs on the listener's own thread; the reply goes out once it succeeded.
    static Result<std::unique_ptr<InstanceListener>> listen(const std::filesystem::path& socket,
                                                            std::function<Status()> show);
    // Stops listening and removes the socket.
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    struct Impl;
    explicit InstanceListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A second start's request to the program listening at `socket`: success once that one has
// answered that its window is shown; the error says why it could not be asked.
Status ask_running_instance_to_show(const std::filesystem::path& socket);

}  // namespace brimel
