// Waits for something that other threads bring about: polls `pred` until it holds or `timeout`
// passes. A bound on a wait, not a measurement.
#pragma once

#include <chrono>
#include <thread>

namespace brimel::test {

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace brimel::test
