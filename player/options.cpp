/*
 * Turns the command line into a PlayerOptions and prints the usage and help texts. parse_options
 * has command_line split the arguments by the OPTIONS table, then passes each option found to
 * take_option, which checks its values against the limits in options.h and the song's length and
 * stores them. The first wrong value ends the reading with a message. The table, the branches and
 * the two texts are separate lists that have to be kept in step by hand.
 */
#include "player/options.h"

#include <cstdio>

#include "player/transport.h"
#include "synth/synth.h"

namespace player {
namespace {

using command_line::quote;

// Every option, in the order of the help; a new one needs a row here and
// its branch in take_option.
constexpr command_line::Option OPTIONS[] = {
    {"--at", "S"},
    {"--paused", nullptr, 0},
    {"--loop", "A B", 2},
    {"--size", "WxH"},
    {"--scale", "auto|F"},
    {"--fullscreen", nullptr, 0},
    {"--shader", "FILE"},
    {"--hud", nullptr, 0},
    {"--mute", nullptr, 0},
    {"--fps", "N"},
};

// A bound as a message writes it: 0.1, 1, 1000.
std::string bound_text(double bound) {
    // %g writes at most six significant digits, so 32 characters are ample; std::to_string would
    // give 0.100000 for 0.1.
    char text[32];
    std::snprintf(text, sizeof text, "%g", bound);
    return text;
}

// Shared by --at and --loop, so that both take the same forms of time and the same limit.
bool read_time(const std::string& text, std::uint32_t& frame) {
    return command_line::parse_song_time(text, synth::SONG_FRAMES, RATE, frame);
}

// One option as given; false with `error` set when its values are wrong.
bool take_option(const command_line::GivenOption& given, PlayerOptions& options, std::string& error) {
    // The values are indexed without a look at their number, so the counts in OPTIONS must agree
    // with what each branch reads. A name that no branch matches ends in the last one and sets
    // `mute`.
    const std::string& name = given.name;
    const std::vector<std::string>& values = given.values;
    const std::string range = "from 0 to " + time_text(synth::SONG_FRAMES);
    if (name == "--at") {
        if (!read_time(values[0], options.at_frame)) {
            error = "--at must be a time " + range + " (seconds, or m:ss.mmm), not " + quote(values[0]);
            return false;
        }
        // Kept apart from the frame because 0 is a valid time: in timing_start, `--at 0 --loop 10
        // 20` starts at 0, while `--loop 10 20` alone starts at 10 s.
        options.at_given = true;
    } else if (name == "--loop") {
        for (int k = 0; k < 2; ++k) {
            if (!read_time(values[k], k == 0 ? options.loop_start : options.loop_end)) {
                error = "--loop needs two times " + range + ", not " + quote(values[k]);
                return false;
            }
        }
        // Compares frames, not the text typed: `--loop 60.5 1:00.5` names one frame twice and is
        // refused, as a loop must not be empty.
        if (options.loop_start >= options.loop_end) {
            error = "--loop A B needs A before B, not " + quote(values[0]) + " and " + quote(values[1]);
            return false;
        }
        options.loop_given = true;
    } else if (name == "--size") {
        if (!command_line::parse_size(values[0], MAX_WINDOW_SIDE, options.width, options.height)) {
            error = "--size must be WIDTHxHEIGHT with each side from 1 to " + std::to_string(MAX_WINDOW_SIDE) +
                    ", not " + quote(values[0]);
            return false;
        }
    } else if (name == "--scale") {
        // Only the exact word "auto" counts; anything else goes to the number parser below.
        options.scale_automatic = values[0] == "auto";
        if (options.scale_automatic) {
            // A full scale goes with auto, so screen_open, which tests for a scale below 1, does
            // not report --scale as left out when framebuffer objects are missing.
            options.scale = 1.0;
        } else if (!command_line::parse_decimal(values[0], MIN_SCALE, 1, options.scale)) {
            error = "--scale must be auto or a number from " + bound_text(MIN_SCALE) + " to 1, not " +
                    quote(values[0]);
            return false;
        }
    } else if (name == "--fps") {
        // The lower bound of 1 keeps 0 free to mean no cap. The cap also limits the rate the
        // automatic scale aims for: with --fps 10 it holds 10 frames a second, with --fps 60 still
        // 24.
        if (!command_line::parse_decimal(values[0], 1, MAX_FPS, options.fps_cap)) {
            error = "--fps must be a number from 1 to " + bound_text(MAX_FPS) + ", not " + quote(values[0]);
            return false;
        }
    } else if (name == "--shader") {
        // An empty shader_file stands for the built-in scene, so an empty name let through would
        // quietly play that instead.
        if (values[0].empty()) {
            error = "--shader needs a file name";
            return false;
        }
        // Only the name is kept. source_open reads the file later, so one that cannot be read ends
        // with EXIT_RUN_TIME_FAILURE, not as a usage error.
        options.shader_file = values[0];
    } else {
        (name == "--paused"       ? options.paused
         : name == "--fullscreen" ? options.fullscreen
         : name == "--hud"        ? options.hud
                                  : options.mute) = true;
    }
    return true;
}

}  // namespace

void print_usage(std::FILE* out) {
    std::fputs("usage: intro-player [--at S] [--paused] [--loop A B] [--size WxH] [--scale auto|F]\n"
               "                    [--fullscreen] [--shader FILE] [--hud] [--mute] [--fps N]\n",
               out);
}

void print_help(std::FILE* out) {
    print_usage(out);
    // The arguments at the end fill the placeholders in order: 1280x720, 0.1, 24 and 1000 with the
    // present constants. A new placeholder needs its argument at the same place, and a literal
    // percent sign must be doubled.
    std::fprintf(out,
                 "\n"
                 "Plays the intro in a window that can pause, seek, loop and reload its scene.\n"
                 "\n"
                 "  --at S          start at S: seconds (60, 60.5) or m:ss.mmm (1:00.5); default 0,\n"
                 "                  or the loop's start\n"
                 "  --paused        start paused\n"
                 "  --loop A B      loop from A to B (times as for --at, A before B)\n"
                 "  --size WxH      the window's size, default %dx%d\n"
                 "  --scale auto|F  draw the scene at F times the window's size (%g to 1) and scale\n"
                 "                  it up; auto (the default) draws smaller while the song moves\n"
                 "                  as far as it takes to hold %g frames a second, and a held\n"
                 "                  frame at the full size\n"
                 "  --fullscreen    fill the screen at the desktop's mode\n"
                 "  --shader FILE   the scene's fragment shader from FILE, reloaded when it changes\n"
                 "                  (intro-capture shader OUT.glsl writes the built-in one)\n"
                 "  --hud           show the HUD from the start\n"
                 "  --mute          no sound; the song's time goes on all the same\n"
                 "  --fps N         draw at most N frames a second (1 to %g)\n"
                 "\n"
                 "Keys: Space pause/play, Left/Right -/+1 s (with Shift 10 s), ',' '.' one frame\n"
                 "back/forward (1/60 s), Home the start, '[' ']' mark the loop's start and end,\n"
                 "Backspace clears the loop, '-' '+' slower/faster (1/4x, 1/2x, 1x, 2x; the sound\n"
                 "is heard at 1x only), H the HUD, R reloads the shader, F fullscreen, P writes\n"
                 "the frame at the window's size as a new PNG in the working folder\n"
                 "(intro-player-MMms.png), '?' or F1 lists the keys, Escape quits. A click or drag\n"
                 "on the HUD's timeline seeks.\n"
                 "\n"
                 "Exit status: 0 when quit, 1 without a display or OpenGL, 2 for a wrong command\n"
                 "line, 128 + the signal's number when a signal ends it (SIGINT 130, SIGTERM 143,\n"
                 "SIGHUP 129).\n",
                 DEFAULT_WIDTH, DEFAULT_HEIGHT, MIN_SCALE, AUTO_SCALE_FPS, MAX_FPS);
}

ParseOutcome parse_options(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error) {
    command_line::Arguments given;
    const ParseOutcome outcome = command_line::read_arguments({OPTIONS, false}, arguments, given, error);
    // Anything but `run` goes back to the caller as it is, with `options` still untouched.
    if (outcome != ParseOutcome::run) return outcome;
    // Options before a wrong one have already been stored, so `options` is complete only when the
    // outcome is `run`.
    for (const command_line::GivenOption& option : given.options)
        if (!take_option(option, options, error)) return ParseOutcome::usage_error;
    return ParseOutcome::run;
}

}  // namespace player
