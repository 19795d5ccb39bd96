// A fixed-rate timer loop that ticks at once and then every period until the run time stops:
// tick n falls due n periods after the first, so a late tick is taken as soon as the loop runs
// again and missed ticks follow one another without a wait. One tick runs at a time.
#pragma once

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <functional>

#include "runtime/runtime.hpp"

namespace brimel {

// Returns at once; the ticks run on the task pool, or on `executor` when one is given.
void start_periodic_loop(Runtime& runtime, std::chrono::milliseconds period, std::function<void()> tick);
void start_periodic_loop(Runtime& runtime, const asio::any_io_executor& executor, std::chrono::milliseconds period,
                         std::function<void()> tick);

}  // namespace brimel
