/*
 * Checks the paste path: Ctrl+V through a simulated keyboard first, and an external command when
 * that fails. Recorded keyboards can fail at a chosen step, and small shell scripts act as the
 * command, leaving a mark file that proves they ran. The tests call send_paste_keystroke directly,
 * go through the simulate_paste command, or use set_clipboard_and_paste, which puts the text on
 * the clipboard before any key is sent. When both ways fail, the two errors are expected joined,
 * keystroke error first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clipboard/paste.hpp"
#include "support/dispatch.hpp"
#include "support/gate.hpp"
#include "support/fake_app.hpp"

namespace brimel::clipboard {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;
using Step = platform::RecordedKeyboard::Step;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Small programs that stand in for the paste fallback. Each is started by its path with an
// argument vector; the first argument names the file where it leaves its mark.
class FallbackPrograms {
public:
    // The folder must exist before a script is written into it. The mark file is not created here,
    // as its mere existence is what ran() reports.
    explicit FallbackPrograms(const fs::path& folder) : folder_(folder), mark_(folder / "fallback-ran") {}

    // Appends its remaining arguments, one a line, to the mark file and succeeds (after some
    // output on stdout that nobody should read).
    std::vector<std::string> succeeding(std::vector<std::string> extra = {}) {
        // The shift drops the mark path, so only the extra arguments are written. Without extras
        // the redirection still creates the mark.
        return command("ok.sh",
                       "mark=\"$1\"; shift\n"
                       "printf '%s\\n' \"$@\" >> \"$mark\"\n"
                       "echo 'output nobody reads'\n"
                       "exit 0\n",
                       std::move(extra));
    }

    // Leaves its mark, then ends as the body says.
    std::vector<std::string> failing(const std::string& name, const std::string& body) {
        return command(name, "echo ran >> \"$1\"\n" + body, {});
    }

    std::vector<std::string> missing() const { return {(folder_ / "no-such-program").string()}; }

    bool ran() const { return fs::exists(mark_); }
    std::string mark() const {
        std::ifstream in(mark_);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    const fs::path& folder() const { return folder_; }

private:
    // Writes the script and returns the argument vector that starts it: script path, mark path,
    // then the extras. The path comes first, which lets the tests find it with front() when they
    // build an expected error.
    std::vector<std::string> command(const std::string& name, const std::string& body,
                                     std::vector<std::string> extra) {
        const fs::path path = folder_ / name;
        {
            // The inner scope closes the stream before the script can be started; Linux refuses to
            // execute a file that is still open for writing.
            std::ofstream out(path);
            out << "#!/bin/sh\n" << body;
        }
        ::chmod(path.c_str(), 0755);
        std::vector<std::string> argv{path.string(), mark_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    fs::path folder_;
    fs::path mark_;
};

// Remembers which keystrokes had been sent when the fallback command was asked for, that is just
// before the fallback starts.
class WatchedKeyboard : public platform::RecordedKeyboard {
public:
    std::vector<std::string> fallback_paste_command() const override {
        seen_before_fallback = keystrokes();
        return platform::RecordedKeyboard::fallback_paste_command();
    }
    // Mutable because the overridden method is const. The optional tells "never asked" apart from
    // "asked before any keystroke", which is the expected result when opening the sender fails.
    mutable std::optional<std::vector<std::string>> seen_before_fallback;
};

// Throws where a failing keyboard would return an error. Its fallback exits with a failure, so
// treating the exception as an ordinary keystroke error would give a different text from the one
// the test expects.
class ThrowingKeyboard : public platform::Keyboard {
public:
    Result<std::unique_ptr<platform::KeySender>> open_sender() override { throw std::runtime_error("driver exploded"); }
    std::vector<std::string> fallback_paste_command() const override { return {"false"}; }
};

// Sends nothing until the test opens the gate, as a keyboard simulator stuck on a busy display.
class GatedKeyboard : public platform::Keyboard {
public:
    // Once the gate opens this still fails, so the paste goes on to the fallback, the program
    // true, and succeeds without any recorded key.
    Result<std::unique_ptr<platform::KeySender>> open_sender() override {
        gate.pass();
        return fail("closed");
    }
    std::vector<std::string> fallback_paste_command() const override { return {"true"}; }
    test::Gate gate;
};

// Member order matters: keyboard and programs are both initialised from app. The keyboard
// reference is to the one the app starts with, so tests that call set_keyboard do not use it
// afterwards.
class PasteTest : public ::testing::Test {
protected:
    std::unique_ptr<FakeApp> app = FakeApp::create();
    platform::RecordedKeyboard& keyboard = app->fake_keyboard();
    FallbackPrograms programs{app->dir()};
};

TEST_F(PasteTest, WorkingKeysSendCtrlVAndNeverStartTheFallback) {
    keyboard.set_fallback_command(programs.succeeding());

    ASSERT_TRUE(send_paste_keystroke(keyboard));

    EXPECT_THAT(keyboard.keystrokes(), ElementsAre("ctrl down", "key v", "ctrl up"));
    EXPECT_FALSE(programs.ran());
}

struct FailingStep {
    Step step;
    std::string first_error;
    std::vector<std::string> keystrokes;  // Control is released whenever it went down
};

// Nothing is recorded when Control could not go down. Once it is down, the sequence must end with
// "release ctrl", the clean-up release, which is recorded differently from the normal "ctrl up".
const std::vector<FailingStep> kFailingSteps = {
    {Step::Open, "keyboard simulator start: no seat", {}},
    {Step::ControlDown, "paste press: no seat", {}},
    {Step::KeyClick, "paste key: no seat", {"ctrl down", "release ctrl"}},
    {Step::ControlUp, "paste release: no seat", {"ctrl down", "key v", "release ctrl"}},
};

TEST_F(PasteTest, AFailingStepReleasesControlThenTheFallbackPastes) {
    for (const auto& c : kFailingSteps) {
        SCOPED_TRACE(c.first_error);
        // Each step gets its own subfolder, so a mark left by an earlier round cannot pass for
        // this one's.
        FallbackPrograms fallback{programs.folder() / std::to_string(static_cast<int>(c.step))};
        fs::create_directory(fallback.folder());
        WatchedKeyboard watched;
        watched.fail_at(c.step, "no seat");
        watched.set_fallback_command(fallback.succeeding());

        const auto pasted = send_paste_keystroke(watched);

        EXPECT_TRUE(pasted) << pasted.error();
        EXPECT_TRUE(fallback.ran());
        EXPECT_EQ(watched.keystrokes(), c.keystrokes);
        ASSERT_TRUE(watched.seen_before_fallback);
        // The final list alone would not show the order. This snapshot proves that Control was
        // released before the fallback was asked for; a Control still held would combine with
        // whatever keys the fallback sends.
        EXPECT_EQ(*watched.seen_before_fallback, c.keystrokes);
    }
}

TEST_F(PasteTest, TheFallbackGetsItsArgumentsAsGivenWithoutAShell) {
    // A shell would split this at the semicolon, create the file, and expand $HOME and the star.
    const std::string tricky = "ctrl+v; touch " + (programs.folder() / "shell-was-here").string() + " $HOME *";
    keyboard.fail_at(Step::Open);
    keyboard.set_fallback_command(programs.succeeding({"key", tricky, ""}));

    ASSERT_TRUE(send_paste_keystroke(keyboard));

    // One line per argument: "key", the tricky text unchanged, and an empty line for the empty
    // argument, which must not be lost.
    EXPECT_EQ(programs.mark(), "key\n" + tricky + "\n\n");
    EXPECT_FALSE(fs::exists(programs.folder() / "shell-was-here"));
}

TEST_F(PasteTest, BothWaysFailingJoinTheTwoErrorsKeystrokeErrorFirst) {
    struct Case {
        std::string label;
        std::vector<std::string> fallback;
        std::string second_error;  // after the program's path
    };
    // Each expected text follows the program's path. Error output is kept as written, with its
    // final newline, and a death by signal reads like a non-zero exit. In the UTF-8 case the lone
    // byte 377 and the cut-off sequence 342 202 each become one U+FFFD, while 303 251 is a valid é
    // and stays.
    const std::vector<Case> cases = {
        {"missing program", programs.missing(), " spawn: No such file or directory"},
        {"exit with error output", programs.failing("a.sh", "echo 'Can not open display' >&2\nexit 1\n"),
         " paste failed: Can not open display\n"},
        {"exit without error output", programs.failing("b.sh", "exit 3\n"), " paste failed: "},
        {"stdout is not the detail", programs.failing("c.sh", "echo 'stdout text'\nexit 1\n"), " paste failed: "},
        {"invalid UTF-8", programs.failing("d.sh", "printf '\\377ok \\342\\202 caf\\303\\251' >&2\nexit 1\n"),
         " paste failed: \xEF\xBF\xBDok \xEF\xBF\xBD caf\xC3\xA9"},
        {"killed by a signal", programs.failing("e.sh", "echo dying >&2\nkill -KILL $$\n"), " paste failed: dying\n"},
    };
    keyboard.fail_at(Step::ControlDown, "access denied");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        keyboard.set_fallback_command(c.fallback);

        const auto pasted = send_paste_keystroke(keyboard);

        ASSERT_FALSE(pasted);
        EXPECT_EQ(pasted.error(), "paste press: access denied; " + c.fallback.front() + c.second_error);
    }
    // Control never went down in any of the cases, so there was nothing to send and nothing to
    // release.
    EXPECT_THAT(keyboard.keystrokes(), IsEmpty());
}

// The script writes 1,000,000 bytes, more than a pipe normally holds, so a reader that stopped
// early could leave it blocked on its write.
TEST_F(PasteTest, AFallbackThatFloodsItsErrorOutputIsReadToTheEndAndCut) {
    keyboard.fail_at(Step::KeyClick, "x");
    keyboard.set_fallback_command(
        programs.failing("flood.sh", "head -c 1000000 /dev/zero | tr '\\0' 'e' >&2\nexit 1\n"));

    const auto pasted = send_paste_keystroke(keyboard);

    ASSERT_FALSE(pasted);
    const std::string prefix = "paste key: x; " + programs.folder().string() + "/flood.sh paste failed: ";
    ASSERT_THAT(pasted.error(), StartsWith(prefix));
    const std::string detail = pasted.error().substr(prefix.size());
    // Exactly the first 65,536 bytes are kept; the other 934,464 are read and dropped.
    EXPECT_EQ(detail, std::string(64 * 1024, 'e'));
}

// Three rounds on one keyboard: working keys, failing keys with a working fallback, then both
// failing. The mark file stays after the second round, so the third is judged by its error alone.
TEST_F(PasteTest, SimulatePasteAnswersNullOrTheJoinedError) {
    keyboard.set_fallback_command(programs.succeeding());
    EXPECT_EQ(test::call(*app, "simulate_paste"), "null");
    EXPECT_THAT(keyboard.keystrokes(), ElementsAre("ctrl down", "key v", "ctrl up"));
    EXPECT_FALSE(programs.ran());

    keyboard.fail_at(Step::ControlDown, "blocked");
    EXPECT_EQ(test::call(*app, "simulate_paste"), "null");
    EXPECT_TRUE(programs.ran());

    keyboard.set_fallback_command(programs.missing());
    EXPECT_EQ(test::error_of(test::call(*app, "simulate_paste")),
              "paste press: blocked; " + programs.missing().front() + " spawn: No such file or directory");
}

// The exception has to come back as an error answer to the command, not escape from the job.
TEST_F(PasteTest, SimulatePasteAnswersAFailureWhenThePasteJobThrows) {
    app->set_keyboard(std::make_shared<ThrowingKeyboard>());

    EXPECT_EQ(test::error_of(test::call(*app, "simulate_paste")), "The paste job failed: driver exploded");
}

// More pastes than task threads, each waiting for its keys: the other commands still answer.
TEST_F(PasteTest, WaitingPastesHoldNoTaskThread) {
    auto gated = std::make_shared<GatedKeyboard>();
    app->set_keyboard(gated);
    std::vector<std::future<Result<std::string>>> pastes;
    // Each call blocks until its answer comes, so each gets its own thread. With 8 pastes against
    // 4 task threads, pastes that held those threads would leave none for get_clips.
    for (int i = 0; i < 8; ++i)  // the fake's pool has 4 task threads
        pastes.push_back(std::async(std::launch::async, [this] { return test::call(*app, "simulate_paste"); }));
    // Makes sure a paste has really reached the keyboard before the other command is tried.
    ASSERT_TRUE(gated->gate.wait_for_arrival());

    EXPECT_EQ(test::call(*app, "get_clips", {{"limit", 1}}), "[]");

    // Opened only after get_clips has answered, so that answer cannot be owed to a paste that had
    // already finished.
    gated->gate.open();
    for (auto& paste : pastes) EXPECT_EQ(paste.get(), "null");
}

// The text is expected to stay after the paste; the earlier clipboard content is not put back.
TEST_F(PasteTest, SetClipboardAndPasteLeavesTheTextOnTheClipboard) {
    keyboard.set_fallback_command(programs.succeeding());

    ASSERT_TRUE(set_clipboard_and_paste(*app, "pasted from the extension ✓"));

    EXPECT_EQ(app->fake_clipboard().text(), "pasted from the extension ✓");
    EXPECT_THAT(keyboard.keystrokes(), ElementsAre("ctrl down", "key v", "ctrl up"));
    EXPECT_FALSE(programs.ran());
}

// The clipboard is written before the keys are tried, so the new text is there even though the
// paste failed, and the user can still paste it by hand.
TEST_F(PasteTest, SetClipboardAndPasteAnswersTheKeystrokeErrors) {
    keyboard.fail_at(Step::ControlUp, "stuck");
    keyboard.set_fallback_command(programs.missing());

    const auto pasted = set_clipboard_and_paste(*app, "text");

    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), "paste release: stuck; " + programs.missing().front() + " spawn: No such file or directory");
    EXPECT_EQ(app->fake_clipboard().text(), "text");
}

// Keys sent after a failed write would paste the old content, so neither the keyboard nor the
// fallback may be touched, and the write error comes back without any keystroke text added.
TEST_F(PasteTest, AFailedClipboardWriteAnswersItsOwnErrorAndPastesNothing) {
    app->fake_clipboard().put_text("what was there");
    app->fake_clipboard().set_write_failure("The clipboard is owned by nobody");
    keyboard.set_fallback_command(programs.succeeding());

    const auto pasted = set_clipboard_and_paste(*app, "new text");

    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), "The clipboard is owned by nobody");
    EXPECT_EQ(app->fake_clipboard().text(), "what was there");
    EXPECT_THAT(keyboard.keystrokes(), IsEmpty());
    EXPECT_FALSE(programs.ran());
}

}  // namespace
}  // namespace brimel::clipboard
