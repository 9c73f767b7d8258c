// The player's sound as the device plays it, on the test audio backend: the
// render thread runs for real, and the device's frames after a seek, a loop
// and a pause are the song's own frames, counted from the exact sample. A
// song that cannot be rendered is said, not shown as a render at 0 %.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/device.h"
#include "audio/test/test_system_device.h"
#include "audio/transport_playback.h"
#include "player/player_sound.h"
#include "player/transport.h"
#include "synth/song.h"
#include "tests/synth/test_song.h"

namespace player {
namespace {

constexpr std::uint32_t END = synth::SONG_FRAMES;
constexpr std::uint32_t PULL = 1024;

// Static, as in the player: far too large for the stack.
PlayerSound sound;
const audio::TransportPlayback& playback = sound.playback;

// The song, rendered apart, as far as the test listens.
std::vector<float> reference(std::uint32_t frames) {
    auto synth = std::make_unique<synth::Synth>();
    EXPECT_TRUE(synth::synth_load(*synth, synth::builtin_song));
    std::vector<float> song(2 * std::size_t{frames});
    synth::synth_render_next(*synth, song.data(), frames);
    return song;
}

// The song frames the device played (silence while it waited or held is
// left out) until it has played `least` of them, or over `calls` pulls;
// and the frames of silence. A device that waits gives the render thread
// a moment before it is asked again.
struct Heard {
    std::vector<float> frames;
    std::uint32_t silent = 0;
};

Heard pull(std::uint32_t least, int calls = 1'000'000) {
    Heard heard;
    for (int call = 0; call < calls && heard.frames.size() / 2 < least; ++call) {
        const std::vector<float> out = audio::test::system_device_pull(PULL);
        const audio::TransportReport report = audio::transport_latest_report(playback);
        heard.frames.insert(heard.frames.end(), out.begin(), out.begin() + 2 * report.advanced);
        heard.silent += PULL - report.advanced;
        for (std::uint32_t k = report.advanced; k < PULL; ++k) EXPECT_EQ(out[2 * k], 0.0f) << "after the song frames";
        if (report.waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return heard;
}

// Whether `heard` is the song from `first` on, following the loop.
::testing::AssertionResult is_song_from(const Heard& heard, const std::vector<float>& song, std::uint32_t first,
                                        audio::Loop loop = {0, 0}) {
    std::uint32_t frame = first;
    for (std::size_t n = 0; n < heard.frames.size() / 2; ++n) {
        if (heard.frames[2 * n] != song[2 * std::size_t{frame}] || heard.frames[2 * n + 1] != song[2 * std::size_t{frame} + 1])
            return ::testing::AssertionFailure() << "heard frame " << n << " is not song frame " << frame;
        frame = audio::advance_position(frame, 1, loop, END);
    }
    return ::testing::AssertionSuccess() << heard.frames.size() / 2 << " frames";
}

TEST(PlayerSound, SeeksLoopsAndPausesLandOnTheExactSongFrames) {
    const std::uint32_t at = frame_at_seconds(30, END);
    ASSERT_EQ(at, 1'323'000u);
    const std::vector<float> song = reference(at + 15 * synth::SAMPLE_RATE);

    player_sound_prepare(sound, synth::builtin_song);
    std::string reason;
    ASSERT_TRUE(player_sound_render(sound, reason)) << reason;
    ASSERT_TRUE(player_sound_play(sound, nullptr, nullptr, false, reason));
    ASSERT_TRUE(reason.empty()) << reason;
    ASSERT_EQ(sound.device.kind, audio::DeviceKind::system);
    Transport transport = make_transport(END, at, true);
    audio::transport_send(sound.playback, device_request(transport, true));

    // Pulled far faster than real time: the device overtakes the render
    // thread, waits, and goes on without losing a frame.
    Heard heard = pull(4 * synth::SAMPLE_RATE);
    EXPECT_GT(heard.silent, 0u) << "the device never waited; the test shows less than it should";
    EXPECT_TRUE(is_song_from(heard, song, at));
    std::uint32_t reached = at + std::uint32_t(heard.frames.size() / 2);

    // A seek lands on the exact frame, whatever the device was playing.
    const std::uint32_t target = at + 5 * synth::SAMPLE_RATE + 12345;
    audio::transport_send(sound.playback, seek_to(transport, target));
    heard = pull(4 * synth::SAMPLE_RATE);
    EXPECT_TRUE(is_song_from(heard, song, target));
    reached = target + std::uint32_t(heard.frames.size() / 2);

    // Marking the loop's end plays from its start again, and it comes round
    // sample-exactly, again and again.
    const std::uint32_t loop_start = reached - 3000;
    audio::transport_send(sound.playback, mark_loop_start(transport, loop_start));
    audio::transport_send(sound.playback, mark_loop_end(transport, reached));
    heard = pull(12 * 3000 + 5);
    EXPECT_EQ(heard.silent, 0u);
    EXPECT_TRUE(is_song_from(heard, song, loop_start, {loop_start, reached}));

    // Held: silence, and the place is kept.
    const audio::TransportReport before = audio::transport_latest_report(playback);
    const std::uint32_t now = audio::advance_position(before.position, before.advanced, before.loop, END);
    audio::transport_send(sound.playback, toggle_play(transport, now));
    heard = pull(1, 3);
    EXPECT_EQ(heard.frames.size(), 0u);
    EXPECT_EQ(heard.silent, 3 * PULL);
    audio::transport_send(sound.playback, toggle_play(transport, 0));
    heard = pull(2 * PULL);
    EXPECT_TRUE(is_song_from(heard, song, now, transport_loop(transport)));
    player_sound_end(sound);
    EXPECT_FALSE(audio::test::system_device_running());
}

TEST(PlayerSound, ASongThatCannotBeRenderedIsSaidAndTheNullDeviceKeepsTimeWithoutADevice) {
    synth_test::TestSong tables;
    tables.programs[0] = synth_test::sink();  // an instrument must begin with an envelope
    const synth::Song faulty = tables.song();
    auto broken = std::make_unique<PlayerSound>();
    player_sound_prepare(*broken, faulty);
    // While it renders, a waiting device shows how far it has got.
    EXPECT_EQ(sound_notice(*broken, true, 0).rfind("rendering the song: 0%, to play from ", 0), 0u);
    EXPECT_EQ(sound_notice(*broken, false, 0), "");

    std::string reason;
    ASSERT_TRUE(player_sound_render(*broken, reason)) << reason;
    audio::test::system_device_refuses = true;
    ASSERT_TRUE(player_sound_play(*broken, nullptr, nullptr, false, reason));
    audio::test::system_device_refuses = false;
    EXPECT_EQ(reason, "the test device refuses");
    EXPECT_EQ(broken->device.kind, audio::DeviceKind::null);
    audio::render_job_wait_for(broken->render, 1, [] { std::this_thread::yield(); });

    EXPECT_TRUE(render_failed(*broken, reason));
    EXPECT_NE(reason.find("must begin with an envelope"), std::string::npos) << reason;
    EXPECT_FALSE(rendering(*broken));
    EXPECT_EQ(frames_rendered(*broken), 0u);
    // Said whether or not the device waits, never as a render at 0 %.
    for (bool waiting : {true, false})
        EXPECT_EQ(sound_notice(*broken, waiting, 0), "the song could not be rendered: " + reason);
    player_sound_end(*broken);
}

}  // namespace
}  // namespace player
