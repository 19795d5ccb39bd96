// A scripted foreground application for tests: which process is in front and the program path of
// each process; counts the path queries so that caching shows.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "platform/foreground_app.hpp"

namespace brimel::platform {

class FixedForegroundApp : public ForegroundApp {
public:
    std::optional<uint32_t> foreground_process_id() override;
    std::optional<std::string> process_image_path(uint32_t pid) override;

    // None: no window in front.
    void set_front(std::optional<uint32_t> pid);
    // A process without a path cannot be opened.
    void set_image_path(uint32_t pid, std::optional<std::string> path);
    // Puts a new process in front whose program is `path`.
    void bring_to_front(const std::string& path);
    int path_queries() const;

private:
    mutable std::mutex mutex_;
    std::optional<uint32_t> front_;
    std::map<uint32_t, std::optional<std::string>> paths_;
    int path_queries_ = 0;
};

}  // namespace brimel::platform
