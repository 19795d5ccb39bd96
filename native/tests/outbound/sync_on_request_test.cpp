// The periodic sync: a `sync-requested` event (as the sync tick emits it) makes one push and then
// one pull against the hosted table (a local fake of it), never two runs at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/background_loops.hpp"
#include "outbound/sync_on_request.hpp"
#include "store/sqlite.hpp"
#include "support/fake_sync_table.hpp"
#include "support/gate.hpp"
#include "support/sync_home.hpp"

namespace brimel::outbound {
namespace {

using test::FakeSyncTable;
using test::SyncHome;

// Counts the runs that have ended.
class EndedRuns {
public:
    // The function keeps a bare pointer to this object, so the object must outlive whoever holds
    // the function.
    std::function<void()> counter() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++ended_;
            changed_.notify_all();
        };
    }
    // Waits for a total since construction, not for new runs: the second run of a test is
    // wait_for(2). Runs that ended before the call count too, and false means ten seconds passed
    // without reaching the total.
    bool wait_for(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ended_ >= count; });
    }
    // wait_for is also content with more runs than asked for, so tests that need an exact number
    // read it here.
    int ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ended_ = 0;
};

std::vector<std::string> methods(const FakeSyncTable& table) {
    std::vector<std::string> out;
    for (const auto& request : table.requests()) out.push_back(request.method);
    return out;
}

class SyncOnRequest : public testing::Test {
protected:
    // Each side starts with one entry the other lacks, so a full run has something to send and
    // something to store. The listener starts last, once both are in place.
    void SetUp() override {
        home.add_clip({.id = "a1", .content = "from a"});
        table.add_row(test::remote_row("b1", "device-b", home.config().key_text, "from b", 1));
        start_sync_on_request(home.app(), runs.counter());
    }

    EndedRuns runs;  // outlives the home, whose listener calls it
    // Declared ahead of home, which is built on it, and therefore destroyed after it.
    FakeSyncTable table{test::kAnonKey};
    SyncHome home{table, "device-a"};
};

TEST_F(SyncOnRequest, ARequestPushesAndThenPulls) {
    home.app().emit("sync-requested", "null");
    ASSERT_TRUE(runs.wait_for(1));
    EXPECT_EQ(methods(table), (std::vector<std::string>{"POST", "GET"}));
    EXPECT_EQ(table.rows().size(), 2u);
    EXPECT_EQ(home.contents(), (std::vector<std::string>{"from a", "from b"}));
}

TEST_F(SyncOnRequest, TheSyncTickStartsARunOnlyWhileSyncIsEnabled) {
    // Sync is off in a new home, so this call must not emit anything.
    EXPECT_FALSE(request_sync_if_enabled(home.app()));
    ASSERT_TRUE(store::execute(home.db(), "UPDATE settings SET value = 'true' WHERE key = 'sync_enabled'"));
    EXPECT_TRUE(request_sync_if_enabled(home.app()));
    ASSERT_TRUE(runs.wait_for(1));
    // Still one run: the call made while sync was off left nothing behind that ran later.
    EXPECT_EQ(runs.ended(), 1);
    EXPECT_EQ(methods(table), (std::vector<std::string>{"POST", "GET"}));
}

TEST_F(SyncOnRequest, ARequestWhileARunIsGoingIsDropped) {
    test::Gate gate;
    table.on_request([&](const FakeSyncTable::Request& request) {
        // Only the push is held, which keeps the run going until the gate opens; the GET passes
        // freely.
        if (request.method == "POST") gate.pass();
    });
    home.app().emit("sync-requested", "null");
    // From here on a run is certainly under way, so the next two requests meet a busy listener.
    ASSERT_TRUE(gate.wait_for_arrival());
    home.app().emit("sync-requested", "null");
    home.app().emit("sync-requested", "null");
    gate.open();
    // The listener must be ready for a new request by the time it reports the end of a run, or the
    // next emit would be dropped and the wait for the second run would time out.
    ASSERT_TRUE(runs.wait_for(1));

    // The next request after the run starts one of its own: nothing left to push, one more pull.
    home.app().emit("sync-requested", "null");
    ASSERT_TRUE(runs.wait_for(2));
    // Four requests made two runs: the two that came during the first were not queued for later.
    EXPECT_EQ(runs.ended(), 2);
    EXPECT_EQ(methods(table), (std::vector<std::string>{"POST", "GET", "GET"}));
}

TEST_F(SyncOnRequest, AFailedRunIsDroppedAndTheNextOneRunsAgain) {
    // An empty key is refused by push and pull before any request. The run must still report its
    // end, or this wait would time out.
    ASSERT_TRUE(home.app().memory_secrets().set_secret("sync_encryption_key", ""));
    home.app().emit("sync-requested", "null");
    ASSERT_TRUE(runs.wait_for(1));
    EXPECT_TRUE(table.requests().empty());

    // The configuration is read anew for each run, so putting the key back is enough; the listener
    // is not started again.
    ASSERT_TRUE(home.app().memory_secrets().set_secret("sync_encryption_key", home.config().key_text));
    home.app().emit("sync-requested", "null");
    ASSERT_TRUE(runs.wait_for(2));
    EXPECT_EQ(methods(table), (std::vector<std::string>{"POST", "GET"}));
}

}  // namespace
}  // namespace brimel::outbound
