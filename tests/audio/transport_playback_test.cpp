// The player's device logic on a small song: moves to exact frames, holds,
// loops that wrap sample-exactly, waits for the render thread without
// losing a frame, and the position the main thread reads between calls.
#include "audio/transport_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "synth/synth.h"

namespace audio {
namespace {

constexpr std::uint64_t SECOND = 1'000'000'000;

// Frame n of the song holds (n + 1, -(n + 1)), so silence (0) is never a frame.
struct TransportFixture {
    static constexpr std::uint32_t SONG = 100;
    std::vector<float> frames;
    std::atomic<std::uint32_t> published{SONG};
    TransportPlayback playback;
    std::uint32_t serial = 0;
    std::uint32_t move_serial = 0;

    TransportFixture() : frames(SONG * 2) {
        for (std::uint32_t n = 0; n < SONG; ++n) {
            frames[2 * n] = float(n + 1);
            frames[2 * n + 1] = -float(n + 1);
        }
        transport_playback_init(playback, frames.data(), SONG, &published);
    }

    void request(bool move, std::uint32_t position, bool playing, Loop loop = {0, 0}) {
        ++serial;
        if (move) move_serial = serial;
        transport_send(playback, {serial, move_serial, position, playing ? 1u : 0u, loop});
    }

    // The song frames one call played, as their numbers (-1 for silence).
    std::vector<int> play(std::uint32_t count, std::uint64_t now = 0) {
        std::vector<float> out(count * 2, 99.0f);
        play_transport_frames(playback, out.data(), count, now);
        std::vector<int> numbers;
        for (std::uint32_t k = 0; k < count; ++k) {
            EXPECT_EQ(out[2 * k + 1], -out[2 * k] + 0.0f);
            numbers.push_back(int(out[2 * k]) - 1);
        }
        return numbers;
    }
};

using Numbers = std::vector<int>;

TEST(TransportPlayback, HeldUntilTheFirstRequestThenPlaysFromTheExactFrame) {
    TransportFixture f;
    EXPECT_EQ(f.play(3), (Numbers{-1, -1, -1}));
    EXPECT_EQ(transport_latest_report(f.playback).advanced, 0u);
    f.request(true, 37, true);
    EXPECT_EQ(f.play(4), (Numbers{37, 38, 39, 40}));
    EXPECT_EQ(f.play(2), (Numbers{41, 42}));
    const TransportReport report = transport_latest_report(f.playback);
    EXPECT_EQ(report.position, 41u);
    EXPECT_EQ(report.advanced, 2u);
    EXPECT_EQ(report.serial, 1u);
    EXPECT_EQ(report.move_serial, 1u);
}

TEST(TransportPlayback, HoldingSoundsNothingAndKeepsThePlace) {
    TransportFixture f;
    f.request(true, 10, true);
    f.play(5);
    f.request(true, 15, false);
    EXPECT_EQ(f.play(4), (Numbers{-1, -1, -1, -1}));
    EXPECT_EQ(f.play(4), (Numbers{-1, -1, -1, -1}));
    f.request(true, 15, true);
    EXPECT_EQ(f.play(3), (Numbers{15, 16, 17}));
}

TEST(TransportPlayback, ARequestThatDoesNotMoveKeepsTheDevicesPlace) {
    TransportFixture f;
    f.request(true, 20, true);
    f.play(5);
    f.request(false, 0, true, {60, 70});  // a loop marked elsewhere
    EXPECT_EQ(f.play(3), (Numbers{25, 26, 27}));
}

TEST(TransportPlayback, OnlyTheNewestRequestIsTakenButAMoveBeforeItIsNotLost) {
    TransportFixture f;
    f.request(true, 20, true);
    f.play(2);
    f.request(true, 50, true);         // a seek...
    f.request(false, 50, true, {0, 0});  // ...and a loop cleared, before the device's next call
    EXPECT_EQ(f.play(2), (Numbers{50, 51}));
}

TEST(TransportPlayback, ALoopWrapsSampleExactlyAsOftenAsItComesRound) {
    TransportFixture f;
    f.request(true, 12, true, {10, 14});
    EXPECT_EQ(f.play(10), (Numbers{12, 13, 10, 11, 12, 13, 10, 11, 12, 13}));
    EXPECT_EQ(f.play(1), (Numbers{10}));
    // A move to the loop's end wraps at once; one past it plays on.
    f.request(true, 14, true, {10, 14});
    EXPECT_EQ(f.play(2), (Numbers{10, 11}));
    f.request(true, 15, true, {10, 14});
    EXPECT_EQ(f.play(2), (Numbers{15, 16}));
    // A loop to the song's end comes round too.
    f.request(true, 98, true, {90, 100});
    EXPECT_EQ(f.play(4), (Numbers{98, 99, 90, 91}));
}

TEST(TransportPlayback, WaitsWhereTheRenderThreadHasNotBeenAndLosesNoFrame) {
    TransportFixture f;
    f.published = 20;
    f.request(true, 18, true);
    EXPECT_EQ(f.play(5), (Numbers{18, 19, -1, -1, -1}));
    TransportReport report = transport_latest_report(f.playback);
    EXPECT_EQ(report.waiting, 1u);
    EXPECT_EQ(report.advanced, 2u);
    EXPECT_EQ(f.play(3), (Numbers{-1, -1, -1}));
    f.published = 22;
    EXPECT_EQ(f.play(3), (Numbers{20, 21, -1}));
    f.published = 100;
    EXPECT_EQ(f.play(2), (Numbers{22, 23}));
    report = transport_latest_report(f.playback);
    EXPECT_EQ(report.waiting, 0u);
}

TEST(TransportPlayback, StopsAtTheSongsEnd) {
    TransportFixture f;
    f.request(true, 97, true);
    EXPECT_EQ(f.play(5), (Numbers{97, 98, 99, -1, -1}));
    EXPECT_EQ(transport_latest_report(f.playback).ended, 1u);
    EXPECT_EQ(f.play(2), (Numbers{-1, -1}));
    // A move past the end lands on it.
    f.request(true, 500, true);
    f.play(1);
    EXPECT_EQ(transport_latest_report(f.playback).position, 100u);
}

TEST(TransportPlayback, ADeviceWithoutABufferKeepsTimeAlike) {
    TransportFixture f;
    f.request(true, 5, true, {5, 9});
    play_transport_frames(f.playback, nullptr, 10, 0);
    f.request(false, 0, true, {0, 0});
    EXPECT_EQ(f.play(1), (Numbers{7}));
}

TEST(AdvancePosition, FollowsTheLoopOnlyFromBeforeItsEnd) {
    const Loop loop = {10, 20};
    struct Case {
        std::uint32_t from;
        std::uint64_t frames;
        std::uint32_t reached;
    };
    for (const Case& c : {Case{0, 5, 5}, Case{0, 20, 10}, Case{15, 4, 19}, Case{15, 5, 10}, Case{15, 27, 12},
                          Case{20, 5, 25}, Case{25, 1000, 100}, Case{99, 0, 99}})
        EXPECT_EQ(advance_position(c.from, c.frames, loop, 100), c.reached) << c.from << " + " << c.frames;
    EXPECT_EQ(advance_position(95, 10, {0, 0}, 100), 100u);
    EXPECT_EQ(advance_position(95, 10, {50, 150}, 100), 100u) << "a loop past the song is none";
}

TEST(ReachedPosition, MovesAtTheSongsRateNoFurtherThanTheCallPlayed) {
    TransportFixture f;
    f.request(true, 10, true, {10, 50});
    play_transport_frames(f.playback, nullptr, 30, SECOND);
    const TransportReport report = transport_latest_report(f.playback);
    const auto at = [&](double seconds_after, double lead = 0) {
        return reached_position(report, SECOND + std::uint64_t(seconds_after * 1e9), TransportFixture::SONG,
                                std::uint64_t(lead * 1e9));
    };
    const double frame = 1.0 / synth::SAMPLE_RATE;
    EXPECT_EQ(at(-1), 10u) << "a clock reading from before the call";
    EXPECT_EQ(at(0), 10u);
    EXPECT_EQ(at(12.5 * frame), 22u) << "whole frames only";
    EXPECT_EQ(at(30.5 * frame), 40u);
    EXPECT_EQ(at(1), 40u) << "held at what the call played";
    EXPECT_EQ(at(30.5 * frame, 15.5 * frame), 15u) << "the lead goes on round the loop";
}

TEST(ReachedPosition, AHoldingDeviceHasNoLead) {
    TransportFixture f;
    f.published = 12;
    f.request(true, 10, true);
    play_transport_frames(f.playback, nullptr, 30, 0);
    const TransportReport report = transport_latest_report(f.playback);
    ASSERT_EQ(report.waiting, 1u);
    EXPECT_EQ(reached_position(report, SECOND, TransportFixture::SONG, SECOND), 12u);
}

}  // namespace
}  // namespace audio
