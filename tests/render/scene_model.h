// The scene's formulas evaluated on the CPU in single precision, to check
// the driver's picture against.
#pragma once

namespace scene_model {

struct Colour {
    float r, g, b, a;
};

struct Pixel {
    Colour colour;  // unclamped
    // True when the pixel sits so close to a decision (a march step against
    // its threshold, a coordinate against a cell boundary) that rounding
    // differences between two correct evaluations may decide it differently.
    bool fragile;
};

// The colour at window position (x, y) (a pixel's centre is at its column
// and row plus 0.5), at `mm` milliseconds.
Pixel evaluate(float x, float y, int mm);

}  // namespace scene_model
