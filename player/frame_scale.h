// The scale each frame of the scene is drawn at: a fixed --scale always;
// otherwise the automatic one (render/render_scale.h) while the song moves
// on screen, timed by the frames that follow one another then, and the
// full size for a held frame, which has all the time it needs.
#pragma once

#include <cstdint>

#include "render/render_scale.h"

namespace player {

struct FrameScale {
    bool automatic;
    double fixed;  // when not automatic
    render::RenderScale state;
    bool moved_last;  // the latest frame showed the song moving
    std::uint64_t last_ns;  // and began then
    double scene_seconds;  // its scene took to draw (0: not known)
};

// `frames_per_second`: the rate the automatic scale holds.
FrameScale make_frame_scale(bool automatic, double fixed, double frames_per_second, double min_scale);

// The scale of a frame beginning at `now_ns`: `live` while the song plays
// or the timeline is dragged, `moved` when the frame shows another time
// than the one before.
double frame_scale(FrameScale& scale, bool live, bool moved, std::uint64_t now_ns);

// The frame begun last took `seconds` to draw its scene, of all its time.
void frame_scale_drawn(FrameScale& scale, double seconds);

}  // namespace player
