/*
 * Paints flat rectangles and text into an RGBA buffer of four bytes a pixel, row after row from
 * the top. Clipping and blending both happen in fill_rect; put_pixel and draw_text paint through
 * it, so a shape partly off the canvas just loses what falls outside. Alpha is set once, by
 * make_canvas, and later drawing leaves it alone.
 */
#include "capture/pictures/canvas.h"

#include <algorithm>
#include <cmath>

namespace capture {
namespace {

// draw_text reads GLYPH_WIDTH characters of a row without looking for the string's end, so no row
// may be shorter than that.
struct Glyph {
    char character;
    const char* rows[GLYPH_HEIGHT];  // '#' is ink
};

constexpr Glyph GLYPHS[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", "..#..", "..#.."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
};

constexpr Glyph UNKNOWN = {'?', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}};

// The match tells capitals from small letters: 'H' is found, while 'h' gives the hollow box of
// UNKNOWN. A label with a new letter needs that letter in GLYPHS.
const Glyph& glyph_for(char character) {
    for (const Glyph& glyph : GLYPHS)
        if (glyph.character == character) return glyph;
    return UNKNOWN;
}

}  // namespace

Canvas make_canvas(int width, int height, Colour background) {
    Canvas canvas{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    for (std::size_t i = 0; i < canvas.rgba.size(); i += 4) {
        canvas.rgba[i] = background.r;
        canvas.rgba[i + 1] = background.g;
        canvas.rgba[i + 2] = background.b;
        canvas.rgba[i + 3] = 255;
    }
    return canvas;
}

void put_pixel(Canvas& canvas, int x, int y, Colour colour) {
    fill_rect(canvas, x, y, 1, 1, colour);
}

void fill_rect(Canvas& canvas, int x, int y, int width, int height, Colour colour, double opacity) {
    // A rectangle at x = -3 that is 10 wide keeps columns 0 to 6; right and bottom are exclusive.
    const int left = std::max(x, 0), right = std::min(x + width, canvas.width);
    const int top = std::max(y, 0), bottom = std::min(y + height, canvas.height);
    // White at opacity 0.15 over 14 gives 14 + 241 × 0.15 = 50.15, stored as 50. Opacity has to
    // lie between 0 and 1, or the result can leave the range of a byte.
    const auto mix = [opacity](std::uint8_t under, std::uint8_t over) {
        return static_cast<std::uint8_t>(std::lround(under + (over - under) * opacity));
    };
    for (int row = top; row < bottom; ++row) {
        std::uint8_t* pixel = canvas.rgba.data() + (std::size_t(row) * std::size_t(canvas.width) + left) * 4;
        for (int column = left; column < right; ++column, pixel += 4) {
            pixel[0] = mix(pixel[0], colour.r);
            pixel[1] = mix(pixel[1], colour.g);
            pixel[2] = mix(pixel[2], colour.b);
        }
    }
}

// The blank column after the last glyph is not counted: six characters of five columns at scale 2
// take 6 × 6 × 2 - 2 = 70 pixels. Empty text is set apart because the formula would give -scale.
int text_width(std::string_view text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * (GLYPH_WIDTH + 1) * scale - scale;
}

void draw_text(Canvas& canvas, int x, int y, std::string_view text, int scale, Colour colour) {
    for (char character : text) {
        const Glyph& glyph = glyph_for(character);
        for (int row = 0; row < GLYPH_HEIGHT; ++row)
            for (int column = 0; column < GLYPH_WIDTH; ++column)
                if (glyph.rows[row][column] == '#')
                    fill_rect(canvas, x + column * scale, y + row * scale, scale, scale, colour);
        x += (GLYPH_WIDTH + 1) * scale;
    }
}

}  // namespace capture
