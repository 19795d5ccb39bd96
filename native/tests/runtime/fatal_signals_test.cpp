#include "runtime/fatal_signals.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace brimel {
namespace {

// The crash still ends the program by its own signal (a caller waiting on it sees a crash, not
// an exit), after the note and the stack's frames are written.
TEST(FatalSignals, ACrashWritesItsSignalAndStackThenEndsByThatSignal) {
    for (int signal : {SIGSEGV, SIGABRT}) {
        EXPECT_EXIT(
            {
                print_fatal_signals();
                raise(signal);
            },
            testing::KilledBySignal(signal), "ended by signal .*; the stack:\n.*fatal_signals_test")
            << strsignal(signal);
    }
}

}  // namespace
}  // namespace brimel
