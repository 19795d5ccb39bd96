// A keyboard for tests: records every keystroke ("ctrl down", "key v", "ctrl up", "release ctrl"
// when a session ends with Control still down) and fails on demand at any step.
#pragma once

#include <mutex>
#include <optional>

#include "platform/keyboard.hpp"

namespace brimel::platform {

class RecordedKeyboard : public Keyboard {
public:
    enum class Step { Open, ControlDown, KeyClick, ControlUp };

    Result<std::unique_ptr<KeySender>> open_sender() override;
    std::vector<std::string> fallback_paste_command() const override;

    // The step fails with `error`; nullopt clears the fault.
    void fail_at(std::optional<Step> step, std::string error = "simulated failure");
    void set_fallback_command(std::vector<std::string> command);
    std::vector<std::string> keystrokes() const;

private:
    friend class RecordedKeySender;
    Status step(Step step, const char* record);

    mutable std::mutex mutex_;
    std::optional<Step> failing_step_;
    std::string error_;
    std::vector<std::string> fallback_{"false"};
    std::vector<std::string> keystrokes_;
};

}  // namespace brimel::platform
