// A tiny built-in bitmap font for the times written on pictures: 5x7
// glyphs for the digits, ':', '.' and 's', drawn at a whole-number scale.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tools {

// 8-bit RGBA pixels, top row first.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

inline constexpr int GLYPH_WIDTH = 5;
inline constexpr int GLYPH_HEIGHT = 7;
inline constexpr int GLYPH_ADVANCE = 6;  // one column of space between glyphs

// The width of `text` drawn at `scale`, without the space after the last glyph.
int text_width(std::string_view text, int scale);

// Draws `text` with its top left corner at (x, y); each glyph pixel becomes
// a square of `scale` pixels. A character without a glyph is left blank, and
// whatever falls outside the image is clipped.
void draw_text(RgbaImage& image, int x, int y, std::string_view text, int scale, const std::uint8_t (&rgba)[4]);

}  // namespace tools
