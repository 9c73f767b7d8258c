// The stems: every voice runs as in the song, and each stem's master section
// hears that voice alone, its effects and the final clamp applying as usual.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "synth/song_walk.h"
#include "synth/stems.h"
#include "test_song.h"

namespace {

using namespace synth_test;
using synth::TICK_LENGTH;
using synth::VOICE_COUNT;

// Turns down (gain and aux bytes 0) the output unit of every voice but one,
// as the song walk finds them.
struct MuteOthers {
    std::vector<std::uint8_t>& values;
    const std::uint8_t* values_start;
    int heard;

    synth::SongCheck unit(const synth::WalkedUnit& u) {
        if (u.code == synth::OUTPUT && u.program < VOICE_COUNT && u.program != heard) {
            const std::size_t at = static_cast<std::size_t>(u.bytes.data() - values_start);
            values[at] = 0;
            values[at + 1] = 0;
        }
        return {};
    }
    synth::SongCheck program_end(const synth::WalkedProgram&) { return {}; }
};

// What stem `voice` must hold: the song with every other voice's outputs
// zero, rendered as any song is. Its voices run as in the song (nothing
// reads a voice's outputs but the master section), and its master section
// adds only zeros for the other voices.
std::vector<float> song_with_only(const Song& song, int voice, std::uint32_t frames) {
    std::vector<std::uint8_t> values(song.values.begin(), song.values.end());
    MuteOthers mute{values, song.values.data(), voice};
    synth::walk_song(song, mute);
    Song muted = song;
    muted.values = values;
    auto machine = std::make_unique<Synth>();
    EXPECT_TRUE(synth::synth_load(*machine, muted));
    std::vector<float> buffer(2 * std::size_t{frames});
    EXPECT_EQ(synth::synth_render_next(*machine, buffer.data(), frames), frames);
    return buffer;
}

// Renders the first `frames` frames of every stem, in chunks of the given
// sizes in turn, so that chunk edges fall inside blocks and ticks; with
// `machines`, on those.
std::vector<std::vector<float>> render_stems(const Song& song, synth::RenderPath path, std::uint32_t frames,
                                             std::initializer_list<std::uint32_t> chunks,
                                             std::unique_ptr<synth::StemMachines>* kept = nullptr) {
    auto machines = std::make_unique<synth::StemMachines>();
    EXPECT_TRUE(synth::stems_load(*machines, song, path));
    const auto keep = [&] {
        if (kept) *kept = std::move(machines);
    };
    std::vector<std::vector<float>> stems(VOICE_COUNT, std::vector<float>(2 * std::size_t{frames}));
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < frames; ++i) {
        float* at[VOICE_COUNT];
        for (int v = 0; v < VOICE_COUNT; ++v) at[v] = stems[v].data() + 2 * std::size_t{done};
        const std::uint32_t ask = std::min(chunks.begin()[i % chunks.size()], frames - done);
        const std::uint32_t got = synth::stems_render_frames(*machines, at, ask);
        EXPECT_EQ(got, ask);
        if (got == 0) break;
        done += got;
    }
    keep();
    return stems;
}

std::ptrdiff_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<std::ptrdiff_t>(i / 2);
    return -1;
}

TEST(Stems, EachIsTheSongWithOnlyItsVoiceHeardBitForBit) {
    TestSong busy_tables = busy_song();
    const Song busy = busy_tables.song();
    struct Case {
        const char* what;
        Song song;
        synth::RenderPath path;
        std::uint32_t ticks;
    };
    // From tick 256 on four voices of the built-in song sound together, voice
    // 3 with its clamped notes among them.
    const Case cases[] = {
        {"the built-in song on its fast path", synth::builtin_song, synth::RenderPath::fastest, 300},
        {"another song through the interpreter", busy, synth::RenderPath::general, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t frames = c.ticks * TICK_LENGTH;
        const auto stems = render_stems(c.song, c.path, frames, {4859, 1, 127, 100003, 129});
        for (int v = 0; v < VOICE_COUNT; ++v) {
            SCOPED_TRACE(testing::Message() << "voice " << v);
            EXPECT_EQ(first_difference(stems[v], song_with_only(c.song, v, frames)), -1) << "first differing frame";
        }
    }
}

// The built-in song's fast path leaves every machine as the interpreter
// does, also where delay units have taken nothing but zeros and their lines
// only moved on: voices 3 and 4 send nothing to the master section's
// delays, voice 2 nothing before tick 128, and voice 2's own delays wait as
// long for it.
TEST(Stems, OnTheFastPathTheMachinesEndAsThroughTheInterpreter) {
    constexpr std::uint32_t frames = 150 * TICK_LENGTH;
    std::unique_ptr<synth::StemMachines> fast, general;
    const auto fast_stems = render_stems(synth::builtin_song, synth::RenderPath::fastest, frames, {4859, 100003}, &fast);
    const auto general_stems =
        render_stems(synth::builtin_song, synth::RenderPath::general, frames, {4859, 100003}, &general);
    EXPECT_TRUE(same_state(fast->voices, general->voices));
    for (int v = 0; v < VOICE_COUNT; ++v) {
        SCOPED_TRACE(testing::Message() << "voice " << v);
        EXPECT_EQ(first_difference(fast_stems[v], general_stems[v]), -1) << "first differing frame";
        EXPECT_TRUE(same_state(fast->masters[v], general->masters[v]));
    }
    const auto fed = [](const Synth& machine) {
        return std::count(std::begin(machine.delay_fed), std::end(machine.delay_fed), true);
    };
    EXPECT_EQ(fed(fast->masters[3]), 0) << "voice 3 sends nothing to the master section's delays";
    EXPECT_EQ(fed(fast->masters[2]), 2) << "voice 2 sounds from tick 128 on";
}

TEST(Stems, OnlyVoiceOneSoundsInTheFirst128TicksSoItsStemIsTheSong) {
    constexpr std::uint32_t frames = 128 * TICK_LENGTH;
    auto machine = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song));
    std::vector<float> song(2 * std::size_t{frames});
    ASSERT_EQ(synth::synth_render_next(*machine, song.data(), frames), frames);
    ASSERT_GT(std::count_if(song.begin(), song.end(), [](float x) { return x != 0.0f; }), std::ptrdiff_t{frames})
        << "the song is not silence there, so the comparison means something";

    const auto stems = render_stems(synth::builtin_song, synth::RenderPath::fastest, frames, {frames});
    for (int v = 0; v < VOICE_COUNT; ++v) {
        SCOPED_TRACE(testing::Message() << "voice " << v);
        if (v == 1) {
            EXPECT_EQ(first_difference(stems[v], song), -1) << "first differing frame";
        } else {
            EXPECT_TRUE(std::all_of(stems[v].begin(), stems[v].end(), [](float x) { return x == 0.0f; }));
        }
    }
}

}  // namespace
