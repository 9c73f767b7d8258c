// Pictures drawn in memory: RGBA pixels (straight, not premultiplied, alpha)
// and filled rectangles laid over what is there. A canvas made on an opaque
// background stays opaque, as a PNG file wants; one made on a translucent
// background keeps its alpha, so that it can be laid over something else
// (the player's HUD over the scene).
#pragma once

#include <cstdint>
#include <vector>

namespace pictures {

struct Colour {
    std::uint8_t r, g, b;
    std::uint8_t a = 255;  // 0 lets everything under it through
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

Canvas make_canvas(int width, int height, Colour background);

// Lays `colour` over one pixel; outside the canvas, nothing.
void put_pixel(Canvas& canvas, int x, int y, Colour colour);

// Lays `colour` over the rectangle, clipped to the canvas, as much as its
// alpha times `opacity` covers (both 1: it replaces what is there). The
// pixels' alpha becomes that of the two layers together.
void fill_rect(Canvas& canvas, int x, int y, int width, int height, Colour colour, double opacity = 1.0);

}  // namespace pictures
