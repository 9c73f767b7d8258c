// Rendering in chunks: any split of the song gives the frames of one call,
// and nothing is written past the last frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "test_song.h"

namespace {

using namespace synth_test;
using synth::SONG_FRAMES;

constexpr float SENTINEL = -12345.0f;
constexpr std::size_t TAIL = 8;  // floats after the last frame that must stay untouched

void expect_tail_untouched(const std::vector<float>& buffer) {
    for (std::size_t i = 2 * std::size_t(SONG_FRAMES); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], SENTINEL) << i;
}

TEST(ChunkedRendering, AnySplitGivesTheFramesOfOneCall) {
    TestSong tables = busy_song();
    const Song song = tables.song();

    auto whole = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*whole, song));
    std::vector<float> reference(2 * std::size_t(SONG_FRAMES) + TAIL, SENTINEL);
    EXPECT_EQ(synth::synth_render_frames(*whole, reference.data(), SONG_FRAMES + 1000), SONG_FRAMES);
    expect_tail_untouched(reference);
    EXPECT_EQ(synth::synth_render_frames(*whole, reference.data(), 100), 0u);
    expect_tail_untouched(reference);

    // Chunks around the tick length and odd sizes, so that chunk edges fall
    // on every kind of sample within a tick.
    const std::uint32_t sizes[] = {1, 2, 4857, 4858, 4859, 4860, 9718, 100003, 1, 3, 77744};
    auto chunked = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*chunked, song));
    std::vector<float> buffer(reference.size(), SENTINEL);
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < SONG_FRAMES; ++i) {
        const std::uint32_t ask = sizes[i % std::size(sizes)];
        const std::uint32_t got = synth::synth_render_frames(*chunked, buffer.data(), ask);
        ASSERT_EQ(got, std::min(ask, SONG_FRAMES - done)) << "at frame " << done;
        done += got;
        ASSERT_EQ(chunked->frames_rendered, done);
    }
    EXPECT_EQ(synth::synth_render_frames(*chunked, buffer.data(), 1), 0u);
    expect_tail_untouched(buffer);

    const auto mismatch = std::mismatch(buffer.begin(), buffer.end(), reference.begin(), [](float a, float b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    });
    EXPECT_EQ(mismatch.first, buffer.end()) << "first differing frame " << (mismatch.first - buffer.begin()) / 2;
    // The song is not silence, so the comparison means something.
    EXPECT_GT(std::count_if(reference.begin(), reference.end() - TAIL, [](float x) { return x != 0.0f; }),
              std::ptrdiff_t(SONG_FRAMES));
}

}  // namespace
