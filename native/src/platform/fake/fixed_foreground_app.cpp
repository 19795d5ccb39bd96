/*
 * Answers foreground and path lookups from a scripted process id and a map of paths. One mutex
 * guards both and the query counter, so a test may change the script while another thread looks
 * things up.
 */
#include "platform/fake/fixed_foreground_app.hpp"

namespace brimel::platform {

namespace {
// The name cache of the source lookup is process-wide: process ids stay unique across fakes.
std::atomic<uint32_t> next_pid{1000};
}  // namespace

std::optional<uint32_t> FixedForegroundApp::foreground_process_id() {
    std::lock_guard lock(mutex_);
    return front_;
}

std::optional<std::string> FixedForegroundApp::process_image_path(uint32_t pid) {
    std::lock_guard lock(mutex_);
    ++path_queries_;
    auto it = paths_.find(pid);
    // Lookups that miss were counted above too. An id entered with nullopt also ends in none,
    // through the return below.
    if (it == paths_.end()) return std::nullopt;
    return it->second;
}

void FixedForegroundApp::set_front(std::optional<uint32_t> pid) {
    std::lock_guard lock(mutex_);
    front_ = pid;
}

void FixedForegroundApp::set_image_path(uint32_t pid, std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    paths_[pid] = std::move(path);
}

void FixedForegroundApp::bring_to_front(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Atomic because mutex_ guards one object while this counter serves them all. The same path
    // brought forward twice gets two ids, such as 1000 and 1001.
    uint32_t pid = next_pid++;
    paths_[pid] = path;
    front_ = pid;
}

int FixedForegroundApp::path_queries() const {
    std::lock_guard lock(mutex_);
    return path_queries_;
}

}  // namespace brimel::platform
