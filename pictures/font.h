// A small built-in font for labels on a canvas: glyphs of 5 by 7 pixels with
// one pixel between them, each pixel drawn `scale` by `scale`. It has every
// printable ASCII character; others are drawn as a box.
#pragma once

#include <string_view>

#include "pictures/canvas.h"

namespace pictures {

inline constexpr int GLYPH_WIDTH = 5;
inline constexpr int GLYPH_HEIGHT = 7;

int text_width(std::string_view text, int scale);

// Draws `text` with its top left corner at (x, y).
void draw_text(Canvas& canvas, int x, int y, std::string_view text, int scale, Colour colour);

}  // namespace pictures
