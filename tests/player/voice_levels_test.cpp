// The player's render job, run here on the test's own thread: the song it
// writes into the player's buffer is the song, bit for bit, and its level
// meters hear each voice apart.
#include "audio/voice_levels.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "capture/parts/md5.h"
#include "player/player_sound.h"
#include "synth/song.h"

namespace player {
namespace {

using audio::LEVEL_SLOT_FRAMES;
using audio::LEVEL_SLOTS;
using audio::VoiceLevels;
using audio::voice_levels_at;

static_assert(std::endian::native == std::endian::little, "the digest is of little-endian floats");

struct Rendered {
    std::unique_ptr<PlayerSound> sound = std::make_unique<PlayerSound>();
    const VoiceLevels* levels = &sound->levels;

    Rendered() {
        player_sound_prepare(*sound, synth::builtin_song);
        audio::render_job_run(sound->render);
    }
};

const Rendered& rendered() {
    static const Rendered* once = new Rendered;
    return *once;
}

TEST(VoiceLevels, ATapKeepsEachVoicesLoudestMagnitudeInTheSlotOfItsFrame) {
    auto levels = std::make_unique<VoiceLevels>();
    synth::VoiceBlock block{};
    // 100 frames from 30 before the start of slot 2: 30 in slot 1, 70 in slot 2.
    const std::uint32_t first = 2 * LEVEL_SLOT_FRAMES - 30;
    block.voice[2].aux_right[5] = -0.75f;
    block.voice[2].main_left[29] = 0.125f;
    block.voice[2].main_left[30] = 0.5f;
    block.voice[6].main_right[99] = -0.25f;
    block.voice[6].aux_left[98] = 0.0625f;
    audio::tap_voice_levels(levels.get(), first, 100, block);
    EXPECT_EQ(levels->peak[1][2], 0.75f);
    EXPECT_EQ(levels->peak[2][2], 0.5f);
    EXPECT_EQ(levels->peak[1][6], 0.0f);
    EXPECT_EQ(levels->peak[2][6], 0.25f);
    EXPECT_EQ(levels->peak[2][0], 0.0f);
    EXPECT_EQ(levels->peak[3][2], 0.0f);
    // A quieter block later in the same slot leaves the peak as it was.
    block.voice[2].main_left[30] = -0.375f;
    audio::tap_voice_levels(levels.get(), first + 100, 1, block);
    EXPECT_EQ(levels->peak[2][2], 0.5f);
}

TEST(PlayerRender, WritesTheSongBitForBit) {
    const Rendered& r = rendered();
    EXPECT_EQ(frames_rendered(*r.sound), synth::SONG_FRAMES);
    EXPECT_EQ(r.sound->render.outcome.load(), audio::RenderOutcome::done);
    capture::Md5 md5;
    md5.update(reinterpret_cast<const std::uint8_t*>(r.sound->song), sizeof r.sound->song);
    EXPECT_EQ(md5.hex_digest(), SONG_DIGEST);
}

TEST(PlayerRender, EachMeterHearsItsOwnVoice) {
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

TEST(PlayerRender, AMeterReadsOnlyWhatIsPublished) {
    const Rendered& r = rendered();
    const std::uint32_t position = 200 * synth::TICK_LENGTH;
    float levels[synth::VOICE_COUNT];
    voice_levels_at(*r.levels, synth::SONG_FRAMES, position, levels);
    float loudest = 0;
    for (float level : levels) loudest = std::max(loudest, level);
    EXPECT_GT(loudest, 0.0f);

    // Published up to the slot of the position: the slots before it are
    // heard, not that one.
    const std::uint32_t slot = position / LEVEL_SLOT_FRAMES;
    voice_levels_at(*r.levels, slot * LEVEL_SLOT_FRAMES, position, levels);
    for (int voice = 0; voice < synth::VOICE_COUNT; ++voice)
        EXPECT_EQ(levels[voice], std::max(r.levels->peak[slot - 2][voice], r.levels->peak[slot - 1][voice]));
    // Nothing published yet: nothing heard.
    voice_levels_at(*r.levels, 0, position, levels);
    for (float level : levels) EXPECT_EQ(level, 0.0f);
}

}  // namespace
}  // namespace player
