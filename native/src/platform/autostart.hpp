// Start at log-on for the current user: one entry that starts the program with `--autostarted`.
#pragma once

#include "util/result.hpp"

namespace brimel::platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual Result<bool> is_enabled() = 0;
    virtual Status enable() = 0;
    virtual Status disable() = 0;
};

// The headless program: no desktop session to start with.
class NoAutostart : public Autostart {
public:
    Result<bool> is_enabled() override { return false; }
    Status enable() override { return fail("start at log-on is not available without a desktop"); }
    Status disable() override { return {}; }
};

}  // namespace brimel::platform
