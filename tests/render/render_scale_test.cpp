// The automatic scale against a model of a renderer whose frame time goes
// with its pixels: it settles where the rate is held, grows back when there
// is time to spare, and stays within its bounds.
#include "render/render_scale.h"

#include <gtest/gtest.h>

namespace render {
namespace {

constexpr double TARGET = 24;

// Draws `frames` frames with a renderer that takes `full_frame` seconds at
// the full size (and a little whatever the size); the rate of the last ten.
double run(RenderScale& state, double full_frame, int frames, double floor = 1.0 / 60) {
    double last = 0;
    for (int k = 0; k < frames; ++k) {
        last = std::max(floor, full_frame * state.scale * state.scale + 0.002);
        render_scale_frame(state, last);
    }
    return 1 / last;
}

TEST(RenderScale, HoldsTheRateBySizeOnASlowRendererAndGrowsBackOnAFastOne) {
    struct Case {
        double full_frame;  // seconds a frame takes at the full size
        double low_scale, high_scale;
    };
    // Software GL: about a second at the full size. A middling machine.
    // One that is fast enough: the full size.
    for (const Case& c : {Case{1.2, 0.12, 0.19}, Case{0.08, 0.6, 0.75}, Case{0.01, 1, 1}}) {
        RenderScale state = make_render_scale(TARGET, 0.1);
        const double fps = run(state, c.full_frame, 400);
        EXPECT_GE(fps, TARGET) << c.full_frame;
        EXPECT_GE(state.scale, c.low_scale) << c.full_frame;
        EXPECT_LE(state.scale, c.high_scale) << c.full_frame;
        // Settled: no further change.
        const double settled = state.scale;
        run(state, c.full_frame, 200);
        EXPECT_EQ(state.scale, settled) << c.full_frame;
    }
    // The machine gets faster (another tab closed): up again from the least
    // scale, a step at a time.
    RenderScale state = make_render_scale(TARGET, 0.1);
    run(state, 4, 20);
    ASSERT_EQ(state.scale, 0.1);
    double before = state.scale;
    for (int k = 0; k < 400 && state.scale < 1; ++k) {
        render_scale_frame(state, std::max(1.0 / 60, 0.01 * state.scale * state.scale));
        EXPECT_LE(state.scale, before * 1.25 + 1e-12);
        before = state.scale;
    }
    EXPECT_EQ(state.scale, 1.0);
}

TEST(RenderScale, AFarTooSlowFrameActsAtOnceWithinTheBounds) {
    RenderScale state = make_render_scale(TARGET, 0.25);
    EXPECT_EQ(render_scale_frame(state, 1.2), 1.0) << "the first frame's time is not its own";
    const double next = render_scale_frame(state, 1.2);
    EXPECT_LT(next, 0.3);
    EXPECT_GE(next, 0.25) << "never below the least scale";
    run(state, 4, 20);
    EXPECT_EQ(state.scale, 0.25);
    // Gaps (held, hidden) and clocks that went nowhere are not frames.
    state = make_render_scale(TARGET, 0.1);
    for (double gap : {0.0, -1.0, 30.0, 30.0, 30.0}) EXPECT_EQ(render_scale_frame(state, gap), 1.0);
}

}  // namespace
}  // namespace render
