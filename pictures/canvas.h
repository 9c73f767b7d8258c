// Pictures drawn in memory for the PNG writer: opaque RGBA pixels, filled
// rectangles and short labels in a small built-in font.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace capture {

struct Colour {
    std::uint8_t r, g, b;
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel, alpha always 255
};

Canvas make_canvas(int width, int height, Colour background);

// Sets one pixel; outside the canvas, nothing.
void put_pixel(Canvas& canvas, int x, int y, Colour colour);

// Fills the rectangle, clipped to the canvas, mixing `colour` over what is
// there by `opacity` (1 covers it).
void fill_rect(Canvas& canvas, int x, int y, int width, int height, Colour colour, double opacity = 1.0);

// The font's glyphs are 5 by 7 pixels with one pixel between them, each
// pixel drawn `scale` by `scale`. It has every printable ASCII character;
// others are drawn as a box.
inline constexpr int GLYPH_WIDTH = 5;
inline constexpr int GLYPH_HEIGHT = 7;
int text_width(std::string_view text, int scale);

// Draws `text` with its top left corner at (x, y).
void draw_text(Canvas& canvas, int x, int y, std::string_view text, int scale, Colour colour);

}  // namespace capture
