// The scale of each frame: fixed, or automatic while the song moves and
// full for a held frame.
#include "player/frame_scale.h"

#include <gtest/gtest.h>

namespace player {
namespace {

constexpr std::uint64_t MS = 1'000'000;

TEST(FrameScale, AFixedScaleWinsHeldOrMoving) {
    FrameScale scale = make_frame_scale(false, 0.5, 24, 0.1);
    for (std::uint64_t at = 0; at < 20; ++at) EXPECT_EQ(frame_scale(scale, true, true, at * 500 * MS), 0.5);
    EXPECT_EQ(frame_scale(scale, false, true, 20 * 500 * MS), 0.5);
}

TEST(FrameScale, SlowMovingFramesDrawSmallerAndAHeldFrameFullSize) {
    FrameScale scale = make_frame_scale(true, 1.0, 24, 0.1);
    // Held, slow frames (seeks while held) say nothing of the moving ones.
    std::uint64_t now = 0;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(frame_scale(scale, false, true, now += 500 * MS), 1.0);
    EXPECT_EQ(scale.state.scale, 1.0);
    // Playing at 2 frames a second: smaller at once, far too slow as that is.
    double moving = 1.0;
    for (int i = 0; i < 4; ++i) moving = frame_scale(scale, true, true, now += 500 * MS);
    EXPECT_LT(moving, 0.5);
    EXPECT_GE(moving, 0.1);
    // Held again: full size; played again, the smaller scale goes on, and the
    // pause itself is not taken for a slow frame.
    EXPECT_EQ(frame_scale(scale, false, false, now += 10 * MS), 1.0);
    EXPECT_EQ(frame_scale(scale, true, true, now += 3000 * MS), moving);
    // Playing but not moving (waiting for the song to render): no frame is timed.
    const render::RenderScale before = scale.state;
    EXPECT_EQ(frame_scale(scale, true, false, now += 900 * MS), moving);
    EXPECT_EQ(scale.state.frames, before.frames);
    EXPECT_EQ(scale.state.seconds, before.seconds);
}

}  // namespace
}  // namespace player
