// intro-player's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace player {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILURE_AT_RUN_TIME = 1;  // no display, no GL
inline constexpr int EXIT_USAGE = 2;

inline constexpr int DEFAULT_WIDTH = 1280;
inline constexpr int DEFAULT_HEIGHT = 720;
inline constexpr int MAX_WINDOW_SIDE = 16384;

struct PlayerOptions {
    bool at_given = false;
    std::uint32_t at_frame = 0;  // --at, to the nearest frame
    bool paused = false;
    bool loop_given = false;
    std::uint32_t loop_start = 0, loop_end = 0;  // --loop A B, A before B
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT;
    double scale = 1.0;
    bool fullscreen = false;
    std::string shader_file;  // empty: the built-in scene
    bool hud = false;
    bool mute = false;
    double fps_cap = 0;  // frames a second at most; 0: as fast as drawing (and the display) allow
};

enum class ParseOutcome { run, help, usage_error };

// Reads the arguments after the program's name. On a usage error `error`
// says what is wrong.
ParseOutcome parse_options(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error);

void print_usage(std::FILE* out);
void print_help(std::FILE* out);

// A time on the command line: seconds ("60", "60.5") or minutes and
// seconds as the HUD shows them ("1:00.5", "2:45.713"), to the nearest
// frame; false unless it is one of these and lies within the song.
bool parse_time(const std::string& text, std::uint32_t song_end, std::uint32_t& frame);

}  // namespace player
