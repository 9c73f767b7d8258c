// The canvas: colours laid over what is there by their alpha, clipped to the
// canvas; and the font's glyphs where their widths say.
#include "pictures/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "pictures/font.h"

namespace pictures {
namespace {

// Pixels lie row by row, four bytes each, and (x, y) must be inside the canvas since nothing here
// checks it. The bytes are returned as ints, so a whole pixel compares in one step.
std::array<int, 4> at(const Canvas& canvas, int x, int y) {
    const std::uint8_t* p = &canvas.rgba[(std::size_t(y) * std::size_t(canvas.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(Canvas, LaysAColourOverWhatIsThereByItsAlpha) {
    struct Case {
        const char* name;
        Colour under, over;
        double opacity;
        std::array<int, 4> shown;
    };
    // Translucent over translucent: the alpha is 128 + 128 * 127 / 255, about 192, and the colour
    // is 255 * 128 / 191.75, about 170, because the black beneath still has weight. Where the
    // resulting alpha is 0 there is nothing to divide by, and the old colour stays.
    const Case cases[] = {
        {"opaque covers", {10, 20, 30, 0}, {200, 100, 50}, 1.0, {200, 100, 50, 255}},
        {"half over opaque mixes, still opaque", {0, 0, 0}, {200, 100, 50}, 0.5, {100, 50, 25, 255}},
        {"translucent over nothing keeps its alpha", {9, 9, 9, 0}, {200, 100, 50, 128}, 1.0, {200, 100, 50, 128}},
        {"translucent over translucent", {0, 0, 0, 128}, {255, 255, 255, 128}, 1.0, {170, 170, 170, 192}},
        {"opacity 0 changes nothing", {1, 2, 3, 40}, {200, 100, 50}, 0.0, {1, 2, 3, 40}},
        {"nothing over nothing stays nothing", {1, 2, 3, 0}, {200, 100, 50, 0}, 1.0, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        Canvas canvas = make_canvas(1, 1, c.under);
        fill_rect(canvas, 0, 0, 1, 1, c.over, c.opacity);
        EXPECT_EQ(at(canvas, 0, 0), c.shown) << c.name;
    }
}

TEST(Canvas, DrawsOnlyWithinItself) {
    Canvas canvas = make_canvas(4, 3, {0, 0, 0, 0});
    // The rectangle spans x -5 to 1 and y 1 to 10, so only columns 0 and 1 of rows 1 and 2 fall on
    // the canvas.
    fill_rect(canvas, -5, 1, 7, 10, {255, 255, 255});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(at(canvas, x, y)[3], y >= 1 && x < 2 ? 255 : 0) << x << "," << y;
    // x 4 is one past the last column; without clipping its offset would be that of pixel (0, 1).
    put_pixel(canvas, 4, 0, {255, 0, 0});
    put_pixel(canvas, -1, -1, {255, 0, 0});
}

TEST(Font, GlyphsFillTheWidthTheTextIsSaidToTake) {
    struct Case {
        const char* text;
        int scale;
    };
    for (const Case& c : {Case{"H", 1}, Case{"HH", 1}, Case{"H", 3}, Case{"\x01", 2}}) {
        const int width = text_width(c.text, c.scale);
        // The margin of 2 pixels on each side leaves room for stray ink, which would then move the
        // bounds measured below.
        Canvas canvas = make_canvas(width + 4, GLYPH_HEIGHT * c.scale + 4, {0, 0, 0, 0});
        draw_text(canvas, 2, 2, c.text, c.scale, {255, 255, 255});
        // The bounds start inside out, so a text that draws nothing fails every check.
        int left = canvas.width, right = -1, top = canvas.height, bottom = -1;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                if (at(canvas, x, y)[3] != 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // "H" and an unknown character (a box) have ink in every corner.
        EXPECT_EQ(left, 2) << c.text;
        // The last inked column is the last one of the width, so text_width counts no gap after
        // the final glyph.
        EXPECT_EQ(right, 2 + width - 1) << c.text;
        EXPECT_EQ(top, 2) << c.text;
        EXPECT_EQ(bottom, 2 + GLYPH_HEIGHT * c.scale - 1) << c.text;
    }
}

}  // namespace
}  // namespace pictures
