/*
 * Hands out sender sessions that write into one keystroke list through step(), which fails instead
 * of recording when the scripted fault names that step. A session refers back to its keyboard, so
 * the keyboard must outlive it.
 */
#include "platform/fake/recorded_keyboard.hpp"

namespace brimel::platform {

class RecordedKeySender : public KeySender {
public:
    explicit RecordedKeySender(RecordedKeyboard& keyboard) : keyboard_(keyboard) {}
    ~RecordedKeySender() override {
        // Still set when control_up failed or was not called. With a fault at ControlUp the list
        // reads "ctrl down", "key v", "release ctrl". The push bypasses step(), so no scripted
        // fault can stop the release.
        if (control_held_) {
            std::lock_guard lock(keyboard_.mutex_);
            keyboard_.keystrokes_.push_back("release ctrl");
        }
    }
    Status control_down() override {
        // A failure returns here before the flag is set, so a press that never happened is not
        // released later.
        TRY(keyboard_.step(RecordedKeyboard::Step::ControlDown, "ctrl down"));
        control_held_ = true;
        return {};
    }
    Status key_click(char character) override {
        // Only a lower-case 'v' is told apart; 'V' is recorded as "key ?".
        return keyboard_.step(RecordedKeyboard::Step::KeyClick, character == 'v' ? "key v" : "key ?");
    }
    Status control_up() override {
        TRY(keyboard_.step(RecordedKeyboard::Step::ControlUp, "ctrl up"));
        control_held_ = false;
        return {};
    }

private:
    RecordedKeyboard& keyboard_;
    bool control_held_ = false;
};

Status RecordedKeyboard::step(Step step, const char* record) {
    std::lock_guard lock(mutex_);
    // An empty failing_step_ equals no step, so a cleared fault lets them all through.
    if (failing_step_ == step) return fail(error_);
    keystrokes_.push_back(record);
    return {};
}

Result<std::unique_ptr<KeySender>> RecordedKeyboard::open_sender() {
    {
        std::lock_guard lock(mutex_);
        if (failing_step_ == Step::Open) return fail(error_);
    }
    return std::unique_ptr<KeySender>(std::make_unique<RecordedKeySender>(*this));
}

std::vector<std::string> RecordedKeyboard::fallback_paste_command() const {
    std::lock_guard lock(mutex_);
    return fallback_;
}

void RecordedKeyboard::fail_at(std::optional<Step> step, std::string error) {
    std::lock_guard lock(mutex_);
    failing_step_ = step;
    error_ = std::move(error);
}

void RecordedKeyboard::set_fallback_command(std::vector<std::string> command) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(command);
}

std::vector<std::string> RecordedKeyboard::keystrokes() const {
    std::lock_guard lock(mutex_);
    return keystrokes_;
}

}  // namespace brimel::platform
