// Rendering in chunks: any split of the song gives the frames of one call,
// and nothing is written past the last frame. Loading a song into a machine
// that has rendered gives a fresh machine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "test_song.h"

namespace {

using namespace synth_test;
using synth::SONG_FRAMES;

// Buffers are filled with it before rendering, so a float that still holds it counts as unwritten.
// It is stored and not computed with, so exact comparison works.
constexpr float SENTINEL = -12345.0f;
constexpr std::size_t TAIL = 8;  // floats after the last frame that must stay untouched

// ASSERT_EQ leaves this helper at the first changed float, not the calling test, which goes on to
// its later checks.
void expect_tail_untouched(const std::vector<float>& buffer) {
    for (std::size_t i = 2 * std::size_t(SONG_FRAMES); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], SENTINEL) << i;
}

TEST(ChunkedRendering, AnySplitGivesTheFramesOfOneCall) {
    TestSong tables = busy_song();
    const Song song = tables.song();

    auto whole = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*whole, song));
    std::vector<float> reference(2 * std::size_t(SONG_FRAMES) + TAIL, SENTINEL);
    // A request for 1000 frames too many must be cut to what the song has left. The TAIL floats
    // are room for four more frames, enough to show a write just past the end.
    EXPECT_EQ(synth::synth_render_next(*whole, reference.data(), SONG_FRAMES + 1000), SONG_FRAMES);
    expect_tail_untouched(reference);
    // Once the song is over, a further call must return 0 and write nothing, so the tail is
    // checked again.
    EXPECT_EQ(synth::synth_render_next(*whole, reference.data() + 2 * std::size_t(SONG_FRAMES), 100), 0u);
    expect_tail_untouched(reference);

    // Chunks around the tick length and odd sizes, so that chunk edges fall
    // on every kind of sample within a tick.
    const std::uint32_t sizes[] = {1, 2, 4857, 4858, 4859, 4860, 9718, 100003, 1, 3, 77744};
    auto chunked = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*chunked, song));
    std::vector<float> buffer(reference.size(), SENTINEL);
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < SONG_FRAMES; ++i) {
        // The list repeats until the song is done. One pass is 206906 frames, 42 ticks of 4859 and
        // 2828 over, so the next pass cuts the ticks at other places.
        const std::uint32_t ask = sizes[i % std::size(sizes)];
        const std::uint32_t got = synth::synth_render_next(*chunked, buffer.data() + 2 * std::size_t(done), ask);
        // The last chunk is usually cut short, hence the minimum. Both its sides are at least 1
        // here, so a call that returns 0 fails at once instead of looping forever.
        ASSERT_EQ(got, std::min(ask, SONG_FRAMES - done)) << "at frame " << done;
        done += got;
        ASSERT_EQ(chunked->frames_rendered, done);
    }
    EXPECT_EQ(synth::synth_render_next(*chunked, buffer.data() + 2 * std::size_t(done), 1), 0u);
    expect_tail_untouched(buffer);

    // Comparing bytes tells +0.0 from -0.0, which == would not. The tails hold the sentinel in
    // both buffers and so compare equal.
    const auto mismatch = std::mismatch(buffer.begin(), buffer.end(), reference.begin(), [](float a, float b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    });
    EXPECT_EQ(mismatch.first, buffer.end()) << "first differing frame " << (mismatch.first - buffer.begin()) / 2;
    // The song is not silence, so the comparison means something.
    EXPECT_GT(std::count_if(reference.begin(), reference.end() - TAIL, [](float x) { return x != 0.0f; }),
              std::ptrdiff_t(SONG_FRAMES));
}

TEST(Reload, GivesTheMachineItsFreshState) {
    TestSong busy_tables = busy_song();
    const Song busy = busy_tables.song();
    TestSong broken_tables = busy_song();
    // The empty program must be in place before song() is called; synth_load is expected to refuse
    // the result, as asserted below.
    broken_tables.programs[2].clear();
    const Song broken = broken_tables.song();
    using synth::RenderPath;
    struct Case {
        const char* name;
        Song first;
        RenderPath first_path;
        std::uint32_t rendered;
        bool failed_load_between;
        Song second;
        RenderPath second_path;
    };
    // The first renderings stop inside a tick, for example 77 frames into the fourth or, after
    // 20000 frames, 564 into the fifth, so the second load meets a machine with notes and counters
    // under way.
    const Case cases[] = {
        {"the built-in song again", synth::builtin_song, RenderPath::fastest, 3 * synth::TICK_LENGTH + 77, false,
         synth::builtin_song, RenderPath::fastest},
        {"another song after the built-in one", synth::builtin_song, RenderPath::fastest, 30011, false, busy,
         RenderPath::general},
        {"the built-in song after another", busy, RenderPath::general, 20000, false, synth::builtin_song,
         RenderPath::fastest},
        {"after a song that failed to load", synth::builtin_song, RenderPath::general, 20000, true, busy,
         RenderPath::general},
    };
    // 9723 frames: two whole ticks and the start of a third, so rows are read at three ticks after
    // the reload.
    constexpr std::uint32_t FRAMES = 2 * synth::TICK_LENGTH + 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reused = std::make_unique<Synth>();
        std::vector<float> scratch(2 * std::size_t(c.rendered));
        ASSERT_TRUE(synth::synth_load(*reused, c.first, c.first_path));
        ASSERT_EQ(synth::synth_render_next(*reused, scratch.data(), c.rendered), c.rendered);
        if (c.failed_load_between) {
            ASSERT_FALSE(synth::synth_load(*reused, broken));
            // A refused load must leave a machine that renders nothing, not one that plays on with
            // the earlier song.
            EXPECT_EQ(synth::synth_render_next(*reused, scratch.data(), 1), 0u);
        }
        ASSERT_TRUE(synth::synth_load(*reused, c.second, c.second_path));

        // Loaded with the same song and path as the reused machine, so any difference between the
        // two comes from what was rendered before.
        auto fresh = std::make_unique<Synth>();
        ASSERT_TRUE(synth::synth_load(*fresh, c.second, c.second_path));
        // These values are pinned by themselves, since comparing the two machines shows only that
        // they agree.
        EXPECT_EQ(reused->frames_rendered, 0u);
        EXPECT_EQ(reused->noise_seed, 1);
        EXPECT_TRUE(same_state(*reused, *fresh));

        std::vector<float> expected(2 * FRAMES), actual(2 * FRAMES);
        ASSERT_EQ(synth::synth_render_next(*fresh, expected.data(), FRAMES), FRAMES);
        ASSERT_EQ(synth::synth_render_next(*reused, actual.data(), FRAMES), FRAMES);
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0);
        // Compared again after rendering, because state left over from the first song might not be
        // heard within these few ticks.
        EXPECT_TRUE(same_state(*reused, *fresh));
    }
}

}  // namespace
