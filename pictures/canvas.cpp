/*
 * Fills canvases with a background and lays colours over them, clipping and mixing in fill_rect
 * alone, which a single pixel passes through too.
 */
#include "pictures/canvas.h"

#include <algorithm>
#include <cmath>

namespace pictures {

Canvas make_canvas(int width, int height, Colour background) {
    // The sizes are widened before they are multiplied, so the product does not overflow int.
    // Neither may be negative: the cast would make it enormous.
    Canvas canvas{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    for (std::size_t i = 0; i < canvas.rgba.size(); i += 4) {
        canvas.rgba[i] = background.r;
        canvas.rgba[i + 1] = background.g;
        canvas.rgba[i + 2] = background.b;
        canvas.rgba[i + 3] = background.a;
    }
    return canvas;
}

void put_pixel(Canvas& canvas, int x, int y, Colour colour) {
    fill_rect(canvas, x, y, 1, 1, colour);
}

void fill_rect(Canvas& canvas, int x, int y, int width, int height, Colour colour, double opacity) {
    // A rectangle wholly outside leaves right at or below left, or bottom at or below top, and the
    // loops do not run.
    const int left = std::max(x, 0), right = std::min(x + width, canvas.width);
    const int top = std::max(y, 0), bottom = std::min(y + height, canvas.height);
    // Over a pixel of alpha 51 (0.2), an opaque colour at opacity 0.5 gives together 0.6 and share
    // 0.83, so a channel going from 0 towards 60 becomes 50 and the alpha 153.
    const double over = colour.a / 255.0 * opacity;
    for (int row = top; row < bottom; ++row) {
        std::uint8_t* pixel = canvas.rgba.data() + (std::size_t(row) * std::size_t(canvas.width) + left) * 4;
        for (int column = left; column < right; ++column, pixel += 4) {
            const double under = pixel[3] / 255.0;
            const double together = over + under * (1 - over);
            if (together <= 0) continue;  // nothing laid over nothing
            // The share of the colour laid over in what shows. Over an
            // opaque pixel it is `over` itself, so that opaque pictures
            // mix exactly as they always have.
            const double share = pixel[3] == 255 ? over : over / together;
            const auto mix = [share](std::uint8_t below, std::uint8_t above) {
                return static_cast<std::uint8_t>(std::lround(below + (above - below) * share));
            };
            pixel[0] = mix(pixel[0], colour.r);
            pixel[1] = mix(pixel[1], colour.g);
            pixel[2] = mix(pixel[2], colour.b);
            pixel[3] = static_cast<std::uint8_t>(std::lround(together * 255));
        }
    }
}

}  // namespace pictures
