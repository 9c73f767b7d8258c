#include "player/frame_scale.h"

#include <algorithm>

namespace player {
namespace {

// The scene keeps at least this share of a frame's time, however long the
// rest of the frame takes.
constexpr double LEAST_SCENE_SHARE = 0.25;

}  // namespace

FrameScale make_frame_scale(bool automatic, double fixed, double frames_per_second, double min_scale) {
    return {automatic, fixed, render::make_render_scale(frames_per_second, min_scale), false, 0, 0};
}

double frame_scale(FrameScale& scale, bool live, bool moved, std::uint64_t now_ns) {
    if (!scale.automatic) return scale.fixed;
    const bool moving = live && moved;
    // Only the time between two moving frames says how fast drawing is.
    double seconds = 0;
    if (moving && scale.moved_last) {
        seconds = double(now_ns - scale.last_ns) / 1e9;
        // The scale shortens only the scene's part of a frame; the rest (the
        // overlays, presenting) stays. So the scene's time is measured
        // against what the rest leaves it of the target.
        if (scale.scene_seconds > 0) {
            const double target = scale.state.target_frame;
            const double rest = std::clamp(seconds - scale.scene_seconds, 0.0, target * (1 - LEAST_SCENE_SHARE));
            seconds = scale.scene_seconds * target / (target - rest);
        }
    }
    scale.moved_last = moving;
    scale.last_ns = now_ns;
    scale.scene_seconds = 0;
    const double automatic = render::render_scale_frame(scale.state, seconds);
    return live ? automatic : 1.0;
}

void frame_scale_drawn(FrameScale& scale, double seconds) {
    scale.scene_seconds = seconds;
}

}  // namespace player
