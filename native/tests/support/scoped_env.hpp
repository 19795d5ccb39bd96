// Sets (or, with nothing, removes) one environment variable for the life of the object, and
// restores the earlier value afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace brimel::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    void set(const std::optional<std::string>& value) {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace brimel::test
