#include "player/options.h"

#include <cstdlib>

#include "player/transport.h"
#include "synth/synth.h"

namespace player {
namespace {

constexpr double MIN_SCALE = 0.1;
constexpr double MAX_FPS = 1000;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Digits, then optionally a point and digits: no sign, no exponent, no spaces.
bool parse_decimal(const std::string& text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::size_t whole_digits = i;
    std::size_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++fraction_digits;
    }
    if (i != text.size() || whole_digits + fraction_digits == 0 || whole_digits > 9) return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

bool parse_whole(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    const long number = std::strtol(text.c_str(), nullptr, 10);
    if (number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

bool parse_size(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    return x != std::string::npos && parse_whole(text.substr(0, x), 1, MAX_WINDOW_SIDE, width) &&
           parse_whole(text.substr(x + 1), 1, MAX_WINDOW_SIDE, height);
}

}  // namespace

bool parse_time(const std::string& text, std::uint32_t song_end, std::uint32_t& frame) {
    double seconds = 0;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (!parse_decimal(text, seconds)) return false;
    } else {
        int minutes = 0;
        double within = 0;
        const std::string rest = text.substr(colon + 1);
        // Two digits of seconds below 60, as the HUD writes them.
        if (!parse_whole(text.substr(0, colon), 0, 999, minutes) || rest.size() < 2 || !is_digit(rest[0]) ||
            !is_digit(rest[1]) || (rest.size() > 2 && rest[2] != '.') || !parse_decimal(rest, within) || within >= 60)
            return false;
        seconds = minutes * 60.0 + within;
    }
    // Within the song, allowing for the end written to the millisecond.
    if (seconds * RATE > song_end + RATE / 1000.0) return false;
    frame = frame_at_seconds(seconds, song_end);
    return true;
}

void print_usage(std::FILE* out) {
    std::fputs("usage: intro-player [--at S] [--paused] [--loop A B] [--size WxH] [--scale F] [--fullscreen]\n"
               "                    [--shader FILE] [--hud] [--mute] [--fps N]\n",
               out);
}

void print_help(std::FILE* out) {
    print_usage(out);
    std::fprintf(out,
                 "\n"
                 "Plays the intro in a window that can pause, seek, loop and reload its scene.\n"
                 "\n"
                 "  --at S          start at S: seconds (60, 60.5) or m:ss.mmm (1:00.5); default 0,\n"
                 "                  or the loop's start\n"
                 "  --paused        start paused\n"
                 "  --loop A B      loop from A to B (times as for --at, A before B)\n"
                 "  --size WxH      the window's size, default %dx%d\n"
                 "  --scale F       draw the scene at F times the window's size (0.1 to 1, default 1)\n"
                 "                  and scale it up: for slow machines\n"
                 "  --fullscreen    fill the screen at the desktop's mode\n"
                 "  --shader FILE   the scene's fragment shader from FILE, reloaded when it changes\n"
                 "                  (intro-capture shader OUT.glsl writes the built-in one)\n"
                 "  --hud           show the HUD from the start\n"
                 "  --mute          no sound; a clock keeps time\n"
                 "  --fps N         draw at most N frames a second\n"
                 "\n"
                 "Keys: Space pause/play, Left/Right -/+1 s (with Shift 10 s), ',' '.' one frame\n"
                 "back/forward (1/60 s), Home the start, '[' ']' mark the loop's start and end,\n"
                 "Backspace clears the loop, H the HUD, R reloads the shader, F fullscreen,\n"
                 "Escape quits. A click or drag on the HUD's timeline seeks.\n"
                 "\n"
                 "Exit status: 0 when quit, 1 without a display or OpenGL, 2 for a wrong command line.\n",
                 DEFAULT_WIDTH, DEFAULT_HEIGHT);
}

ParseOutcome parse_options(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error) {
    const std::uint32_t song_end = synth::SONG_FRAMES;
    const std::string range = "from 0 to " + time_text(song_end);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::vector<std::string> values;
        // --name=value is --name value.
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            values.push_back(name.substr(equals + 1));
            name.resize(equals);
        }
        const auto take = [&](std::size_t count) {
            while (values.size() < count && i + 1 < arguments.size()) values.push_back(arguments[++i]);
            if (values.size() == count) return true;
            error = name + " needs " + (count == 1 ? "a value" : std::to_string(count) + " values");
            return false;
        };
        const auto flag = [&] {
            if (values.empty()) return true;
            error = name + " takes no value";
            return false;
        };
        if (name == "--help" || name == "-h") {
            return ParseOutcome::help;
        } else if (name == "--at") {
            if (!take(1)) return ParseOutcome::usage_error;
            if (!parse_time(values[0], song_end, options.at_frame)) {
                error = "--at must be a time " + range + " (seconds, or m:ss.mmm), not '" + values[0] + "'";
                return ParseOutcome::usage_error;
            }
            options.at_given = true;
        } else if (name == "--loop") {
            if (!take(2)) return ParseOutcome::usage_error;
            for (int k = 0; k < 2; ++k) {
                if (!parse_time(values[k], song_end, k == 0 ? options.loop_start : options.loop_end)) {
                    error = "--loop needs two times " + range + ", not '" + values[k] + "'";
                    return ParseOutcome::usage_error;
                }
            }
            if (options.loop_start >= options.loop_end) {
                error = "--loop A B needs A before B, not " + values[0] + " and " + values[1];
                return ParseOutcome::usage_error;
            }
            options.loop_given = true;
        } else if (name == "--size") {
            if (!take(1)) return ParseOutcome::usage_error;
            if (!parse_size(values[0], options.width, options.height)) {
                error = "--size must be WIDTHxHEIGHT with each side from 1 to " + std::to_string(MAX_WINDOW_SIDE) +
                        ", not '" + values[0] + "'";
                return ParseOutcome::usage_error;
            }
        } else if (name == "--scale") {
            if (!take(1)) return ParseOutcome::usage_error;
            if (!parse_decimal(values[0], options.scale) || options.scale < MIN_SCALE || options.scale > 1) {
                error = "--scale must be a number from 0.1 to 1, not '" + values[0] + "'";
                return ParseOutcome::usage_error;
            }
        } else if (name == "--fps") {
            if (!take(1)) return ParseOutcome::usage_error;
            if (!parse_decimal(values[0], options.fps_cap) || options.fps_cap < 1 || options.fps_cap > MAX_FPS) {
                error = "--fps must be a number from 1 to 1000, not '" + values[0] + "'";
                return ParseOutcome::usage_error;
            }
        } else if (name == "--shader") {
            if (!take(1)) return ParseOutcome::usage_error;
            if (values[0].empty()) {
                error = "--shader needs a file name";
                return ParseOutcome::usage_error;
            }
            options.shader_file = values[0];
        } else if (name == "--paused" || name == "--fullscreen" || name == "--hud" || name == "--mute") {
            if (!flag()) return ParseOutcome::usage_error;
            (name == "--paused" ? options.paused : name == "--fullscreen" ? options.fullscreen
                                               : name == "--hud"      ? options.hud
                                                                      : options.mute) = true;
        } else {
            error = name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument '" + name + "'";
            return ParseOutcome::usage_error;
        }
    }
    return ParseOutcome::run;
}

}  // namespace player
