/*
 * Replays tray button events through TrayClicks and compares the actions that come out. A single
 * click acts on release, while a double click acts on its second press and must not act again on
 * the release that follows.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shell/tray_clicks.hpp"

namespace brimel::shell {
namespace {

using P = TrayPointer;
using A = TrayAction;

struct Step {
    TrayPointer kind;
    unsigned button;
};

// One TrayClicks sees the whole sequence, because what a release means depends on earlier events.
// None is left out, so the result lists only the steps that did something.
std::vector<TrayAction> actions_of(const std::vector<Step>& steps) {
    TrayClicks clicks;
    std::vector<TrayAction> out;
    for (const auto& s : steps)
        if (auto a = clicks.on_event(s.kind, s.button); a != A::None) out.push_back(a);
    return out;
}

TEST(TrayClicks, EventSequencesAsTheTrayReportsThem) {
    // In the last row the double press gives QuickPaste and marks the next release of button 1 as
    // spent. Button 3 does not use up that mark, so the first release of button 1 gives nothing
    // and the following click toggles.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<TrayAction> actions;
    } cases[] = {
        {"left click toggles on release", {{P::Press, 1}, {P::Release, 1}}, {A::ToggleWindow}},
        {"a press alone does nothing", {{P::Press, 1}}, {}},
        {"double click: the first release toggles, the double press opens the quick paste, its release is part of it",
         {{P::Press, 1}, {P::Release, 1}, {P::Press, 1}, {P::DoublePress, 1}, {P::Release, 1}},
         {A::ToggleWindow, A::QuickPaste}},
        {"a click after a double click toggles again",
         {{P::Press, 1}, {P::Release, 1}, {P::Press, 1}, {P::DoublePress, 1}, {P::Release, 1}, {P::Press, 1},
          {P::Release, 1}},
         {A::ToggleWindow, A::QuickPaste, A::ToggleWindow}},
        {"right and middle buttons do nothing here",
         {{P::Press, 3}, {P::Release, 3}, {P::Press, 2}, {P::DoublePress, 2}, {P::Release, 2}},
         {}},
        {"other buttons in between leave the double click's own release swallowed",
         {{P::DoublePress, 1}, {P::Press, 3}, {P::Release, 3}, {P::Release, 1}, {P::Press, 1}, {P::Release, 1}},
         {A::QuickPaste, A::ToggleWindow}},
    };
    for (const auto& c : cases) EXPECT_EQ(actions_of(c.steps), c.actions) << c.name;
}

}  // namespace
}  // namespace brimel::shell
