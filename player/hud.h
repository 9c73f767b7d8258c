// The HUD drawn on the CPU in the pictures' font: the time, the timeline
// with the rendered part, the loop and the playhead, the song's pattern and
// row, a level meter per voice, frames a second and draw time. Also the
// boxes of text drawn over the scene (a compile log, the wait for the render
// thread). Pictures only; the player puts them on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/transport_playback.h"
#include "pictures/canvas.h"
#include "player/platform.h"
#include "player/transport.h"
#include "synth/synth.h"

namespace player {

// Where the HUD's parts lie in a window, in pixels from its top left.
struct HudLayout {
    int scale;  // of the font and everything else
    int panel_top, panel_width, panel_height;
    int timeline_left, timeline_top, timeline_width, timeline_height;  // within the window
};

HudLayout hud_layout(int window_width, int window_height);

// Whether the window pixel (x, y) lies on the timeline, or close enough
// above or below it to mean it.
bool on_timeline(const HudLayout& layout, int x, int y);

// The frame of the song at window x on the timeline, clamped to the song.
std::uint32_t timeline_frame(const HudLayout& layout, int x, std::uint32_t song_end);

// The time between marks on the timeline, in frames: the shortest of 1, 2,
// 5, 10, 15, 30 s, 1, 2 or 5 min that keeps marks MIN_MARK_SPACING font
// pixels apart (whole minutes are marked taller).
inline constexpr int MIN_MARK_SPACING = 24;
std::uint32_t timeline_mark_step(const HudLayout& layout, std::uint32_t song_end);

// What the HUD shows.
struct HudFacts {
    std::uint32_t position;
    std::uint32_t song_end;
    std::uint32_t rendered;  // frames the render thread has finished
    bool playing;
    bool waiting;  // playing, held until the render thread reaches the position
    Mark loop_start_mark, loop_end_mark;
    audio::Loop loop;
    float levels[synth::VOICE_COUNT];
    double frames_per_second;
    double draw_ms;
    std::uint64_t frame_number;  // of the frame drawn, counted from 1 since the start
    std::string shader;  // the scene's source: "built-in" or the file's name
    bool shader_failed;  // the file's latest text did not build
    std::uint32_t speed;  // in quarters of the song's rate
    double scale;         // the scene's picture, of the window's size
    bool scale_automatic;
};

// The panel, panel_width by panel_height, on its background colour.
pictures::Canvas draw_hud(const HudLayout& layout, const HudFacts& facts);

// The HUD's figures: the milliseconds the scene is drawn at ("mm", as
// `intro-capture frame` takes them), the frame's number, frames a second,
// draw time and the scale the scene is drawn at.
std::string hud_figures(const HudFacts& facts);

// The song's pattern (its place in the pattern lists) and row at a frame.
struct SongPlace {
    std::uint32_t pattern;
    std::uint32_t row;
};
SongPlace song_place(std::uint32_t frame);

// The HUD's line naming the scene's source, fitted to `width` pixels: a
// failed build says so in shorter words, then with the name shortened; a
// cut is marked with "...", never made in the middle of a word.
std::string scene_label(const std::string& shader, bool failed, int width, int scale);

// Lines of text in a box no wider than `max_width`, lines cut to fit; at
// most `max_lines` of them, the last saying how many more there were.
pictures::Canvas draw_text_box(const std::vector<std::string>& lines, int max_width, int max_lines, int scale,
                               pictures::Colour text);

// What each key does, in the list '?' or F1 shows over the scene.
struct KeyHelp {
    Key key, paired;  // paired: the other of a pair, or none
    const char* keys;
    const char* action;
};
inline constexpr KeyHelp KEY_HELP[] = {
    {Key::space, Key::none, "Space", "play / pause"},
    {Key::left, Key::right, "Left Right", "-/+ 1 s (Shift: 10 s)"},
    {Key::frame_back, Key::frame_forward, ", .", "one frame back / on (1/60 s)"},
    {Key::home, Key::none, "Home", "the start"},
    {Key::loop_start, Key::loop_end, "[ ]", "the loop's start / end here"},
    {Key::clear_loop, Key::none, "Backspace", "no loop"},
    {Key::slower, Key::faster, "- +", "slower / faster (heard at 1x)"},
    {Key::hud, Key::none, "H", "the HUD (its timeline seeks)"},
    {Key::reload, Key::none, "R", "reload the shader"},
    {Key::fullscreen, Key::none, "F", "fullscreen"},
    {Key::screenshot, Key::none, "P", "the frame as a PNG here"},
    {Key::keys, Key::none, "? F1", "this list"},
    {Key::quit, Key::none, "Escape", "quit"},
};

// KEY_HELP as lines, the keys in a column of their own.
std::vector<std::string> key_help_lines();

// The overlays' background: translucent, so that the scene shows through
// it where nothing is drawn on it.
inline constexpr pictures::Colour OVERLAY_BACKGROUND = {12, 12, 16, 200};

}  // namespace player
