// The scale the scene is drawn at where drawing is slow: chosen frame by
// frame to hold a rate (smaller, then scaled up to the window, when frames
// come slower than it; larger again, up to the window's own size, when they
// come well faster), as a player's automatic scale does. Plain arithmetic on
// the times between frames; the caller measures them and draws at the scale.
#pragma once

namespace render {

struct RenderScale {
    double scale;          // of the target's size in each direction, min_scale to 1
    double target_frame;   // seconds a frame should take at most
    double min_scale;
    // The frames drawn since the scale last changed, and their time.
    int frames;
    double seconds;
};

// Starts at the full size.
RenderScale make_render_scale(double frames_per_second, double min_scale);

// Notes that a frame drawn at the current scale came `seconds` after the one
// before; returns the scale to draw the next one at. The first frame after a
// change is not counted (it may pay for the change), nor a gap of more than
// a few seconds (the player was held or hidden).
double render_scale_frame(RenderScale& state, double seconds);

}  // namespace render
