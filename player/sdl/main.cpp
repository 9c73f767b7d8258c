// intro-player's entry on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/process_end.h"
#include "player/options.h"
#include "player/player.h"

int main(int argc, char** argv) {
    // With SDL_MAIN_HANDLED this main is the real entry point, so SDL has to be told that before
    // it is initialised.
    SDL_SetMainReady();
    player::PlayerOptions options;
    std::string error;
    switch (player::parse_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        case player::ParseOutcome::help:
            player::print_help(stdout);
            // Buffered output may fail only when it is flushed, so the flush decides whether the
            // help counts as printed.
            return std::fflush(stdout) == 0 ? player::EXIT_OK : player::EXIT_RUN_TIME_FAILURE;
        case player::ParseOutcome::usage_error:
            std::fprintf(stderr, "intro-player: %s\n", error.c_str());
            player::print_usage(stderr);
            return player::EXIT_USAGE;
        case player::ParseOutcome::run: break;
    }
    audio::end_process(player::run_player(options));
}
