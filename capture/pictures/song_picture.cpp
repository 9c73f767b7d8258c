/*
 * Renders the built-in song once into a survey, then paints that survey as a picture. survey_song
 * keeps the mono sound for the spectrogram and the notes of each voice for the lanes;
 * draw_song_picture works out the layout and paints the spectrogram, the lanes and the time axis
 * from it. One survey column becomes one pixel column, so the survey must be made with
 * picture_columns(width) of the same width that is drawn. Frames are turned into columns by
 * proportion of SONG_FRAMES, which keeps both halves of the picture on one time scale.
 */
#include "capture/pictures/song_picture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "capture/pictures/fft.h"
#include "pictures/font.h"
#include "pictures/voice_colours.h"
#include "synth/song.h"
#include "synth/synth.h"

namespace capture {
namespace {

using pictures::Canvas;
using pictures::Colour;
using pictures::draw_text;
using pictures::fill_rect;
using pictures::GLYPH_HEIGHT;
using pictures::make_canvas;
using pictures::put_pixel;
using pictures::text_width;
using pictures::VOICE_COLOURS;
using synth::SONG_FRAMES;
using synth::VOICE_COUNT;

static_assert(std::size(VOICE_COLOURS) == VOICE_COUNT, "a colour for every voice");

// Layout, in pixels. Labels are drawn at twice the font's size.
constexpr int TEXT_SCALE = 2;
constexpr int TEXT_HEIGHT = GLYPH_HEIGHT * TEXT_SCALE;
constexpr int LEFT = 104;  // room for "10 kHz" and "voice 7"
constexpr int RIGHT = 16;
constexpr int TOP = 16;
constexpr int LANE_HEIGHT = 26;
constexpr int LANE_GAP = 4;
constexpr int LANES_TOP_GAP = 14;
constexpr int LANES_HEIGHT = VOICE_COUNT * (LANE_HEIGHT + LANE_GAP);
constexpr int TIME_AXIS_HEIGHT = 10 + TEXT_HEIGHT + 10;
static_assert(MIN_PICTURE_HEIGHT - TOP - LANES_TOP_GAP - LANES_HEIGHT - TIME_AXIS_HEIGHT >= 64,
              "the smallest picture keeps room for the spectrogram");

// The spectrogram: a Hann window of 93 ms around each column's middle,
// frequencies on a logarithmic scale, levels in decibels below full scale.
constexpr std::size_t WINDOW = 4096;
constexpr double LOWEST_FREQUENCY = 40.0;
constexpr double HIGHEST_FREQUENCY = 20000.0;
constexpr double FLOOR_DB = -100.0;

constexpr Colour BACKGROUND = {14, 14, 20};
constexpr Colour LANE_BACKGROUND = {26, 26, 34};
constexpr Colour LABEL = {175, 175, 188};
constexpr Colour GRID = {255, 255, 255};

// Dark for quiet, through violet and orange, to pale yellow for loud.
Colour level_colour(double level) {
    struct Stop {
        double at;
        Colour colour;
    };
    constexpr Stop stops[] = {{0.0, {8, 8, 16}},        {0.3, {45, 22, 95}},   {0.55, {145, 35, 115}},
                              {0.75, {235, 95, 45}},   {0.9, {252, 195, 70}}, {1.0, {255, 255, 225}}};
    level = std::clamp(level, 0.0, 1.0);
    std::size_t i = 1;
    while (i + 1 < std::size(stops) && level > stops[i].at) ++i;
    // The level lies between these two stops. For 0.65 they are 0.55 and 0.75, so t is 0.5 and the
    // colour is {190, 65, 80}. The search ends at the last stop at the latest, so b always exists.
    const Stop& a = stops[i - 1];
    const Stop& b = stops[i];
    const double t = (level - a.at) / (b.at - a.at);
    const auto mix = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
    return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b)};
}

struct Plot {
    int left, width;             // the time axis
    int spectrum_top, spectrum_height;
    int lanes_top;
};

Plot plot_for(int width, int height) {
    const int spectrum_height = height - TOP - LANES_TOP_GAP - LANES_HEIGHT - TIME_AXIS_HEIGHT;
    return {LEFT, width - LEFT - RIGHT, TOP, spectrum_height, TOP + spectrum_height + LANES_TOP_GAP};
}

// The product needs 64 bits. A column equal to `columns` gives SONG_FRAMES, which draw_spectrogram
// relies on for the end of the last column.
std::uint32_t first_frame_of(int column, int columns) {
    return static_cast<std::uint32_t>(std::uint64_t{SONG_FRAMES} * std::uint64_t(column) / std::uint64_t(columns));
}

// Row y of the spectrogram (0 at the top) covers the frequencies from
// frequency_at(y + 1) to frequency_at(y).
double frequency_at(double y, int height) {
    // Equal steps in y are equal ratios: the top edge is 20000 Hz, the bottom edge 40 Hz, and the
    // middle their geometric mean, about 894 Hz. y_of_frequency is the inverse and must change
    // along with this.
    return LOWEST_FREQUENCY * std::pow(HIGHEST_FREQUENCY / LOWEST_FREQUENCY, 1.0 - y / height);
}

double y_of_frequency(double frequency, int height) {
    return height * (1.0 - std::log(frequency / LOWEST_FREQUENCY) / std::log(HIGHEST_FREQUENCY / LOWEST_FREQUENCY));
}

void draw_spectrogram(Canvas& canvas, const SongSurvey& survey, const Plot& plot) {
    std::vector<double> window(WINDOW);
    double window_sum = 0.0;
    for (std::size_t i = 0; i < WINDOW; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(WINDOW));
        window_sum += window[i];
    }
    const double bin_width = double(synth::SAMPLE_RATE) / double(WINDOW);
    // The bins that each row takes its level from (the loudest of them).
    std::vector<std::size_t> first_bin(std::size_t(plot.spectrum_height)), last_bin(std::size_t(plot.spectrum_height));
    // Near the bottom a row is narrower than a bin, so neighbouring rows share one; near the top a
    // row spans many bins, and taking the loudest keeps a thin tone from being lost between rows.
    for (int y = 0; y < plot.spectrum_height; ++y) {
        last_bin[y] = static_cast<std::size_t>(std::lround(frequency_at(y, plot.spectrum_height) / bin_width));
        first_bin[y] = std::min(last_bin[y], static_cast<std::size_t>(
                                                 std::lround(frequency_at(y + 1, plot.spectrum_height) / bin_width)));
    }
    std::vector<std::complex<double>> spectrum(WINDOW);
    std::vector<double> decibels(WINDOW / 2 + 1);
    for (int column = 0; column < survey.columns; ++column) {
        // Signed 64-bit, because the window reaches WINDOW / 2 frames to the left of the middle
        // and so starts before frame 0 in the first columns. Frames outside the song count as
        // silence.
        const std::int64_t middle = (std::int64_t{first_frame_of(column, survey.columns)} +
                                     std::int64_t{first_frame_of(column + 1, survey.columns)}) / 2;
        for (std::size_t i = 0; i < WINDOW; ++i) {
            const std::int64_t frame = middle - std::int64_t(WINDOW / 2) + std::int64_t(i);
            const double sample = frame >= 0 && frame < std::int64_t{SONG_FRAMES} ? survey.mono[std::size_t(frame)] : 0.0;
            spectrum[i] = sample * window[i];
        }
        fft(spectrum);
        // A sine of amplitude 1 peaks at window_sum / 2 in its bin, so the factor 2 / window_sum
        // puts full scale at 0 dB. The 1e-12 keeps the logarithm finite on silence, at -240 dB,
        // far below the floor. The input is real, so the bins above WINDOW / 2 only mirror these.
        for (std::size_t k = 0; k < decibels.size(); ++k)
            decibels[k] = 20.0 * std::log10(std::abs(spectrum[k]) * 2.0 / window_sum + 1e-12);
        for (int y = 0; y < plot.spectrum_height; ++y) {
            // Starting at the floor makes anything quieter count as -100 dB, level 0. A loudest
            // bin of -40 dB gives 1 - 0.4 = 0.6.
            double loudest = FLOOR_DB;
            for (std::size_t k = first_bin[y]; k <= last_bin[y] && k < decibels.size(); ++k)
                loudest = std::max(loudest, decibels[k]);
            put_pixel(canvas, plot.left + column, plot.spectrum_top + y, level_colour(1.0 - loudest / FLOOR_DB));
        }
    }
    // Frequencies, with a faint line across.
    constexpr struct {
        double frequency;
        const char* label;
    } marks[] = {{100.0, "100 Hz"}, {1000.0, "1 kHz"}, {10000.0, "10 kHz"}};
    for (const auto& mark : marks) {
        const int y = plot.spectrum_top + static_cast<int>(std::lround(y_of_frequency(mark.frequency, plot.spectrum_height)));
        fill_rect(canvas, plot.left, y, plot.width, 1, GRID, 0.15);
        draw_text(canvas, plot.left - 10 - text_width(mark.label, TEXT_SCALE), y - TEXT_HEIGHT / 2, mark.label,
                  TEXT_SCALE, LABEL);
    }
}

void draw_lanes(Canvas& canvas, const SongSurvey& survey, const Plot& plot) {
    for (int voice = 0; voice < VOICE_COUNT; ++voice) {
        const Colour colour = VOICE_COLOURS[voice];
        const int top = plot.lanes_top + voice * (LANE_HEIGHT + LANE_GAP);
        fill_rect(canvas, plot.left, top, plot.width, LANE_HEIGHT, LANE_BACKGROUND);
        const std::string label = "voice " + std::to_string(voice + 1);
        draw_text(canvas, plot.left - 10 - text_width(label, TEXT_SCALE), top + (LANE_HEIGHT - TEXT_HEIGHT) / 2, label,
                  TEXT_SCALE, colour);

        // Notes from high (top) to low within the voice's own range.
        int lowest = 128, highest = -1;
        // The range has to be known before any note can be placed, hence two passes. A voice that
        // never sounds leaves lowest above highest, and the second pass then skips every column.
        for (int column = 0; column < survey.columns; ++column)
            for (int note = 0; note < 128; ++note)
                if (survey.notes_of(column, voice)[std::size_t(note)]) {
                    lowest = std::min(lowest, note);
                    highest = std::max(highest, note);
                }
        for (int column = 0; column < survey.columns; ++column) {
            const NoteSet& notes = survey.notes_of(column, voice);
            if (notes.none()) continue;
            const int x = plot.left + column;
            fill_rect(canvas, x, top, 1, LANE_HEIGHT, colour, 0.3);
            for (int note = lowest; note <= highest; ++note) {
                if (!notes[std::size_t(note)]) continue;
                const int span = LANE_HEIGHT - 6;
                // With notes from 48 to 60, note 54 lands at top + 2 + 6 × 20 / 12 = top + 12. A
                // voice with a single note would divide by zero, so its line goes in the middle of
                // the lane.
                const int y = highest == lowest ? top + LANE_HEIGHT / 2 - 1
                                                : top + 2 + (highest - note) * span / (highest - lowest);
                fill_rect(canvas, x, y, 1, 2, colour);
            }
        }
    }
}

std::string minutes_and_seconds(int seconds) {
    const std::string ss = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (ss.size() == 1 ? "0" + ss : ss);
}

void draw_time_axis(Canvas& canvas, const Plot& plot) {
    const double song_seconds = double(SONG_FRAMES) / synth::SAMPLE_RATE;
    // LANES_HEIGHT counts a gap below the last lane too; the axis starts right under the lane
    // itself.
    const int bottom = plot.lanes_top + LANES_HEIGHT - LANE_GAP;
    // Labels every 30 s, or further apart where they would run together.
    int label_every = 30;
    while (label_every / song_seconds * plot.width < text_width("0:00", TEXT_SCALE) + 16) label_every *= 2;
    // label_every starts at 30 and only doubles, so it stays a multiple of this step of 10 and
    // each label falls on a tick.
    for (int seconds = 0; seconds <= static_cast<int>(song_seconds); seconds += 10) {
        const int x = plot.left + static_cast<int>(std::lround(seconds / song_seconds * plot.width));
        const bool labelled = seconds % label_every == 0;
        fill_rect(canvas, x, plot.spectrum_top, 1, bottom - plot.spectrum_top, GRID, labelled ? 0.22 : 0.1);
        fill_rect(canvas, x, bottom, 1, 6, LABEL);
        if (labelled) {
            const std::string label = minutes_and_seconds(seconds);
            draw_text(canvas, x - text_width(label, TEXT_SCALE) / 2, bottom + 10, label, TEXT_SCALE, LABEL);
        }
    }
}

}  // namespace

SongSurvey survey_song(int columns) {
    SongSurvey survey;
    survey.columns = columns;
    survey.mono.resize(SONG_FRAMES);
    survey.notes.resize(std::size_t(columns) * VOICE_COUNT);
    auto machine = std::make_unique<synth::Synth>();
    synth::synth_load(*machine, synth::builtin_song);
    float block[2 * synth::RENDER_BLOCK];
    std::uint32_t done = 0;
    // A block at a time: the records' notes after each are what the
    // sequencer and the voice-off check made of that moment.
    while (const std::uint32_t rendered = synth::synth_render_next(*machine, block, synth::RENDER_BLOCK)) {
        // The samples are interleaved, left then right. mono holds SONG_FRAMES entries, so the
        // synth must not render more frames than that.
        for (std::uint32_t i = 0; i < rendered; ++i) survey.mono[done + i] = 0.5f * (block[2 * i] + block[2 * i + 1]);
        done += rendered;
        // A block belongs to the column of its last frame, done - 1; using done would give
        // `columns`, one too many, at the song's end.
        const int column = static_cast<int>(std::uint64_t{done - 1} * std::uint64_t(columns) / SONG_FRAMES);
        // Blocks ending in the same column add their notes to one set. Note 0 and negative values
        // are not recorded, and 128 or more would not fit the NoteSet.
        for (int voice = 0; voice < VOICE_COUNT; ++voice)
            if (const std::int32_t note = machine->voices[voice].note; note > 0 && note < 128)
                survey.notes[std::size_t(column) * VOICE_COUNT + std::size_t(voice)].set(std::size_t(note));
    }
    return survey;
}

// Must equal the width that plot_for gives the time axis: 1600 pixels leave 1480 columns.
int picture_columns(int width) {
    return width - LEFT - RIGHT;
}

Canvas draw_song_picture(const SongSurvey& survey, int width, int height) {
    Canvas canvas = make_canvas(width, height, BACKGROUND);
    const Plot plot = plot_for(width, height);
    // The time axis comes last because its translucent lines are blended over both the spectrogram
    // and the lanes.
    draw_spectrogram(canvas, survey, plot);
    draw_lanes(canvas, survey, plot);
    draw_time_axis(canvas, plot);
    return canvas;
}

}  // namespace capture
