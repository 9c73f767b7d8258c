// The transport's commands and the device requests they make.
#include "player/transport.h"

#include <gtest/gtest.h>

namespace player {
namespace {

constexpr std::uint32_t END = synth::SONG_FRAMES;

// The transport is made at 1000 but paused with the device at 5000, and it is the 5000 that it
// holds.
TEST(Transport, PauseHoldsTheTimeTheDeviceHadReached) {
    Transport t = make_transport(END, 1000, true);
    audio::TransportRequest r = toggle_play(t, 5000);
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(r.playing, 0u);
    EXPECT_EQ(r.position, 5000u);
    // A request is itself a move when both serials are equal; an older move_serial leaves the
    // device where it is.
    EXPECT_EQ(r.move_serial, r.serial) << "the device is sent back to the frame shown";
    // Held, "now" means the held frame, whatever the device says.
    r = seek_by(t, 99999, SMALL_SEEK);
    EXPECT_EQ(r.position, 5000u + SMALL_SEEK);
    r = toggle_play(t, 123);
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(r.position, 5000u + SMALL_SEEK);
    EXPECT_EQ(r.playing, 1u);
}

// Both ends are legal positions. From 100, a small step back would fall below 0 and lands on 0,
// while from END - 10 a step forward lands on END itself.
TEST(Transport, SeeksClampToTheSong) {
    struct Case {
        std::uint32_t now;
        std::int64_t by;
        std::uint32_t lands;
    };
    // Signed copies, so that -SMALL is a true negative offset; an unsigned constant negated would
    // wrap to a huge one.
    constexpr std::int64_t SMALL = SMALL_SEEK, LARGE = LARGE_SEEK;
    for (const Case& c : {Case{100000, -SMALL, 100000 - SMALL_SEEK}, Case{100, -SMALL, 0}, Case{0, -LARGE, 0},
                          Case{END - 10, SMALL, END}, Case{END, LARGE, END}, Case{7, LARGE, 7 + LARGE_SEEK}}) {
        Transport t = make_transport(END, 0, true);
        EXPECT_EQ(seek_by(t, c.now, c.by).position, c.lands) << c.now << " by " << c.by;
        EXPECT_TRUE(t.playing) << "a seek keeps playing";
    }
    Transport t = make_transport(END, 0, false);
    // Absolute seeks clamp as the relative ones do, and a held song stays held.
    EXPECT_EQ(seek_to(t, -5).position, 0u);
    EXPECT_EQ(seek_to(t, std::int64_t{END} + 1).position, END);
    EXPECT_FALSE(t.playing);
}

// A step adds or takes 735 frames without snapping to a grid: 1480 goes to 2215 and back to 1480,
// keeping the odd 10 frames.
TEST(Transport, FrameStepsAreASixtiethOfASecondAndHoldTheSong) {
    Transport t = make_transport(END, 2 * FRAME_STEP + 10, false);
    EXPECT_EQ(step_frame(t, 0, 1).position, 3 * FRAME_STEP + 10);
    EXPECT_EQ(step_frame(t, 0, -1).position, 2 * FRAME_STEP + 10);
    t = make_transport(END, 0, true);
    // The first step takes the device's 50000 and holds at 49265. The next one is told 0 but
    // counts from the held frame, giving 48530.
    const audio::TransportRequest r = step_frame(t, 50000, -1);
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(r.playing, 0u);
    EXPECT_EQ(r.position, 50000 - FRAME_STEP) << "from where the song played";
    EXPECT_EQ(step_frame(t, 0, -1).position, 50000 - 2 * FRAME_STEP);
    t = make_transport(END, 100, false);
    EXPECT_EQ(step_frame(t, 0, -1).position, 0u);
    EXPECT_EQ(FRAME_STEP, 735u);
}

TEST(Transport, TheLoopRunsBetweenItsMarks) {
    struct Case {
        Mark start, end;
        audio::Loop loop;
    };
    // A start mark alone makes no loop, an end mark alone loops from the song's beginning, and
    // marks set in reverse order are swapped. Two marks on the same frame give an empty loop
    // there, not {0, 0}.
    for (const Case& c : {Case{{false, 0}, {false, 0}, {0, 0}}, Case{{true, 500}, {false, 0}, {0, 0}},
                          Case{{false, 0}, {true, 800}, {0, 800}}, Case{{true, 500}, {true, 800}, {500, 800}},
                          Case{{true, 800}, {true, 500}, {500, 800}}, Case{{true, 500}, {true, 500}, {500, 500}}}) {
        Transport t = make_transport(END, 0, false);
        t.loop_start_mark = c.start;
        t.loop_end_mark = c.end;
        const audio::Loop loop = transport_loop(t);
        EXPECT_EQ(loop.start, c.loop.start);
        EXPECT_EQ(loop.end, c.loop.end);
    }
}

// The device stands on the new end at the moment of marking, so the request has to carry a move
// back to 10000 as well as the loop.
TEST(Transport, MarkingTheLoopsEndWhilePlayingThereGoesBackToItsStart) {
    Transport t = make_transport(END, 0, true);
    audio::TransportRequest r = mark_loop_start(t, 10000);
    EXPECT_NE(r.move_serial, r.serial) << "marking the start moves nothing";
    r = mark_loop_end(t, 30000);
    EXPECT_EQ(r.move_serial, r.serial);
    EXPECT_EQ(r.position, 10000u);
    EXPECT_EQ(r.loop.start, 10000u);
    EXPECT_EQ(r.loop.end, 30000u);
    EXPECT_TRUE(t.playing);
    // Held, marking moves nothing; clearing takes the loop away.
    t = make_transport(END, 30000, false);
    mark_loop_start(t, 0);
    // The 0 handed in as the device's time does not reach the request: the held 30000 stays, and
    // with no move the serials differ.
    r = mark_loop_end(t, 0);
    EXPECT_NE(r.move_serial, r.serial);
    EXPECT_EQ(r.position, 30000u);
    r = clear_loop(t);
    EXPECT_EQ(r.loop.end, 0u);
    EXPECT_FALSE(t.loop_start_mark.set);
}

TEST(Transport, ScrubbingHoldsTheSongUnderThePointerThenPlaysOnIfItPlayed) {
    Transport t = make_transport(END, 0, true);
    // Beginning a scrub must remember whether the song played, because its requests all hold the
    // device until scrub_end brings the playing back.
    audio::TransportRequest r = scrub_begin(t, 400000);
    EXPECT_EQ(r.playing, 0u);
    EXPECT_EQ(r.position, 400000u);
    r = scrub_move(t, 600000);
    EXPECT_EQ(r.playing, 0u);
    EXPECT_EQ(r.position, 600000u);
    r = scrub_end(t, 650000);
    EXPECT_EQ(r.playing, 1u);
    EXPECT_EQ(r.position, 650000u);
    EXPECT_FALSE(t.scrubbing);

    t = make_transport(END, 0, false);
    scrub_begin(t, 400000);
    EXPECT_EQ(scrub_end(t, 200000).playing, 0u) << "held before, held after";
}

TEST(Transport, TheEndHoldsAndPlayThereStartsAgain) {
    Transport t = make_transport(END, END - 5, true);
    // The position is set to END whatever frame was stored before, here END - 5.
    audio::TransportRequest r = reached_end(t);
    EXPECT_EQ(r.position, END);
    EXPECT_EQ(r.playing, 0u);
    // Held at END there is nothing left to play, so play goes to 0 instead of resuming in place.
    r = toggle_play(t, 0);
    EXPECT_EQ(r.position, 0u);
    EXPECT_EQ(r.playing, 1u);
}

TEST(Transport, RequestsCountAndRememberTheLatestMove) {
    Transport t = make_transport(END, 0, true);
    const audio::TransportRequest first = device_request(t, true);
    const audio::TransportRequest loop = mark_loop_start(t, 10);
    // Marking takes the next serial but keeps the older move_serial, so a report of the first move
    // still counts as up to date. The seek below is a newer move and makes that same report stale.
    EXPECT_EQ(loop.serial, first.serial + 1);
    EXPECT_EQ(loop.move_serial, first.serial);
    audio::TransportReport report = {};
    report.move_serial = first.serial;
    EXPECT_TRUE(device_has_moved(t, report));
    seek_to(t, 5);
    EXPECT_FALSE(device_has_moved(t, report));
}

// Speeds count quarters of the normal one, so 4 is 1x. From 4 the rows give 2, 1, 1 again at the
// lower end, then three steps up through 2 and 4 to 8, where one more changes nothing.
TEST(Transport, SpeedStepsThroughItsTableWithoutMovingTheSong) {
    Transport t = make_transport(END, 1000, true);
    EXPECT_EQ(t.speed, audio::NORMAL_SPEED);
    struct Step {
        int steps;
        std::uint32_t speed;
        const char* text;
    };
    for (const Step& s : {Step{-1, 2, "1/2x"}, Step{-1, 1, "1/4x"}, Step{-1, 1, "1/4x"}, Step{3, 8, "2x"},
                          Step{1, 8, "2x"}, Step{-1, 4, "1x"}}) {
        const audio::TransportRequest r = change_speed(t, s.steps);
        EXPECT_EQ(r.speed, s.speed) << s.text;
        EXPECT_EQ(speed_text(t.speed), s.text);
        EXPECT_NE(r.move_serial, r.serial) << "the song goes on from where it is";
        EXPECT_EQ(r.playing, 1u);
    }
    // From a speed between the table's, a step goes to its neighbour on that side.
    set_speed(t, 3);
    EXPECT_EQ(speed_text(t.speed), "3/4x");
    EXPECT_EQ(change_speed(t, -1).speed, 2u);
    set_speed(t, 3);
    EXPECT_EQ(change_speed(t, 1).speed, 4u);
    // A speed set directly is clamped to 1 to 8, but values between the table's, such as the 3
    // above, are kept.
    EXPECT_EQ(set_speed(t, 0).speed, 1u);
    EXPECT_EQ(set_speed(t, 99).speed, 8u);
    EXPECT_EQ(speed_text(6), "1 1/2x");
    EXPECT_EQ(seek_to(t, 5).speed, 8u) << "every request carries the speed";
}

TEST(Transport, TimesInFramesMillisecondsAndText) {
    EXPECT_EQ(frame_at_seconds(30, END), 1'323'000u);
    // 60.0005 seconds are 2646022.05 frames at 44100 a second, so the fraction is dropped; times
    // outside the song clamp to its ends.
    EXPECT_EQ(frame_at_seconds(60.0005, END), 2'646'022u);
    EXPECT_EQ(frame_at_seconds(-1, END), 0u);
    EXPECT_EQ(frame_at_seconds(1000, END), END);
    EXPECT_EQ(frame_milliseconds(2'646'000), 60000);
    EXPECT_EQ(frame_milliseconds(2'646'000 + SMALL_SEEK), 61000);
    // 735 frames last 16.67 ms, so milliseconds are rounded to the nearest and not cut to 16.
    EXPECT_EQ(frame_milliseconds(FRAME_STEP), 17);
    EXPECT_EQ(time_text(END), "2:45.713");
    // 61.007 seconds fall between two frames, and the text must still give back the same
    // millisecond.
    EXPECT_EQ(time_text(frame_at_seconds(61.007, END)), "1:01.007");
    EXPECT_EQ(time_text(0), "0:00.000");
}

}  // namespace
}  // namespace player
