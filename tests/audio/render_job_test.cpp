// The render thread publishes its finished-frame count with release order;
// a reader that acquires the count sees those frames final.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/synth/test_song.h"

namespace {

using namespace synth_test;
using synth::SONG_FRAMES;

// Cheap to render, so that the test stays quick under ThreadSanitizer: one
// voice playing notes, the master section passing the main pairs on.
TestSong light_song() {
    TestSong song;
    song.programs[0] = {envelope(16, 64, 64, 64, 128),
                        oscillator(64, 64, 0, 80, 90, 100, synth::Oscillator::TRIANGLE_SAW),
                        stack_op(synth::StackOp::MULTIPLY), pan(), output(96, 96)};
    const int melody = song.add_pattern(rows({60, 1, 0, 0, 64, 1, 1, 0, 67, 0, 72, 1, 0, 0, 0, 0}));
    for (std::uint32_t p = 0; p < synth::PATTERNS_PER_TRACK; ++p) song.play(0, int(p), melody);
    return song;
}

TEST(Threaded, PublishedFramesAreFinal) {
    TestSong tables = light_song();
    const Song song = tables.song();
    auto rendering = std::make_unique<Synth>();
    auto reference = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*rendering, song));
    ASSERT_TRUE(synth::synth_load(*reference, song));

    constexpr float SENTINEL = -12345.0f;
    std::vector<float> buffer(2 * std::size_t(SONG_FRAMES) + 2, SENTINEL);
    std::vector<float> expected(2 * std::size_t(SONG_FRAMES));  // only the checked frames are rendered
    std::atomic<std::uint32_t> published{0};

    std::thread render([&] { synth::synth_render(*rendering, buffer.data(), published); });

    // Read only what has been published, for the first ticks; render the
    // reference alongside while waiting. Then let the render thread finish.
    constexpr std::uint32_t CHECKED_FRAMES = 256 * synth::TICK_LENGTH;
    std::uint32_t checked = 0;
    while (checked < CHECKED_FRAMES) {
        const std::uint32_t count = published.load(std::memory_order_acquire);
        // Published after whole ticks, never backwards.
        if (count < checked || count > SONG_FRAMES || count % synth::TICK_LENGTH != 0) {
            ADD_FAILURE() << "published count went from " << checked << " to " << count;
            break;
        }
        if (count == checked) {
            if (reference->frames_rendered < CHECKED_FRAMES)
                synth::synth_render_next(*reference, expected.data() + 2 * std::size_t(reference->frames_rendered),
                                         synth::TICK_LENGTH);
            else
                std::this_thread::yield();
            continue;
        }
        const std::uint32_t end = std::min(count, CHECKED_FRAMES);
        if (reference->frames_rendered < end)
            synth::synth_render_next(*reference, expected.data() + 2 * std::size_t(reference->frames_rendered),
                                     end - reference->frames_rendered);
        if (std::memcmp(buffer.data() + 2 * std::size_t(checked), expected.data() + 2 * std::size_t(checked),
                        (end - checked) * 2 * sizeof(float)) != 0) {
            ADD_FAILURE() << "frames " << checked << " to " << end << " differ from the reference";
            break;
        }
        checked = end;
    }
    render.join();

    EXPECT_EQ(published.load(), SONG_FRAMES);
    EXPECT_EQ(buffer[2 * std::size_t(SONG_FRAMES)], SENTINEL);
    EXPECT_EQ(buffer[2 * std::size_t(SONG_FRAMES) + 1], SENTINEL);
}

}  // namespace
