// intro-player's entry on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/options.h"
#include "player/player.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The render thread may still be running when the player ends. exit()
// would run the libraries' exit handlers and destructors (the sound
// backend's among them) while it runs, so the process ends without them;
// standard output and error are flushed first.
[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::quick_exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    player::PlayerOptions options;
    std::string error;
    switch (player::parse_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        case player::ParseOutcome::help:
            player::print_help(stdout);
            return std::fflush(stdout) == 0 ? player::EXIT_OK : player::EXIT_FAILURE_AT_RUN_TIME;
        case player::ParseOutcome::usage_error:
            std::fprintf(stderr, "intro-player: %s\n", error.c_str());
            player::print_usage(stderr);
            return player::EXIT_USAGE;
        case player::ParseOutcome::run: break;
    }
    end_process(player::run_player(options));
}
