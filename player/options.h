// intro-player's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line/command_line.h"

namespace player {

// The exit codes the three programs share: EXIT_RUN_TIME_FAILURE without a
// display or OpenGL, or with a scene file that cannot be read.
using command_line::EXIT_OK;
using command_line::EXIT_RUN_TIME_FAILURE;
using command_line::EXIT_USAGE;

inline constexpr int DEFAULT_WIDTH = 1280;
inline constexpr int DEFAULT_HEIGHT = 720;
inline constexpr int MAX_WINDOW_SIDE = 16384;
inline constexpr double MIN_SCALE = 0.1;
inline constexpr double MAX_FPS = 1000;
// The rate the automatic scale holds (or --fps, if lower).
inline constexpr double AUTO_SCALE_FPS = 24;

struct PlayerOptions {
    bool at_given = false;
    std::uint32_t at_frame = 0;  // --at, to the nearest frame
    bool paused = false;
    bool loop_given = false;
    std::uint32_t loop_start = 0, loop_end = 0;  // --loop A B, A before B
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT;
    // --scale: the automatic scale unless a fixed one is given (scale then).
    bool scale_automatic = true;
    double scale = 1.0;
    bool fullscreen = false;
    std::string shader_file;  // empty: the built-in scene
    bool hud = false;
    bool mute = false;
    double fps_cap = 0;  // frames a second at most; 0: as fast as drawing (and the display) allow
};

using ParseOutcome = command_line::Reading;

// Reads the arguments after the program's name. On a usage error `error`
// says what is wrong, with what was typed quoted.
ParseOutcome parse_options(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error);

void print_usage(std::FILE* out);
void print_help(std::FILE* out);

}  // namespace player
