// A display for benchmarks that open windows: where none is set, Xvfb is
// started for the run on the first free display number from 50.
#pragma once

#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace bench {

#if defined(_WIN32)
inline bool need_own_display() {
    return false;
}
inline bool start_xvfb(const char*) {
    return false;
}
inline void stop_xvfb() {}
#else
inline pid_t own_xvfb = 0;

inline bool need_own_display() {
    return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
}

// Starts Xvfb with one screen of `size` ("1920x1080x24") and points DISPLAY
// at it. Returns false when none would start.
inline bool start_xvfb(const char* size) {
    for (int display = 50; display < 150; ++display) {
        char lock[64], socket[64], name[16], probe[96], screen_size[32];
        std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", display);
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", display);
        if (access(lock, F_OK) == 0 || access(socket, F_OK) == 0) continue;
        std::snprintf(name, sizeof name, ":%d", display);
        std::snprintf(screen_size, sizeof screen_size, "%s", size);
        char xvfb[] = "Xvfb", screen[] = "-screen", zero[] = "0", nolisten[] = "-nolisten", tcp[] = "tcp",
             noreset[] = "-noreset";
        char* argv[] = {xvfb, name, screen, zero, screen_size, nolisten, tcp, noreset, nullptr};
        if (posix_spawnp(&own_xvfb, "Xvfb", nullptr, nullptr, argv, environ) != 0) return false;
        std::snprintf(probe, sizeof probe, "xdpyinfo -display %s >/dev/null 2>&1", name);
        for (int attempt = 0; attempt < 150; ++attempt) {
            if (std::system(probe) == 0) {
                setenv("DISPLAY", name, 1);
                return true;
            }
            int status;
            if (waitpid(own_xvfb, &status, WNOHANG) == own_xvfb) break;  // lost the race for this number
            usleep(100000);
        }
        kill(own_xvfb, SIGTERM);
        waitpid(own_xvfb, nullptr, 0);
        own_xvfb = 0;
    }
    return false;
}

inline void stop_xvfb() {
    if (own_xvfb == 0) return;
    kill(own_xvfb, SIGTERM);
    waitpid(own_xvfb, nullptr, 0);
    own_xvfb = 0;
}
#endif

// A display to open windows on: the one set, or Xvfb at 1920x1080 started
// for the run (said on standard output). False, with a line on standard
// error naming `program`, when there is none.
inline bool ensure_display(const char* program) {
    if (!need_own_display()) return true;
    if (!start_xvfb("1920x1080x24")) {
        std::fprintf(stderr, "%s: no display, and Xvfb would not start\n", program);
        return false;
    }
    std::printf("display: Xvfb %s, 1920x1080x24, started for this run\n", std::getenv("DISPLAY"));
    return true;
}

}  // namespace bench
