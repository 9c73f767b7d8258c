// intro-capture sheet: a contact sheet of the scene, whole frames evenly
// spaced over the song in a grid, each with its time written under it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#include "capture/output/png_output.h"
#include "pictures/canvas.h"
#include "pictures/font.h"
#include "render/headless_scene.h"
#include "capture/video/video_capture.h"

namespace capture {
namespace {

using pictures::Canvas;
using pictures::Colour;
using pictures::GLYPH_HEIGHT;

// Builds a grid of scene frames with their times on one canvas and writes it as a PNG. read_layout
// takes the options into a SheetLayout and has lay_out derive the grid from them, refusing a sheet
// that is too large before anything is opened. run_sheet then reuses one frame buffer: for each
// index it asks frame_time for the moment, draws, copies the pixels into the cell and writes the
// label beneath. The layout is fixed from then on, and both the canvas size and the cell positions
// come from it.
constexpr int DEFAULT_COUNT = 12;
constexpr int MAX_COUNT = 400;
constexpr int DEFAULT_WIDTH = 480;
constexpr int DEFAULT_HEIGHT = 270;
// Bounds a single frame's side, while MAX_SHEET_SIDE bounds the finished sheet: four columns of
// 4096 already make 16384 before the gaps, and are refused.
constexpr int MAX_SIDE = 4096;
constexpr int MAX_SHEET_SIDE = 16384;

constexpr Colour BACKGROUND = {20, 20, 20};
constexpr Colour TEXT_COLOUR = {235, 235, 235};

// The first four fields are choices with defaults; the rest mean nothing until lay_out has
// computed them, and go stale if a choice changes afterwards.
struct SheetLayout {
    int count = DEFAULT_COUNT;
    int frame_width = DEFAULT_WIDTH;
    int frame_height = DEFAULT_HEIGHT;
    int supersample = 1;
    int columns = 0;
    int rows = 0;
    int text_scale = 1;
    int cell_width = 0;  // a frame, or its time when that is wider
    int gap = 0;         // around every frame and its time
    int row_height = 0;  // a frame, the gap, its time, the gap
    int width = 0;
    int height = 0;
};

// m:ss.mmm
std::string time_label(std::int32_t milliseconds) {
    char text[32];
    // 83456 ms gives 1 minute, 83 % 60 = 23 seconds and 456 ms: "1:23.456". Minutes are not
    // wrapped into hours, and the time is expected not to be negative.
    std::snprintf(text, sizeof text, "%d:%02d.%03d", milliseconds / 60000, milliseconds / 1000 % 60,
                  milliseconds % 1000);
    return text;
}

// As square a grid as the count allows, the text sized to the frames, and
// every column wide enough for its times: frames narrower than their time
// stand in the middle of their column.
void lay_out(SheetLayout& layout) {
    // The smallest square that holds the count sets the columns: 12 frames stop at 4, as 3 x 3 is
    // too few. The rows are rounded up, (12 + 3) / 4 = 3, so the last row may be partly empty.
    layout.columns = 1;
    while (layout.columns * layout.columns < layout.count) ++layout.columns;
    layout.rows = (layout.count + layout.columns - 1) / layout.columns;
    // Rounds the height over 70 to the nearest whole scale: 270 gives 305 / 70 = 4, and very small
    // frames still get 1.
    layout.text_scale = std::max(1, (layout.frame_height + 35) / 70);
    // Measured on "0:00.000", which has as many characters as any time below ten minutes.
    layout.cell_width = std::max(layout.frame_width, pictures::text_width(time_label(0), layout.text_scale));
    layout.gap = 4 * layout.text_scale;
    layout.row_height = layout.frame_height + 2 * layout.gap + GLYPH_HEIGHT * layout.text_scale;
    // One gap leads and one follows every column, so the margins match: 16 + 4 x (480 + 16) = 2000
    // for the default frames, when the label is no wider than a frame.
    layout.width = layout.gap + layout.columns * (layout.cell_width + layout.gap);
    layout.height = layout.gap + layout.rows * layout.row_height;
}

// The frames sit at the middles of equal parts of the song, so that none
// shows its very first moment (the same colour everywhere) or its end.
std::int32_t frame_time(int index, int count) {
    // The middle of part index is (2 x index + 1) / (2 x count) of the song. For a song of 120 s
    // and 12 frames, the first is 120000000 / 24000 = 5000 ms and the last 115000 ms.
    const long long twice_microseconds = (2LL * index + 1) * SONG_MICROSECONDS;  // over 2 x count
    const long long denominator = 2000LL * count;
    // Adding half the denominator rounds to the nearest millisecond instead of down.
    return static_cast<std::int32_t>((twice_microseconds + denominator / 2) / denominator);
}

int read_layout(const Command& command, const Arguments& arguments, SheetLayout& layout, std::string& target) {
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.size() != 1)
        return usage_error(command, operands.empty() ? "missing the output file OUT.png" : "too many arguments");
    std::string error;
    if (!check_file_operand(operands[0], error)) return usage_error(command, error);
    target = operands[0];
    if (const std::string* count = arguments.option("--count")) {
        long long value = 0;
        if (!parse_whole_number(*count, 1, MAX_COUNT, value)) {
            return usage_error(command, "the count must be a whole number from 1 to " + std::to_string(MAX_COUNT) +
                                            ", not " + quote(*count));
        }
        layout.count = static_cast<int>(value);
    }
    if (const std::string* size = arguments.option("--size");
        size && !parse_size(*size, MAX_SIDE, layout.frame_width, layout.frame_height)) {
        return usage_error(command, "the size must be WIDTHxHEIGHT with each side from 1 to " +
                                        std::to_string(MAX_SIDE) + ", not " + quote(*size));
    }
    if (const int code = read_supersample(command, arguments, layout.supersample); code != 0) return code;
    // Must come after the options are read, since the grid follows from the count and frame size;
    // the limit below needs its result.
    lay_out(layout);
    if (layout.width > MAX_SHEET_SIDE || layout.height > MAX_SHEET_SIDE) {
        return usage_error(command, "the sheet would be " + std::to_string(layout.width) + "x" +
                                        std::to_string(layout.height) + ", more than " +
                                        std::to_string(MAX_SHEET_SIDE) + " on a side: ask for fewer or smaller frames");
    }
    return 0;
}

// Copies row by row because the sheet's rows are longer than the frame's. Nothing is clipped: the
// caller must give a position where the whole frame fits, as the cells from lay_out do.
void place_frame(Canvas& sheet, const std::vector<std::uint8_t>& frame, int width, int height, int x, int y) {
    const std::size_t row_bytes = std::size_t(width) * 4;
    for (int row = 0; row < height; ++row) {
        std::memcpy(&sheet.rgba[(std::size_t(y + row) * std::size_t(sheet.width) + std::size_t(x)) * 4],
                    &frame[std::size_t(row) * row_bytes], row_bytes);
    }
}

}  // namespace

int run_sheet(const Command& command, const Arguments& arguments) {
    SheetLayout layout;
    std::string target;
    if (const int code = read_layout(command, arguments, layout, target); code != 0) return code;

    OutputFile file;
    std::string error;
    // Opened before the drawing starts, so an unusable output name does not cost a whole sheet of
    // rendering.
    if (!output_open(file, target, error)) return run_time_error(command, error);
    render::HeadlessScene scene;
    const std::string* shader_file = arguments.option(SHADER_OPTION);
    if (!render::headless_scene_open(scene, layout.frame_width, layout.frame_height, layout.supersample, error,
                                     shader_file ? *shader_file : ""))
        return run_time_error(command, error);
    Canvas sheet = pictures::make_canvas(layout.width, layout.height, BACKGROUND);
    std::vector<std::uint8_t> frame(std::size_t(layout.frame_width) * std::size_t(layout.frame_height) * 4);
    for (int index = 0; index < layout.count; ++index) {
        const std::int32_t milliseconds = frame_time(index, layout.count);
        render::headless_scene_draw(scene, milliseconds, frame.data());
        // Cells fill from left to right, then downwards. In four columns, index 5 has column 5 % 4
        // = 1 and row 5 / 4 = 1.
        const int x = layout.gap + index % layout.columns * (layout.cell_width + layout.gap);
        const int y = layout.gap + index / layout.columns * layout.row_height;
        // Half the spare width goes on the left; it is 0 when the frame is what set the cell's
        // width.
        const int frame_x = x + (layout.cell_width - layout.frame_width) / 2;
        place_frame(sheet, frame, layout.frame_width, layout.frame_height, frame_x, y);
        const std::string label = time_label(milliseconds);
        // The label is centred on the cell, not on the frame's left edge, and starts one gap below
        // the picture.
        pictures::draw_text(sheet, x + (layout.cell_width - pictures::text_width(label, layout.text_scale)) / 2,
                            y + layout.frame_height + layout.gap, label, layout.text_scale, TEXT_COLOUR);
    }
    render::headless_scene_close(scene);

    if (!finish_png_output(file, sheet.rgba.data(), sheet.width, sheet.height, error))
        return run_time_error(command, error);
    // Worked out by the same function as the labels, so the report agrees with the times on the
    // sheet.
    const std::string first = time_label(frame_time(0, layout.count));
    const std::string last = time_label(frame_time(layout.count - 1, layout.count));
    const std::string times = layout.count == 1 ? "at " + first : "from " + first + " to " + last;
    std::fprintf(report_stream(file), "wrote %s: %s of %dx%d%s %s in %s, %dx%d, 8-bit RGBA\n",
                 output_label(file).c_str(), counted(layout.count, "frame").c_str(), layout.frame_width,
                 layout.frame_height, supersample_note(layout.supersample).c_str(), times.c_str(),
                 counted(layout.columns, "column").c_str(), layout.width, layout.height);
    return EXIT_OK;
}

}  // namespace capture
