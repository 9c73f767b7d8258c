// Platform code (POSIX signals, Linux /proc).
#include "shell/sdl/box_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace shell::sdl {
namespace {

constexpr int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int GUARDED_COUNT = sizeof GUARDED_SIGNALS / sizeof GUARDED_SIGNALS[0];

// An entry here is put back only where the matching `armed` flag is set.
struct sigaction earlier[GUARDED_COUNT];
bool armed[GUARDED_COUNT];
// The list of the showing thread's children, where the box's process shows up.
char children_path[64];

// Only async-signal-safe calls: open, read, close, kill, sigaction, raise.
void end_box_then_intro(int signal_number) {
    const int fd = open(children_path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char list[512];
        const ssize_t got = read(fd, list, sizeof list - 1);
        close(fd);
        // Builds each number digit by digit and kills at the separator: "412 97 " ends process
        // 412, then 97. The test for 0 matters, since kill with pid 0 would signal the intro's
        // whole process group.
        pid_t pid = 0;
        for (ssize_t i = 0; i < (got > 0 ? got : 0); ++i) {
            if (list[i] >= '0' && list[i] <= '9') {
                pid = pid * 10 + (list[i] - '0');
            } else {
                if (pid > 0) kill(pid, SIGKILL);
                pid = 0;
            }
        }
        if (pid > 0) kill(pid, SIGKILL);
    }
    // With the default action back, the raised signal stays pending while this handler runs, since
    // its own signal is blocked, and ends the process on return with that signal as the cause.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

}  // namespace

void box_signals_arm() {
    // Written before any handler is installed, because snprintf is not async-signal-safe.
    std::snprintf(children_path, sizeof children_path, "/proc/self/task/%ld/children",
                  static_cast<long>(syscall(SYS_gettid)));
    struct sigaction guard = {};
    guard.sa_handler = end_box_then_intro;
    sigemptyset(&guard.sa_mask);
    // Blocks all three during the handler, so a second signal cannot interrupt the killing
    // halfway.
    for (int signal_number : GUARDED_SIGNALS) sigaddset(&guard.sa_mask, signal_number);
    for (int i = 0; i < GUARDED_COUNT; ++i) {
        armed[i] = false;
        // Only queries, so an ignored signal is never changed, not even briefly.
        if (sigaction(GUARDED_SIGNALS[i], nullptr, &earlier[i]) != 0) continue;
        if (earlier[i].sa_handler == SIG_IGN) continue;
        armed[i] = sigaction(GUARDED_SIGNALS[i], &guard, nullptr) == 0;
    }
}

void box_signals_disarm() {
    for (int i = 0; i < GUARDED_COUNT; ++i) {
        if (armed[i]) sigaction(GUARDED_SIGNALS[i], &earlier[i], nullptr);
        armed[i] = false;
    }
}

}  // namespace shell::sdl
