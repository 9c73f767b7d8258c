// The intro's entry on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/intro.h"
#include "shell/intro_parts.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

shell::WindowInfo window_info = shell::WINDOW_INFO_AT_START;

constexpr char USAGE[] =
    "usage: intro\n"
    "Asks whether to run fullscreen, then draws the scene at 1920x1080 and plays\n"
    "its song until Escape or closing the window ends it. Takes no arguments.\n"
    "Exit status: 0 when ended that way, 1 when it cannot open its window or draw\n"
    "in it, 2 when given arguments.\n";

// The intro takes no command line: --help gets the usage on standard output,
// anything else the usage on standard error, and both a wrong command line's
// exit status. The argument is not echoed: it may hold any bytes.
int refuse_arguments(const char* first) {
    if (std::strcmp(first, "--help") == 0) {
        std::fputs(USAGE, stdout);
    } else {
        std::fputs("intro: takes no arguments\n", stderr);
        std::fputs(USAGE, stderr);
    }
    return shell::EXIT_USAGE;
}

// The render thread and the sound device run until the process ends. exit()
// would run the libraries' exit handlers and destructors (the sound
// backend's among them) while both are still running, so the process ends
// without them; nothing is left to flush.
[[noreturn]] void end_process(int code) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::quick_exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return refuse_arguments(argv[1]);
    SDL_SetMainReady();
    end_process(shell::run_intro(&window_info, shell::intro_parts()));
}
