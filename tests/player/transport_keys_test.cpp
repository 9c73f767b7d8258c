// What each key press asks of the transport, held down or not.
#include "player/transport_keys.h"

#include <gtest/gtest.h>

namespace player {
namespace {

constexpr std::uint32_t END = synth::SONG_FRAMES;
// Far enough into the song that a large seek back is not clamped. The transports below are made at
// frame 0, so a position counted from NOW proves that the key used the device's time and not the
// stored one.
constexpr std::uint32_t NOW = 10 * RATE;  // where the device has reached

InputEvent press(Key key, bool shift = false, bool repeat = false) {
    InputEvent event = {};
    event.type = InputType::key;
    event.key = key;
    event.shift = shift;
    event.repeat = repeat;
    return event;
}

TEST(TransportKeys, EachKeyGivesItsCommandAndARepeatOnlyWhereHoldingMeansMore) {
    struct Case {
        InputEvent event;
        bool taken;
        // Compared only when the key is taken; the 0 in the other rows is a filler.
        std::uint32_t position;  // the request's
        bool playing;
    };
    // Space and loop_start act once per press, so their repeats are refused, while seeks and frame
    // steps go on when held. Frame steps also stop the playing, and hud and quit are left for
    // others to handle.
    for (const Case& c : {Case{press(Key::space), true, NOW, false},
                          Case{press(Key::space, false, true), false, 0, true},
                          Case{press(Key::right), true, NOW + SMALL_SEEK, true},
                          Case{press(Key::left, true, true), true, NOW - LARGE_SEEK, true},
                          Case{press(Key::frame_forward), true, NOW + FRAME_STEP, false},
                          Case{press(Key::frame_back, false, true), true, NOW - FRAME_STEP, false},
                          Case{press(Key::home), true, 0, true},
                          Case{press(Key::loop_start, false, true), false, 0, true},
                          Case{press(Key::hud), false, 0, true},
                          Case{press(Key::quit), false, 0, true}}) {
        // Made anew for each case, so that a pause or a step in one row cannot change what the
        // next starts from.
        Transport transport = make_transport(END, 0, true);
        audio::TransportRequest request = {};
        const int key = int(c.event.key);
        ASSERT_EQ(transport_key(transport, c.event, NOW, request), c.taken) << "key " << key;
        EXPECT_EQ(transport.playing, c.playing) << "key " << key;
        if (c.taken) {
            EXPECT_EQ(request.position, c.position) << "key " << key;
        }
    }
}

TEST(TransportKeys, MinusAndPlusStepTheSpeedWithinItsTableAndTheSongStaysWhereItIs) {
    Transport transport = make_transport(END, 0, true);
    audio::TransportRequest request = {};
    // Taken before any key, as the number of the last real move, which the speed requests must go
    // on carrying.
    const std::uint32_t moved = transport.move_serial;
    struct Step {
        Key key;
        std::uint32_t speed;
    };
    // Held down, the keys go on stepping, and stop at the table's ends.
    for (const Step& step : {Step{Key::faster, 8}, Step{Key::faster, 8}, Step{Key::slower, 4}, Step{Key::slower, 2},
                             Step{Key::slower, 1}, Step{Key::slower, 1}, Step{Key::faster, 2}, Step{Key::faster, 4}}) {
        // A press at the table's end still counts as taken: the second faster stays at 8 and yet
        // returns true.
        ASSERT_TRUE(transport_key(transport, press(step.key, false, true), NOW, request));
        EXPECT_EQ(request.speed, step.speed);
        EXPECT_EQ(transport.speed, step.speed);
        EXPECT_EQ(request.move_serial, moved) << "a new speed does not move the device";
        EXPECT_TRUE(transport.playing);
    }
}

}  // namespace
}  // namespace player
