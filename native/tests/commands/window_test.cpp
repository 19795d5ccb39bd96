/*
 * Calls the show_main_window command twice on one fake app and checks that each call shows the
 * window once more, answers null and leaves the event list empty.
 */
#include <gtest/gtest.h>

#include "support/dispatch.hpp"
#include "support/fake_app.hpp"

namespace brimel::commands {
namespace {

TEST(WindowCommands, ShowMainWindowAsksTheShellAndAnswersNull) {
    auto app = test::FakeApp::create();
    for (int i = 1; i <= 2; ++i) {
        auto r = test::call(*app, "show_main_window");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, "null");
        EXPECT_EQ(app->window_shows(), i);
    }
    EXPECT_TRUE(app->events().empty()) << "showing the window sends no event";
}

}  // namespace
}  // namespace brimel::commands
