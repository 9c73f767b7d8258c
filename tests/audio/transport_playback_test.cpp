// The player's device logic on a small song: moves to exact frames, holds,
// loops that wrap sample-exactly, waits for the render thread without
// losing a frame, and the position the main thread reads between calls.
#include "audio/transport_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "synth/synth.h"

namespace audio {
namespace {

// Clock readings in these tests are in nanoseconds; calls stamped with this value rather than 0
// leave room for a reading taken before the call.
constexpr std::uint64_t SECOND = 1'000'000'000;

// Frame n of the song holds (n + 1, -(n + 1)), so silence (0) is never a frame.
struct TransportFixture {
    static constexpr std::uint32_t SONG = 100;
    std::vector<float> frames;
    // The whole song counts as rendered unless a test lowers this. The playback is given its
    // address, so a later store takes effect at the next call.
    std::atomic<std::uint32_t> published{SONG};
    TransportPlayback playback;
    std::uint32_t serial = 0;
    // The serial of the latest request that moved. Requests that don't move repeat it, so a move
    // still shows after a newer request has replaced the one that made it.
    std::uint32_t move_serial = 0;

    TransportFixture() : frames(SONG * 2) {
        for (std::uint32_t n = 0; n < SONG; ++n) {
            frames[2 * n] = float(n + 1);
            frames[2 * n + 1] = -float(n + 1);
        }
        transport_playback_init(playback, frames.data(), SONG, &published);
    }

    // Without a move the position is not acted on, which is why several tests pass 0 there and
    // expect the device to play on from its own place.
    void request(bool move, std::uint32_t position, bool playing, Loop loop = {0, 0},
                 std::uint32_t speed = NORMAL_SPEED) {
        ++serial;
        // The serial is raised first, so that a move carries its own number and not that of the
        // request before it.
        if (move) move_serial = serial;
        transport_send(playback, {serial, move_serial, position, playing ? 1u : 0u, loop, speed});
    }

    // The song frames one call played, as their numbers (-1 for silence).
    std::vector<int> play(std::uint32_t count, std::uint64_t now = 0) {
        // The fill is neither silence nor a valid pair: a sample pair the call left unwritten
        // would read as 99 and 99, and fail the check that the right is the negative of the left.
        std::vector<float> out(count * 2, 99.0f);
        play_transport_frames(playback, out.data(), count, now);
        std::vector<int> numbers;
        for (std::uint32_t k = 0; k < count; ++k) {
            EXPECT_EQ(out[2 * k + 1], -out[2 * k] + 0.0f);
            // Undoes the offset in the buffer: frame 37 is stored as 38 and comes back as 37,
            // silence is stored as 0 and comes back as -1.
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
    // A report gives the place where its call began, not where it ended: the second call played 41
    // and 42, so the device goes on from 41 + 2 = 43.
    EXPECT_EQ(report.position, 41u);
    EXPECT_EQ(report.advanced, 2u);
    EXPECT_EQ(report.serial, 1u);
    EXPECT_EQ(report.move_serial, 1u);
}

TEST(TransportPlayback, HoldingSoundsNothingAndKeepsThePlace) {
    TransportFixture f;
    f.request(true, 10, true);
    f.play(5);
    // Frame 15 is where the five frames from 10 left off, so this holds the device at its own
    // place.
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
    // The device is at 25, before the loop and outside it, so it plays on towards 60 and does not
    // jump.
    f.request(false, 0, true, {60, 70});  // a loop marked elsewhere
    EXPECT_EQ(f.play(3), (Numbers{25, 26, 27}));
}

TEST(TransportPlayback, OnlyTheNewestRequestIsTakenButAMoveBeforeItIsNotLost) {
    TransportFixture f;
    f.request(true, 20, true);
    f.play(2);
    f.request(true, 50, true);         // a seek...
    // This request replaces the seek, but carries the seek's move serial, 2, and its target, 50.
    // The device last took move 1, so it still has a move to make.
    f.request(false, 50, true, {0, 0});  // ...and a loop cleared, before the device's next call
    EXPECT_EQ(f.play(2), (Numbers{50, 51}));
}

TEST(TransportPlayback, ALoopWrapsSampleExactlyAsOftenAsItComesRound) {
    TransportFixture f;
    f.request(true, 12, true, {10, 14});
    // A loop's end is exclusive: {10, 14} sounds 10 to 13. From 12, two frames reach the end and
    // two full rounds of four fill the call, so the next call begins at 10.
    EXPECT_EQ(f.play(10), (Numbers{12, 13, 10, 11, 12, 13, 10, 11, 12, 13}));
    EXPECT_EQ(f.play(1), (Numbers{10}));
    // A move to the loop's end wraps at once; one past it plays on.
    f.request(true, 14, true, {10, 14});
    EXPECT_EQ(f.play(2), (Numbers{10, 11}));
    f.request(true, 15, true, {10, 14});
    EXPECT_EQ(f.play(2), (Numbers{15, 16}));
    // A loop to the song's end comes round too.
    f.request(true, 98, true, {90, 100});
    // The end of this loop is also the end of the song, and the loop wins: playback wraps to 90
    // and does not stop.
    EXPECT_EQ(f.play(4), (Numbers{98, 99, 90, 91}));
}

TEST(TransportPlayback, WaitsWhereTheRenderThreadHasNotBeenAndLosesNoFrame) {
    TransportFixture f;
    f.published = 20;
    f.request(true, 18, true);
    // With 20 frames published, 19 is the last one ready. The rest of the call is silence that
    // does not count as advance, so the place stays at 20.
    EXPECT_EQ(f.play(5), (Numbers{18, 19, -1, -1, -1}));
    TransportReport report = transport_latest_report(f.playback);
    EXPECT_EQ(report.waiting, 1u);
    EXPECT_EQ(report.advanced, 2u);
    EXPECT_EQ(f.play(3), (Numbers{-1, -1, -1}));
    f.published = 22;
    // Two more frames were published, so the wait ends in the middle of a call and begins again
    // after 21.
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
    // Ten frames round a loop of four are two rounds and two frames over: 5 + 2 = 7. The next call
    // clears the loop and sounds that frame to prove it.
    play_transport_frames(f.playback, nullptr, 10, 0);
    f.request(false, 0, true, {0, 0});
    EXPECT_EQ(f.play(1), (Numbers{7}));
}

TEST(TransportPlayback, AtAnotherSpeedTheSongGoesByUnheardAndSoundsAgainWhereItGotTo) {
    TransportFixture f;
    const Numbers silence(8, -1);
    f.request(true, 10, true, {0, 0}, NORMAL_SPEED / 2);
    EXPECT_EQ(f.play(8), silence);
    TransportReport report = transport_latest_report(f.playback);
    EXPECT_EQ(report.position, 10u);
    // Eight device frames at half speed are four song frames, which takes the place from 10 to 14.
    EXPECT_EQ(report.advanced, 4u) << "half as many song frames as the call's";
    EXPECT_EQ(report.speed, NORMAL_SPEED / 2);
    // A quarter of the rate over calls of 3 frames: the quarters add up.
    f.request(false, 0, true, {0, 0}, NORMAL_SPEED / 4);
    std::uint32_t went = 0;
    for (int call = 0; call < 4; ++call) {
        // Each call is worth 0.75 of a song frame. If the fraction were dropped between calls,
        // none of the four would advance at all.
        EXPECT_EQ(f.play(3), Numbers(3, -1));
        went += transport_latest_report(f.playback).advanced;
    }
    EXPECT_EQ(went, 3u);
    f.request(false, 0, true, {0, 0}, NORMAL_SPEED);
    // 10 + 4 frames at half speed + 3 at a quarter = 17.
    EXPECT_EQ(f.play(3), (Numbers{17, 18, 19})) << "exact again from the frame reached";
    // Twice the rate wraps a loop at its own frames, and a call that ends
    // on the loop's end reports its start as where it goes on.
    f.request(true, 12, true, {10, 14}, 2 * NORMAL_SPEED);
    // Six song frames from 12: two reach the end at 14, four more go once round and end on it
    // again. The next call must therefore start from 10, and its two frames lead to 12.
    EXPECT_EQ(f.play(3), Numbers(3, -1));
    EXPECT_EQ(f.play(1), Numbers(1, -1));
    report = transport_latest_report(f.playback);
    EXPECT_EQ(report.position, 10u);
    EXPECT_EQ(report.advanced, 2u);
    f.request(false, 0, true, {10, 14}, NORMAL_SPEED);
    EXPECT_EQ(f.play(3), (Numbers{12, 13, 10}));
    // It waits for the render thread and ends at the song's end as at the
    // song's rate.
    f.published = 30;
    f.request(true, 28, true, {0, 0}, 2 * NORMAL_SPEED);
    // The call asks for eight song frames from 28, but only 28 and 29 are published.
    f.play(4);
    report = transport_latest_report(f.playback);
    EXPECT_EQ(report.advanced, 2u);
    EXPECT_EQ(report.waiting, 1u);
    f.published = 100;
    f.request(true, 97, true, {0, 0}, NORMAL_SPEED / 2);
    // Twenty frames at half speed would be ten of the song, and only three are left from 97.
    f.play(20);
    EXPECT_EQ(transport_latest_report(f.playback).ended, 1u);
}

// The frame reached is worked out at once from a count: 15 + 27 uses 5 to reach the end at 20, and
// the other 22 are two rounds of ten and 2 over, giving 12. A start on the end itself is already
// past the loop here and goes on to 25, whereas a move of the device to a loop's end wraps.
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
    // If the loop counted, 105 would lie inside it; as it ends beyond the song, the position stops
    // at 100 instead.
    EXPECT_EQ(advance_position(95, 10, {50, 150}, 100), 100u) << "a loop past the song is none";
}

TEST(ReachedPosition, MovesAtTheSongsRateNoFurtherThanTheCallPlayed) {
    TransportFixture f;
    f.request(true, 10, true, {10, 50});
    play_transport_frames(f.playback, nullptr, 30, SECOND);
    const TransportReport report = transport_latest_report(f.playback);
    // Asks for the position a given time after the call. The tests use half frames to stay clear
    // of a frame boundary, where rounding to nanoseconds could tip the result.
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
    // The time since the call is cut to the 30 frames it played before the lead is added: 10 + 30
    // + 15 = 55, which is 5 past the loop's end and so 15. Adding 30.5 and 15.5 first would give
    // 16.
    EXPECT_EQ(at(30.5 * frame, 15.5 * frame), 15u) << "the lead goes on round the loop";
}

TEST(ReachedPosition, MovesAtTheCallsSpeed) {
    TransportFixture f;
    f.request(true, 10, true, {0, 0}, NORMAL_SPEED / 4);
    play_transport_frames(f.playback, nullptr, 40, SECOND);
    const TransportReport report = transport_latest_report(f.playback);
    // Rounded up, so that a number of these is no shorter than that many frames; rounded down, it
    // could fall just short and lose the last one.
    const std::uint64_t frame_ns = SECOND / synth::SAMPLE_RATE + 1;
    EXPECT_EQ(reached_position(report, SECOND + 20 * frame_ns, TransportFixture::SONG), 15u);
    EXPECT_EQ(reached_position(report, SECOND + 80 * frame_ns, TransportFixture::SONG), 20u) << "no further than the call";
    // Both times are scaled by the speed: 40 frames at a quarter are 10, the lead of 8 is 2, and
    // 10 + 10 + 2 = 22.
    EXPECT_EQ(reached_position(report, SECOND + 40 * frame_ns, TransportFixture::SONG, 8 * frame_ns), 22u);
}

TEST(ReachedPosition, AHoldingDeviceHasNoLead) {
    TransportFixture f;
    f.published = 12;
    f.request(true, 10, true);
    play_transport_frames(f.playback, nullptr, 30, 0);
    const TransportReport report = transport_latest_report(f.playback);
    ASSERT_EQ(report.waiting, 1u);
    // The call played 10 and 11 and then had to wait. A lead of a whole second adds nothing, since
    // the device is not moving.
    EXPECT_EQ(reached_position(report, SECOND, TransportFixture::SONG, SECOND), 12u);
}

// The device played calls of 10 frames, and its reports come to a clock
// that hears them later.
TEST(HeardPosition, ReadsTheReportThatWasSoundingThenAndHoldsAMoveUntilItIsHeard) {
    TransportFixture f;
    ReportHistory history = {};
    constexpr std::uint64_t FRAME_NS = SECOND / synth::SAMPLE_RATE + 1;
    // One device call of ten frames at the given time, counted in frames, with its report put into
    // the history straight away.
    const auto call = [&](std::uint64_t frame_time) {
        play_transport_frames(f.playback, nullptr, 10, frame_time * FRAME_NS);
        report_history_add(history, transport_latest_report(f.playback));
    };
    // Asks what is heard at a given time. The frame last moved to is the answer for as long as no
    // report carrying the latest move has come to be heard.
    const auto heard = [&](std::uint64_t frame_time, std::uint32_t moved_to = 20) {
        return heard_position(history, f.move_serial, moved_to, frame_time * FRAME_NS, TransportFixture::SONG);
    };
    f.request(true, 20, true);
    EXPECT_EQ(heard(0), 20u) << "nothing played yet";
    // These calls begin at song frames 20, 30 and 40, so the time 15 falls five frames into the
    // second and gives 35.
    for (std::uint64_t t : {0, 10, 20}) call(t);
    EXPECT_EQ(heard(5), 25u);
    EXPECT_EQ(heard(15), 35u);
    EXPECT_EQ(heard(25), 45u);
    // The newest report covers times 20 to 30, yet the position runs on beyond its ten frames: 40
    // + 20 = 60.
    EXPECT_EQ(heard(40), 60u) << "past the newest report it plays on";
    // A seek: the frame it went to until the device's sound of it is heard.
    f.published = 90;
    // The published count of 90 leaves exactly one call's worth of frames after the seek; the call
    // after that has to wait.
    f.request(true, 80, true);
    EXPECT_EQ(heard(28, 80), 80u) << "not taken yet";
    call(30);
    // At time 29 the call made at 20 is still sounding, and its report belongs to the earlier
    // move, so the target is given and not 49.
    EXPECT_EQ(heard(29, 80), 80u) << "taken, not heard yet";
    EXPECT_EQ(heard(35, 80), 85u);
    call(40);
    // The call at 40 found nothing to play at 90, so however late the clock, the position stays
    // there.
    EXPECT_EQ(heard(100, 80), 90u) << "waiting where the render thread has not been";
    f.request(true, 50, false);
    call(50);
    EXPECT_EQ(heard(1000, 50), 50u) << "held";
}

}  // namespace
}  // namespace audio
