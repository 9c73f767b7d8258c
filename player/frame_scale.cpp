#include "player/frame_scale.h"

namespace player {

FrameScale make_frame_scale(bool automatic, double fixed, double frames_per_second, double min_scale) {
    return {automatic, fixed, render::make_render_scale(frames_per_second, min_scale), false, 0};
}

double frame_scale(FrameScale& scale, bool live, bool moved, std::uint64_t now_ns) {
    if (!scale.automatic) return scale.fixed;
    const bool moving = live && moved;
    // Only the time between two moving frames says how fast drawing is.
    const double seconds = moving && scale.moved_last ? double(now_ns - scale.last_ns) / 1e9 : 0;
    scale.moved_last = moving;
    scale.last_ns = now_ns;
    const double automatic = render::render_scale_frame(scale.state, seconds);
    return live ? automatic : 1.0;
}

}  // namespace player
