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

// Frames that take most of their time outside the scene (the HUD, the
// presenting) do not hold the scale down where the scene itself is quick.
TEST(FrameScale, TheSceneIsTimedApartFromTheRestOfTheFrame) {
    struct Case {
        double scene_ms, frame_ms;
        bool larger;
    };
    // Frames of 45 ms, a little slower than 24 a second: 5 ms of them leave
    // the scene room to grow, 30 do not. Where the rest alone overruns the
    // target, the scene keeps a quarter of it: room for 5 ms, none for 20.
    for (const Case& c : {Case{5, 45, true}, Case{30, 45, false}, Case{5, 60, true}, Case{20, 60, false}}) {
        FrameScale scale = make_frame_scale(true, 1.0, 24, 0.1);
        scale.state.scale = 0.2;
        std::uint64_t now = 0;
        double drawn = 0;
        for (int i = 0; i < 100; ++i) {
            drawn = frame_scale(scale, true, true, now);
            frame_scale_drawn(scale, c.scene_ms / 1000);
            now += std::uint64_t(c.frame_ms * MS);
        }
        EXPECT_EQ(drawn > 0.2, c.larger) << c.scene_ms << " ms of " << c.frame_ms << ": " << drawn;
    }
}

}  // namespace
}  // namespace player
