// --fps N on a fake clock: frames drawn in some time each, waiting as the
// schedule says, come N a second wherever drawing allows, and as fast as
// drawing allows where it does not.
#include "player/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint64_t MS = 1'000'000;

// The times frames begin at, each drawn in the next of `draw_ms` (taken in
// turn), over `seconds` of the fake clock.
std::vector<std::uint64_t> frame_starts(double fps, const std::vector<std::uint64_t>& draw_ms, double seconds) {
    player::FramePacing pacing = player::make_frame_pacing(fps);
    std::vector<std::uint64_t> starts;
    std::uint64_t now = 5 * MS;
    for (std::size_t frame = 0; now < static_cast<std::uint64_t>(seconds * 1e9); ++frame) {
        now += player::pacing_wait_ns(pacing, now);
        player::pacing_frame_begun(pacing, now);
        starts.push_back(now);
        now += draw_ms[frame % draw_ms.size()] * MS;
    }
    return starts;
}

double rate(const std::vector<std::uint64_t>& starts) {
    return double(starts.size() - 1) * 1e9 / double(starts.back() - starts.front());
}

TEST(FramePacing, MeetsTheRateWhereDrawingAllowsAndFollowsDrawingWhereItDoesNot) {
    struct Case {
        double fps;
        std::vector<std::uint64_t> draw_ms;
        double expected_rate;
    };
    const Case cases[] = {
        {10, {5}, 10},
        {30, {20}, 30},
        {60, {10}, 60},
        {60, {16}, 60},
        {30, {5, 50}, 30},    // a slow frame made up by the quick one after it
        {60, {25}, 40},       // drawing is slower than asked: as fast as it goes
        {10, {300}, 1000.0 / 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " a second, frames of " << c.draw_ms[0] << " ms");
        EXPECT_NEAR(rate(frame_starts(c.fps, c.draw_ms, 20)), c.expected_rate, c.expected_rate * 0.002);
    }
}

TEST(FramePacing, AFrameBegunLateStartsTheScheduleAgainWithoutARush) {
    player::FramePacing pacing = player::make_frame_pacing(10);
    player::pacing_frame_begun(pacing, 0);
    EXPECT_EQ(player::pacing_wait_ns(pacing, 30 * MS), 70 * MS);
    // Nothing to draw for a second: the next frame goes at once, and the one
    // after it a whole interval later, not at once to catch up.
    player::pacing_frame_begun(pacing, 1000 * MS);
    EXPECT_EQ(player::pacing_wait_ns(pacing, 1010 * MS), 90 * MS);
    // Late by less than an interval: the schedule holds.
    player::pacing_frame_begun(pacing, 1150 * MS);
    EXPECT_EQ(player::pacing_wait_ns(pacing, 1150 * MS), 50 * MS);
}

TEST(FramePacing, WithoutACapNoFrameWaits) {
    player::FramePacing pacing = player::make_frame_pacing(0);
    player::pacing_frame_begun(pacing, 0);
    EXPECT_EQ(player::pacing_wait_ns(pacing, 0), 0u);
}

}  // namespace
