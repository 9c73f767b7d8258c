#include "render/render_scale.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// Frames are looked at over this long before the scale changes, so that one
// slow frame does not change it; a frame this many times too slow changes it
// at once (on a software renderer a full-size frame may take a second).
constexpr double LOOK_SECONDS = 0.5;
constexpr double FAR_TOO_SLOW = 3;
constexpr double LONGEST_GAP = 5;
// Smaller when frames come this much slower than the target, larger only
// when they come this much faster: between the two the scale stays, so
// that it does not hunt around the target.
constexpr double SLOWER = 1.1;
constexpr double FASTER = 0.7;
// A step up is at most this much, a step down to a little under what the
// time says, so that the target is met with room to spare.
constexpr double MOST_UP = 1.25;
constexpr double MARGIN = 0.95;
// Changes smaller than this share of the scale are not made: each resizes
// the drawing.
constexpr double LEAST_CHANGE = 0.03;

}  // namespace

RenderScale make_render_scale(double frames_per_second, double min_scale) {
    return {1.0, 1.0 / frames_per_second, min_scale, -1, 0.0};
}

double render_scale_frame(RenderScale& state, double seconds) {
    if (!(seconds > 0) || seconds > LONGEST_GAP) return state.scale;
    if (++state.frames <= 0) return state.scale;  // the first after a change
    state.seconds += seconds;
    const double mean = state.seconds / state.frames;
    const bool far_too_slow = seconds > FAR_TOO_SLOW * state.target_frame;
    if (state.seconds < LOOK_SECONDS && !far_too_slow) return state.scale;
    // A frame's time goes with its pixels, the square of the scale.
    const double fits = state.scale * std::sqrt(state.target_frame / (far_too_slow ? seconds : mean));
    double next = state.scale;
    if (far_too_slow || mean > SLOWER * state.target_frame)
        next = fits * MARGIN;
    else if (mean < FASTER * state.target_frame)
        next = std::min(fits, state.scale * MOST_UP);
    next = std::clamp(next, state.min_scale, 1.0);
    state.frames = 0;
    state.seconds = 0;
    const bool at_a_bound = next == 1.0 || next == state.min_scale;
    if (next == state.scale || (!at_a_bound && std::fabs(next - state.scale) < LEAST_CHANGE * state.scale)) return state.scale;
    state.scale = next;
    state.frames = -1;
    return state.scale;
}

}  // namespace render
