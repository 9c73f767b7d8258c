// The player's render thread's work, run here on the test's own thread: the
// song it writes is the song, bit for bit, and its level meters hear each
// voice apart.
#include "player/voice_levels.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "../synth/md5.h"
#include "synth/song.h"

namespace player {
namespace {

static_assert(std::endian::native == std::endian::little, "the digest is of little-endian floats");

struct Rendered {
    std::unique_ptr<synth::Synth> synth = std::make_unique<synth::Synth>();
    std::unique_ptr<VoiceLevels> levels = std::make_unique<VoiceLevels>();
    std::vector<float> buffer = std::vector<float>(2 * std::size_t{synth::SONG_FRAMES});
    std::atomic<std::uint32_t> published{0};
    std::atomic<std::uint32_t> ended{0};
    SongRender job = {synth.get(), buffer.data(), levels.get(), &published, &ended, {}};

    Rendered() {
        render_song_with_levels(&job);
    }
};

const Rendered& rendered() {
    static const Rendered* once = new Rendered;
    return *once;
}

TEST(SongRender, WritesTheSongBitForBit) {
    const Rendered& r = rendered();
    EXPECT_EQ(r.published.load(), synth::SONG_FRAMES);
    EXPECT_EQ(r.ended.load(), 1u);
    synth_test::Md5 md5;
    md5.update(reinterpret_cast<const std::uint8_t*>(r.buffer.data()), r.buffer.size() * sizeof(float));
    EXPECT_EQ(md5.hex_digest(), SONG_DIGEST);
}

TEST(SongRender, EachMeterHearsItsOwnVoice) {
    const Rendered& r = rendered();
    // Before tick 128 only voice 1 sounds.
    const std::uint32_t quiet_slots = 128 * synth::TICK_LENGTH / LEVEL_SLOT_FRAMES;
    std::uint32_t voice1_heard = 0;
    for (std::uint32_t slot = 0; slot < quiet_slots; ++slot) {
        for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
            if (voice == 1)
                voice1_heard += r.levels->peak[slot][voice] > 0;
            else
                ASSERT_EQ(r.levels->peak[slot][voice], 0.0f) << "voice " << voice << ", slot " << slot;
        }
    }
    EXPECT_GT(voice1_heard, quiet_slots / 2);
    // Every voice is heard somewhere, none beyond what a voice can hand on.
    for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
        float loudest = 0;
        for (std::uint32_t slot = 0; slot < LEVEL_SLOTS; ++slot) loudest = std::max(loudest, r.levels->peak[slot][voice]);
        EXPECT_GT(loudest, 0.01f) << "voice " << voice;
        EXPECT_LT(loudest, 100.0f) << "voice " << voice;
    }
}

TEST(SongRender, AMeterReadsOnlyWhatIsPublished) {
    const Rendered& r = rendered();
    const std::uint32_t position = 200 * synth::TICK_LENGTH;
    float levels[synth::VOICE_COUNT];
    voice_levels_at(r.job, position, levels);
    float loudest = 0;
    for (float level : levels) loudest = std::max(loudest, level);
    EXPECT_GT(loudest, 0.0f);

    SongRender earlier = r.job;
    // Nothing published yet: nothing heard.
    std::atomic<std::uint32_t> nothing{0};
    earlier.frames_published = &nothing;
    voice_levels_at(earlier, position, levels);
    for (float level : levels) EXPECT_EQ(level, 0.0f);
}

}  // namespace
}  // namespace player
