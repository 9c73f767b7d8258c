// The ending of the player's process, on POSIX: the stop signals taken by a
// watcher thread, and the process ended at once, by a code or by a signal.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "command_line/exit_code.h"
#include "player/platform.h"

namespace player {
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> signal_taken{0};
// Set by the first caller of end_by_signal: a second one, the watcher's last
// resort meeting the main thread's own end, says nothing more.
std::atomic<bool> ending_by_signal{false};

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace

void watch_stop_signals(const char* program, int last_resort_ms) {
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal_number : STOP_SIGNALS) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler != SIG_IGN) sigaddset(&watched, signal_number);  // e.g. SIGHUP under nohup
    }
    // Blocked here, and so in every thread started from now on: only the
    // watcher's sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    std::thread([watched, program, last_resort_ms] {
        int signal_number = 0;
        if (sigwait(&watched, &signal_number) != 0) return;
        signal_taken.store(signal_number);
        wake_event_wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(last_resort_ms));
        end_by_signal(program, signal_number);
    }).detach();
}

int stop_signal_taken() {
    return signal_taken.load();
}

void end_process_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void end_by_signal(const char* program, int signal_number) {
    if (ending_by_signal.exchange(true)) {
        for (;;) pause();
    }
    std::fprintf(stderr, "%s: stopped by %s\n", program, signal_name(signal_number));
    std::fflush(stdout);
    std::fflush(stderr);
    // By the signal's own default action, so that the parent sees how the
    // process ended; it is blocked in every thread, so unblocked here.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    _exit(command_line::exit_code_for_signal(signal_number));  // not reached: the signal ends the process
}

}  // namespace player
