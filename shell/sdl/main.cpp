// The intro's entry on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/process_end.h"
#include "shell/intro.h"
#include "shell/intro_parts.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return refuse_arguments(argv[1]);
    SDL_SetMainReady();
    audio::end_process(shell::run_intro(&window_info, shell::intro_parts()));
}
