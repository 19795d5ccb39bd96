#include "runtime/fatal_signals.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace brimel {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void write_text(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

void on_fatal_signal(int signal) {
    write_text("[app] ended by signal ");
    write_text(strsignal(signal));
    write_text("; the stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // Other handlers (the script engine's) may have been put before this one and called it: the
    // default action, set here, ends the program with the signal's usual status once this returns.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void print_fatal_signals() {
    // backtrace loads its unwinder at its first call, which a signal handler must not do.
    void* warm_up[1];
    (void)backtrace(warm_up, 1);
    struct sigaction action{};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

}  // namespace brimel
