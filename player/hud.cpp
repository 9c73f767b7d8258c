/*
 * Draws the player's panel of time, timeline, meters and scene name, and boxes of text lines, each
 * as a canvas of its own. hud_layout turns the window's size into positions that the drawing,
 * on_timeline and timeline_frame share, so a point on the timeline maps to the frame drawn there.
 * The layout counts from the window's top and draw_hud's canvas from the panel's top, so draw_hud
 * subtracts panel_top. Text is cut by counting the characters that fit its room before it is
 * drawn. Nothing is kept between calls: what is shown comes from the layout and facts passed in.
 */
#include "player/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "pictures/font.h"
#include "pictures/voice_colours.h"

namespace player {
namespace {

using pictures::Canvas;
using pictures::Colour;
using pictures::GLYPH_HEIGHT;
using pictures::GLYPH_WIDTH;

// draw_meters indexes the colours by voice, so a shorter table would be read past its end.
static_assert(std::size(pictures::VOICE_COLOURS) == synth::VOICE_COUNT, "a colour for every voice");

constexpr Colour TEXT = {225, 225, 232};
constexpr Colour DIM_TEXT = {150, 150, 165};
constexpr Colour WARNING_TEXT = {255, 140, 110};
constexpr Colour TRACK = {44, 44, 54};
constexpr Colour RENDERED = {86, 86, 104};
constexpr Colour LOOP = {70, 120, 220};
constexpr Colour LOOP_MARK = {130, 180, 255};
constexpr Colour PLAYHEAD = {245, 245, 245};
constexpr Colour TIME_MARK = {150, 150, 176};

// Peaks at this level or below leave a meter empty.
constexpr double METER_FLOOR_DB = -48.0;

int margin(int scale) {
    return 3 * scale;
}
int line_height(int scale) {
    return GLYPH_HEIGHT * scale;
}
int timeline_height(int scale) {
    return 6 * scale;
}

// How much of a meter a peak fills: decibels from the floor up to full scale.
double meter_fill(float peak) {
    // Written as a negation so that NaN also counts as silence; zero must not reach log10.
    if (!(peak > 0)) return 0;
    // A peak of 0.5 is about -6 dB, which fills (48 - 6) / 48, or 0.87 of the bar.
    return std::clamp((20.0 * std::log10(double(peak)) - METER_FLOOR_DB) / -METER_FLOOR_DB, 0.0, 1.0);
}

// An offset from the timeline's left edge, not a canvas position. Scaling by width - 1 puts the
// song's end on the last pixel: with a width of 101, half the song is at 50. An empty song stays
// at 0.
int timeline_x(const HudLayout& layout, std::uint32_t frame, std::uint32_t song_end) {
    const double fraction = song_end ? double(frame) / song_end : 0.0;
    return static_cast<int>(std::lround(fraction * (layout.timeline_width - 1)));
}

std::string state_text(const HudFacts& facts) {
    // Waiting is tested first, so it is what shows even when playing is set too.
    if (facts.waiting) return "waiting for the song to render";
    if (facts.playing) return "playing";
    return facts.position >= facts.song_end ? "at the end" : "paused";
}

// Away from 1x the song is not heard, and the HUD says so.
std::string speed_note(const HudFacts& facts) {
    return speed_text(facts.speed) + (facts.speed == audio::NORMAL_SPEED ? "" : " silent");
}

std::string loop_text(const HudFacts& facts) {
    if (audio::loop_active(facts.loop, facts.song_end))
        return "loop " + time_text(facts.loop.start) + "-" + time_text(facts.loop.end);
    // Reached only when no loop is active; an end mark without a start gives no text.
    if (facts.loop_start_mark.set) return "loop from " + time_text(facts.loop_start_mark.frame) + ", no end";
    return "";
}

// How many characters fit in `width` pixels.
std::size_t characters_fitting(int width, int scale) {
    // The last character needs no gap after it, hence the added scale: 100 pixels at scale 2 give
    // 102 / 12 = 8 characters. Negative room counts as none, so callers may subtract freely.
    return std::size_t(std::max(0, (width + scale) / ((GLYPH_WIDTH + 1) * scale)));
}

// As much of `text` as fits in `width` pixels.
std::string fitted(const std::string& text, int width, int scale) {
    const std::size_t fits = characters_fitting(width, scale);
    return text.size() <= fits ? text : text.substr(0, fits);
}

constexpr const char* ELLIPSIS = "...";

// `text` if it fits, else its words that fit followed by an ellipsis; a
// first word too long for the room is cut within itself.
std::string fitted_at_word(const std::string& text, std::size_t fits) {
    if (text.size() <= fits) return text;
    const std::size_t room = fits > 3 ? fits - 3 : 0;
    // With room for three characters or fewer, only as many dots as fit are left.
    if (room == 0) return std::string(ELLIPSIS).substr(0, fits);
    // The search includes position room itself, so a word ending exactly there is kept: "paused at
    // row" with 9 to fit has room 6, finds the space at 6 and becomes "paused...".
    std::size_t cut = text.find_last_of(' ', room);
    if (cut == std::string::npos || cut == 0) cut = room;
    while (cut > 0 && text[cut - 1] == ' ') --cut;
    return text.substr(0, cut) + ELLIPSIS;
}

void draw_timeline(Canvas& canvas, const HudLayout& layout, const HudFacts& facts, int top) {
    const int s = layout.scale;
    const int left = layout.timeline_left;
    const int width = layout.timeline_width;
    const int height = layout.timeline_height;
    const auto x_of = [&](std::uint32_t frame) { return left + timeline_x(layout, frame, facts.song_end); };
    pictures::fill_rect(canvas, left, top, width, height, TRACK);
    pictures::fill_rect(canvas, left, top, x_of(std::min(facts.rendered, facts.song_end)) - left, height, RENDERED);
    // Marks rise from the foot: a third of the way, whole minutes two.
    const std::uint32_t step = timeline_mark_step(layout, facts.song_end);
    // Starting at one step leaves the song's beginning unmarked. A step of 0 means no marks, and
    // would otherwise never advance.
    for (std::uint32_t frame = step; step != 0 && frame < facts.song_end; frame += step) {
        const int rise = frame % (60 * synth::SAMPLE_RATE) == 0 ? height * 2 / 3 : height / 3;
        pictures::fill_rect(canvas, x_of(frame), top + height - rise, std::max(1, s / 2), rise, TIME_MARK);
    }
    // The end's own pixel is included by the + 1, and at 0.6 the track, rendered part and time
    // marks still show through.
    if (audio::loop_active(facts.loop, facts.song_end))
        pictures::fill_rect(canvas, x_of(facts.loop.start), top, x_of(facts.loop.end) - x_of(facts.loop.start) + 1,
                            height, LOOP, 0.6);
    // The marks are drawn whether or not they make an active loop, and stand out by one scale step
    // above and below the track.
    for (const Mark& mark : {facts.loop_start_mark, facts.loop_end_mark})
        if (mark.set) pictures::fill_rect(canvas, x_of(mark.frame), top - s, s, height + 2 * s, LOOP_MARK);
    // Drawn last, so that no loop or mark hides the position.
    pictures::fill_rect(canvas, x_of(facts.position) - s / 2, top - s, std::max(2, s), height + 2 * s, PLAYHEAD);
}

void draw_meters(Canvas& canvas, const HudLayout& layout, const HudFacts& facts, int top, int width) {
    const int s = layout.scale;
    const int each = width / synth::VOICE_COUNT;
    // Any digit would do for measuring, as glyphs share one width; the room holds one-digit voice
    // numbers.
    const int label_width = pictures::text_width("7", s) + 2 * s;
    const int bar_width = std::max(1, each - label_width - 2 * s);
    for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
        const int x = margin(s) + voice * each;
        const Colour colour = pictures::VOICE_COLOURS[voice];
        pictures::draw_text(canvas, x, top, std::to_string(voice + 1), s, colour);
        pictures::fill_rect(canvas, x + label_width, top + s, bar_width, line_height(s) - 2 * s, TRACK);
        // A silent voice gives a width of 0, for which fill_rect draws nothing.
        const int filled = static_cast<int>(std::lround(meter_fill(facts.levels[voice]) * bar_width));
        pictures::fill_rect(canvas, x + label_width, top + s, filled, line_height(s) - 2 * s, colour);
    }
}

}  // namespace

HudLayout hud_layout(int window_width, int window_height) {
    HudLayout layout = {};
    // The tighter dimension decides: 1920x1080 gives 3, 1920x720 gives 2, and a window under 1280
    // wide or 720 high stays at 1.
    layout.scale = std::max(1, std::min(window_width / 640, window_height / 360));
    const int s = layout.scale;
    const int m = margin(s);
    layout.panel_width = std::max(1, window_width);
    // The time, the timeline, the meters, each with room around it.
    layout.panel_height = m + line_height(s) + 2 * m + timeline_height(s) + 2 * m + line_height(s) + m;
    // The panel is 38 pixels high for each scale step, so 1080 rows at scale 3 put its top at 966.
    // In a window lower than the panel this is negative.
    layout.panel_top = window_height - layout.panel_height;
    layout.timeline_left = m;
    layout.timeline_width = std::max(1, window_width - 2 * m);
    layout.timeline_top = layout.panel_top + m + line_height(s) + 2 * m;
    layout.timeline_height = timeline_height(s);
    return layout;
}

bool on_timeline(const HudLayout& layout, int x, int y) {
    // A margin around the thin bar counts as the bar; timeline_frame clamps what falls beyond its
    // ends.
    const int slack = margin(layout.scale);
    return x >= layout.timeline_left - slack && x < layout.timeline_left + layout.timeline_width + slack &&
           y >= layout.timeline_top - slack && y < layout.timeline_top + layout.timeline_height + slack;
}

std::uint32_t timeline_frame(const HudLayout& layout, int x, std::uint32_t song_end) {
    if (layout.timeline_width <= 1) return 0;
    // The inverse of timeline_x, to the nearest pixel: positions left of the bar give frame 0 and
    // those right of it song_end. The early return keeps the divisor above zero.
    const double fraction = std::clamp(double(x - layout.timeline_left) / (layout.timeline_width - 1), 0.0, 1.0);
    return static_cast<std::uint32_t>(std::lround(fraction * song_end));
}

std::string hud_figures(const HudFacts& facts) {
    char figures[160];
    const int mm = frame_milliseconds(facts.position);
    const auto frame = static_cast<unsigned long long>(facts.frame_number);
    // Frames a second are known once frames have followed one another.
    char fps[32] = "-";
    if (facts.frames_per_second > 0) std::snprintf(fps, sizeof fps, "%.1f", facts.frames_per_second);
    // Reads like "mm 12  frame 340  59.9 fps  4.2 ms  scale auto 0.75"; a longer text is cut at
    // the buffer's size.
    std::snprintf(figures, sizeof figures, "mm %d  frame %llu  %s fps  %.1f ms  scale %s%.2f", mm, frame, fps,
                  facts.draw_ms, facts.scale_automatic ? "auto " : "", facts.scale);
    return figures;
}

std::uint32_t timeline_mark_step(const HudLayout& layout, std::uint32_t song_end) {
    constexpr std::uint32_t STEP_SECONDS[] = {1, 2, 5, 10, 15, 30, 60, 120, 300};
    if (song_end == 0 || layout.timeline_width <= 1) return 0;
    // A 180 second song on 901 pixels has 5 pixels a second, so marks 10 seconds apart stand 50
    // pixels apart. The steps rise, so the first one wide enough gives the densest marks allowed.
    const double pixels_per_second = double(layout.timeline_width - 1) * synth::SAMPLE_RATE / song_end;
    for (const std::uint32_t seconds : STEP_SECONDS)
        if (seconds * pixels_per_second >= MIN_MARK_SPACING * layout.scale) return seconds * synth::SAMPLE_RATE;
    return 0;  // too narrow for any
}

SongPlace song_place(std::uint32_t frame) {
    // Held to the last frame, so that a position at the song's end names its last row and not a
    // pattern past it. Each tick is one row.
    const std::uint32_t tick = std::min(frame, synth::SONG_FRAMES - 1) / synth::TICK_LENGTH;
    return {tick / synth::ROWS_PER_PATTERN, tick % synth::ROWS_PER_PATTERN};
}

Canvas draw_hud(const HudLayout& layout, const HudFacts& facts) {
    Canvas canvas = pictures::make_canvas(layout.panel_width, layout.panel_height, OVERLAY_BACKGROUND);
    const int s = layout.scale;
    const int m = margin(s);
    const int usable = layout.panel_width - 2 * m;

    const std::string speed = hud_figures(facts);
    const int speed_width = pictures::text_width(speed, s);
    // The figures are set against the right margin uncut; the status gets what they leave.
    pictures::draw_text(canvas, layout.panel_width - m - speed_width, m, speed, s, DIM_TEXT);

    const SongPlace place = song_place(facts.position);
    std::string status = time_text(facts.position) + " of " + time_text(facts.song_end) + "  " + state_text(facts) +
                         "  " + speed_note(facts) + "  pattern " + std::to_string(place.pattern) + " row " +
                         std::to_string(place.row);
    // The loop comes last, so it is the first to go when the status is cut.
    if (const std::string loop = loop_text(facts); !loop.empty()) status += "  " + loop;
    // Four margins are kept free between status and figures. If nothing is left, the status
    // becomes an empty string.
    pictures::draw_text(canvas, m, m, fitted_at_word(status, characters_fitting(usable - speed_width - 4 * m, s)), s,
                        TEXT);

    draw_timeline(canvas, layout, facts, layout.timeline_top - layout.panel_top);

    const int meters_top = layout.timeline_top - layout.panel_top + layout.timeline_height + 2 * m;
    const int meters_width = usable * 3 / 5;
    draw_meters(canvas, layout, facts, meters_top, meters_width);
    const std::string shown = scene_label(facts.shader, facts.shader_failed, usable - meters_width - 2 * m, s);
    pictures::draw_text(canvas, layout.panel_width - m - pictures::text_width(shown, s), meters_top, shown, s,
                        facts.shader_failed ? WARNING_TEXT : DIM_TEXT);
    return canvas;
}

// Tries the fullest wording first: the whole label, with the longer note and then the shorter one
// after a failure, then a cut name, then a single word.
std::string scene_label(const std::string& shader, bool failed, int width, int scale) {
    const std::size_t fits = characters_fitting(width, scale);
    const std::string label = "scene: " + shader;
    const std::string notes[] = {" (error: showing the last good one)", " (error)"};
    if (!failed && label.size() <= fits) return label;
    for (const std::string& note : notes) {
        if (failed && label.size() + note.size() <= fits) return label + note;
    }
    // The name gives way before the word of the error.
    const std::string note = failed ? notes[1] : "";
    // Counts the ellipsis too, so at the tightest one letter of the name remains.
    constexpr std::size_t SHORTEST_NAME = 4;
    // After a failure with 24 to fit, "scene: tunnel-of-light" is cut to 24 - 8 - 3 = 13
    // characters and becomes "scene: tunnel... (error)".
    if (fits >= std::strlen("scene: ") + SHORTEST_NAME + note.size())
        return label.substr(0, fits - note.size() - std::strlen(ELLIPSIS)) + ELLIPSIS + note;
    return fitted_at_word(failed ? "error" : "scene", fits);
}

std::vector<std::string> key_help_lines() {
    std::size_t column = 0;
    for (const KeyHelp& help : KEY_HELP) column = std::max(column, std::strlen(help.keys));
    std::vector<std::string> lines;
    for (const KeyHelp& help : KEY_HELP) {
        std::string line = help.keys;
        // Pads to two past the longest keys, so the actions line up and no keys are cut.
        line.resize(column + 2, ' ');
        lines.push_back(line + help.action);
    }
    return lines;
}

Canvas draw_text_box(const std::vector<std::string>& lines, int max_width, int max_lines, int scale, Colour text) {
    const int m = margin(scale);
    const int pitch = line_height(scale) + 2 * scale;
    std::vector<std::string> shown;
    const int count = static_cast<int>(lines.size());
    // One place goes to the count of what is left out: 12 lines with a maximum of 10 show 9 and
    // "(3 more lines)".
    const int kept = count > max_lines ? std::max(0, max_lines - 1) : count;
    for (int i = 0; i < kept; ++i) shown.push_back(fitted(lines[std::size_t(i)], max_width - 2 * m, scale));
    if (kept < count) {
        char more[48];
        std::snprintf(more, sizeof more, "(%d more lines)", count - kept);
        shown.push_back(fitted(more, max_width - 2 * m, scale));
    }
    int width = 0;
    for (const std::string& line : shown) width = std::max(width, pictures::text_width(line, scale));
    // The last line needs no gap below it, so one is taken off: two lines at scale 1 need 6 + 18 -
    // 2 = 22 rows.
    Canvas canvas = pictures::make_canvas(std::max(1, width + 2 * m), std::max(1, 2 * m + int(shown.size()) * pitch - 2 * scale),
                                          OVERLAY_BACKGROUND);
    for (std::size_t i = 0; i < shown.size(); ++i) pictures::draw_text(canvas, m, m + int(i) * pitch, shown[i], scale, text);
    return canvas;
}

}  // namespace player
