// Voices apart: each voice run alone over a stretch, in any order, with the
// seeds its plan gives, makes the very frames and the very machine of a run
// of all voices in turn; and which songs can run so.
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
using synth::Oscillator;
using synth::PLAN_FRAMES;
using synth::RENDER_BLOCK;
using synth::StackOp;
using synth::TICK_LENGTH;
using synth::VOICE_COUNT;

// Renders `frames` frames stretch by stretch: each stretch planned, its
// voices run alone one after another in `order`, block by block, then the
// master section over the same blocks. Stretch and block lengths cycle
// through the lists given. With in_pairs a voice that has a partner runs
// beside it in one walk, where the first of the two comes in `order`.
std::vector<float> render_apart(Synth& synth, std::uint32_t frames, const std::vector<int>& order,
                                const std::vector<std::uint32_t>& stretches, const std::vector<int>& blocks,
                                bool in_pairs) {
    std::vector<float> out(2 * std::size_t{frames});
    auto plan = std::make_unique<synth::VoicePlan>();
    synth::VoicePlanner planner;
    synth::synth_start_planner(synth, planner);
    std::vector<synth::VoiceBlock> outputs(PLAN_FRAMES);
    for (std::size_t s = 0, b = 0; synth.frames_rendered < frames; ++s) {
        const std::uint32_t first = synth.frames_rendered;
        const std::uint32_t length = std::min(stretches[s % stretches.size()], frames - first);
        synth::synth_plan_voices(synth, planner, length, *plan);
        // The stretch's blocks.
        std::vector<std::pair<std::uint32_t, int>> cut;
        for (std::uint32_t at = 0; at < length; ++b) {
            const int n = static_cast<int>(std::min<std::uint32_t>(blocks[b % blocks.size()], length - at));
            cut.emplace_back(first + at, n);
            at += std::uint32_t(n);
        }
        std::vector<bool> ran(VOICE_COUNT);
        for (const int voice : order) {
            const int partner = in_pairs ? synth::synth_voice_partner(synth, voice) : -1;
            if (ran[voice]) continue;
            for (std::size_t i = 0; i < cut.size(); ++i) {
                if (partner >= 0)
                    synth::synth_run_voice_pair(synth, *plan, voice, partner, cut[i].first, cut[i].second,
                                                outputs[i].voice[voice], outputs[i].voice[partner]);
                else
                    synth::synth_run_voice(synth, *plan, voice, cut[i].first, cut[i].second, outputs[i].voice[voice]);
            }
            ran[voice] = true;
            if (partner >= 0) ran[partner] = true;
        }
        synth::synth_finish_plan(synth, *plan);
        for (std::size_t i = 0; i < cut.size(); ++i)
            synth::synth_run_master(synth, cut[i].second, outputs[i], out.data() + 2 * std::size_t{cut[i].first});
    }
    return out;
}

TEST(VoicesApart, EachVoiceAloneInAnyOrderGivesTheFramesAndTheMachineOfARunInTurn) {
    TestSong noisy_tables = noisy_song();
    const Song noisy = noisy_tables.song();
    const std::vector<int> reversed = {6, 5, 4, 3, 2, 1, 0};
    const std::vector<int> shuffled = {3, 0, 5, 1, 6, 2, 4};
    struct Case {
        const char* what;
        Song song;
        synth::RenderPath path;
        std::uint32_t ticks;
        std::vector<int> order;
        std::vector<std::uint32_t> stretches;
        std::vector<int> blocks;
        bool in_pairs = false;
    };
    // From tick 256 on four voices of the built-in song sound together, two
    // of them drawing noise.
    const Case cases[] = {
        {"noise in three voices, whole stretches and blocks", noisy, synth::RenderPath::general, 40, reversed,
         {PLAN_FRAMES}, {RENDER_BLOCK}},
        {"noise in three voices, odd stretches and blocks", noisy, synth::RenderPath::general, 40, shuffled,
         {1, 333, PLAN_FRAMES, 1000, 2}, {7, RENDER_BLOCK, 1, 100}},
        {"the built-in song on its fast path", synth::builtin_song, synth::RenderPath::fastest, 300, reversed,
         {PLAN_FRAMES, 1000, 3}, {RENDER_BLOCK, 64, 1}},
        // Pairs named either way round: 3 before 1, 0 before 2, 4 before 5.
        {"the built-in song's voices in pairs", synth::builtin_song, synth::RenderPath::fastest, 300, shuffled,
         {PLAN_FRAMES, 1000, 3}, {RENDER_BLOCK, 64, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t frames = c.ticks * TICK_LENGTH;
        auto in_turn = std::make_unique<Synth>();
        ASSERT_TRUE(synth::synth_load(*in_turn, c.song, c.path));
        std::vector<float> expected(2 * std::size_t{frames});
        ASSERT_EQ(synth::synth_render_next(*in_turn, expected.data(), frames), frames);

        auto apart = std::make_unique<Synth>();
        ASSERT_TRUE(synth::synth_load(*apart, c.song, c.path));
        ASSERT_TRUE(synth::synth_voices_apart(*apart));
        const std::vector<float> frames_apart = render_apart(*apart, frames, c.order, c.stretches, c.blocks, c.in_pairs);
        const auto mismatch = std::mismatch(frames_apart.begin(), frames_apart.end(), expected.begin(),
                                            [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
        EXPECT_EQ(mismatch.first, frames_apart.end())
            << "first differing frame " << (mismatch.first - frames_apart.begin()) / 2;
        EXPECT_NE(in_turn->noise_seed, 1) << "noise was drawn, so the seeds mean something";
        EXPECT_TRUE(same_state(*apart, *in_turn));
    }
}

TEST(VoicesApart, SongsWhoseVoicesCanRunApart) {
    struct Case {
        const char* what;
        void (*change)(TestSong&);
        bool apart;
    };
    const Case cases[] = {
        {"noise in three voices", [](TestSong&) {}, true},
        {"the master section draws noise",
         [](TestSong& s) {
             s.programs[synth::MASTER_RECORD].insert(s.programs[synth::MASTER_RECORD].begin(),
                                                    {oscillator(64, 64, 0, 64, 64, 0, Oscillator::NOISE),
                                                     stack_op(StackOp::DUPLICATE_TOP), output(0, 0)});
         },
         false},
        {"a noise voice stores into its first envelope's level",
         [](TestSong& s) { s.programs[3][1] = store(96, 1); }, false},
        {"a noise voice stores into its first envelope's stage",
         [](TestSong& s) { s.programs[3][1] = store(96, 0); }, false},
        {"a voice without noise stores into its first envelope's level",
         [](TestSong& s) {
             s.programs[0].insert(s.programs[0].begin() + 1, store(96, 1));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSong tables = noisy_song();
        c.change(tables);
        Machine machine(tables);
        ASSERT_TRUE(machine.loaded());
        EXPECT_EQ(synth::synth_voices_apart(machine.synth()), c.apart);
    }
    auto builtin = std::make_unique<Synth>();
    ASSERT_TRUE(synth::synth_load(*builtin, synth::builtin_song));
    EXPECT_TRUE(synth::synth_voices_apart(*builtin));
}

}  // namespace
