// The sequencer (one row per voice at the first sample of each tick), note-on
// restarts, releases, the voice-off check and the master record.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "test_song.h"

namespace {

using namespace synth_test;
using synth::TICK_LENGTH;

Program operator+(Program a, const Program& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Sequencer, RowsTakeEffectOnlyAtTheFirstSampleOfTheirTick) {
    // A note-on at row r of position i starts at frame 4859 × (16 i + r).
    struct Case {
        int voice, position, row;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{3, 2, 3}, Case{6, 1, 15}}) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " position " << c.position << " row " << c.row);
        TestSong song;
        song.programs[c.voice] = Program{ramp()} + show_top();
        auto pattern = rows({});
        pattern[c.row] = 70;
        song.play(c.voice, c.position, song.add_pattern(pattern));
        Machine m(std::move(song));
        const std::uint32_t start = TICK_LENGTH * (16 * c.position + c.row);
        m.run_to(start);
        EXPECT_EQ(m.voice(c.voice).note, 0);
        m.step();
        EXPECT_EQ(m.voice(c.voice).note, 70);
        EXPECT_EQ(m.voice(c.voice).release_count, 0);
        EXPECT_EQ(m.slot(c.voice, 0).word[1], 1.0f / 64) << "the note's first sample";
        EXPECT_EQ(m.left(start), 1.0f / 64);
        if (start > 0) {
            EXPECT_EQ(m.left(start - 1), 0.0f);
        }
        // The next row (a release) is read at the next tick's first sample only.
        m.run_to(start + TICK_LENGTH);
        EXPECT_EQ(m.voice(c.voice).release_count, 0);
        m.step();
        EXPECT_EQ(m.voice(c.voice).release_count, 1);
    }
}

TEST(Sequencer, HoldAtRowZeroContinuesTheNoteOfThePreviousPattern) {
    // Attack 96: 2^-18 per sample, still rising across the pattern boundary.
    TestSong song;
    song.programs[0] = Program{envelope(96, 64, 64, 64, 128)} + show_top();
    song.sequence(0, 0, held_note(60));  // later positions hold all their rows
    Machine m(std::move(song));
    const std::uint32_t boundary = 16 * TICK_LENGTH;
    m.run_to(boundary + 10);
    EXPECT_EQ(m.voice(0).note, 60);
    EXPECT_EQ(m.voice(0).release_count, 0);
    EXPECT_EQ(m.slot(0, 0).word[1], float(boundary + 10) / 262144);
    EXPECT_EQ(synth_test::state_of(m.slot(0, 0)), 0);
}

TEST(Sequencer, ReleaseRowsCountAndValuesFrom128ActAsReleases) {
    // Two releases on a silent voice only count; the note-on clears the
    // count; the release row enters the envelope's release; a hold changes
    // nothing; the fade (release 64 from level 1, 4096 samples) ends within
    // the tick.
    for (int release : {0, 128, 200, 255}) {
        SCOPED_TRACE(release);
        TestSong song;
        song.programs[0] = Program{envelope(0, 0, 128, 64, 128)} + show_top();
        song.play(0, 0, song.add_pattern(rows({release, release, 60, release, 1, 1})));
        Machine m(std::move(song));
        m.step();
        EXPECT_EQ(m.voice(0).release_count, 1);
        EXPECT_EQ(m.voice(0).note, 0);
        m.run_to(TICK_LENGTH + 1);
        EXPECT_EQ(m.voice(0).release_count, 2);
        EXPECT_EQ(m.voice(0).note, 0);
        EXPECT_EQ(m.voice(0).outputs.main_left, 0.0f);
        m.run_to(2 * TICK_LENGTH + 1);
        EXPECT_EQ(m.voice(0).release_count, 0);
        EXPECT_EQ(m.voice(0).note, 60);
        m.run_to(3 * TICK_LENGTH + 1);
        EXPECT_EQ(m.voice(0).release_count, 1);
        EXPECT_EQ(m.voice(0).note, 60) << "released, still fading";
        EXPECT_EQ(state_of(m.slot(0, 0)), 3);
        EXPECT_EQ(m.slot(0, 0).word[1], 1.0f - 1.0f / 4096);
        m.run_to(4 * TICK_LENGTH);
        EXPECT_EQ(m.voice(0).note, 0);
        m.run_to(5 * TICK_LENGTH + 1);
        EXPECT_EQ(m.voice(0).release_count, 1) << "hold rows do not count";
    }
}

TEST(Sequencer, NoteOnRestartsASoundingVoiceButKeepsOutputsAndDelayLines) {
    // Voice 0 sends an impulse into a 9719-sample line and is restarted at
    // tick 1. Voice 1 adds 0.25 to its own previous main outputs at every
    // sounding sample (accumulate reads them before its output unit writes)
    // and is restarted at tick 3.
    TestSong song;
    song.programs[0] = {envelope(0, 0, 0, 64, 128), delay(128, 0, 0, 0, 17, 1), stack_op(synth::StackOp::DUPLICATE_TOP),
                        output(0, 128)};
    // The slow envelope at position 4 only shows the restart; it is
    // multiplied by 0 and added to nothing.
    song.programs[1] = {constant(64),     pan(),
                        accumulate(synth::Accumulate::MAIN), stack_op(synth::StackOp::ADD_PAIRS),
                        envelope(96, 64, 64, 64, 128),  constant(0),
                        stack_op(synth::StackOp::MULTIPLY),   pan(),
                        stack_op(synth::StackOp::ADD_PAIRS),  output(128, 0)};
    song.sequence(0, 0, rows({60, 61, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    song.sequence(1, 0, rows({60, 1, 1, 62, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    Machine m(std::move(song));

    // Voice 0's first impulse comes out of its line after the restart.
    m.run_to(9719);
    EXPECT_EQ(m.voice(0).outputs.aux_left, 0.0f);
    m.step();
    EXPECT_EQ(m.voice(0).outputs.aux_left, 1.0f);

    const std::uint32_t restart = 3 * TICK_LENGTH;
    m.run_to(restart);
    EXPECT_EQ(m.voice(1).outputs.main_left, restart * 0.25f);
    EXPECT_GT(m.slot(1, 4).word[1], 0.05f);
    m.step();
    EXPECT_EQ(m.voice(1).note, 62);
    EXPECT_EQ(m.voice(1).release_count, 0);
    EXPECT_EQ(m.slot(1, 4).word[1], 1.0f / 262144) << "envelope restarted from 0";
    EXPECT_EQ(m.voice(1).outputs.main_left, (restart + 1) * 0.25f) << "outputs carried over";
    EXPECT_EQ(m.voice(1).outputs.main_right, (restart + 1) * 0.25f);

    // And so does the restarted note's, one line length after the restart.
    m.run_to(TICK_LENGTH + 9719 + 1);
    EXPECT_NEAR(m.voice(0).outputs.aux_left, 1.0, 1e-5);
}

TEST(VoiceOff, NoteBecomesZeroAfterTheSampleInWhichTheFirstEnvelopeEnds) {
    // Position 0: the loudness envelope, released at tick 1. Position 1: a
    // second envelope with release 0 that is off at once and must not
    // silence the voice. A sine shows whether the program still ran.
    struct Case {
        int release;
        std::uint32_t last_sounding;  // frame in which the release ends
    };
    for (const Case& c : {Case{0, TICK_LENGTH}, Case{64, TICK_LENGTH + 4095}}) {
        SCOPED_TRACE(c.release);
        TestSong song;
        song.programs[0] =
            Program{envelope(0, 0, 128, c.release, 128), envelope(0, 0, 128, 0, 128),
                    stack_op(synth::StackOp::MULTIPLY), oscillator(64, 64, 0, 64, 64, 128, synth::Oscillator::SINE),
                    stack_op(synth::StackOp::MULTIPLY)} +
            show_top();
        song.play(0, 0, song.add_pattern(rows({60, 0})));
        Machine m(std::move(song));
        m.run_to(c.last_sounding);
        EXPECT_EQ(m.voice(0).note, 60);
        if (c.last_sounding > TICK_LENGTH) {
            EXPECT_EQ(state_of(m.slot(0, 1)), 4) << "only the first envelope ends the note";
        }
        const float phase_before = m.slot(0, 3).word[0];
        m.step();
        EXPECT_EQ(state_of(m.slot(0, 0)), 4);
        EXPECT_EQ(m.slot(0, 0).word[1], 0.0f);
        EXPECT_EQ(m.voice(0).note, 0);
        EXPECT_EQ(m.voice(0).outputs.main_left, 0.0f);
        const float phase_last = m.slot(0, 3).word[0];
        EXPECT_NE(phase_last, phase_before) << "the last sample still runs with the note";
        m.step();
        EXPECT_EQ(m.slot(0, 3).word[0], phase_last);
        EXPECT_EQ(state_of(m.slot(0, 0)), 4);
        EXPECT_EQ(m.voice(0).outputs.main_left, 0.0f);
    }
}

TEST(Master, RunsWithNoteSevenAndNoRelease) {
    // An envelope in the master program runs from the first sample, never
    // releases, and is never cleared by the voices' note-ons.
    TestSong song;
    song.programs[synth::MASTER_RECORD] = Program{ramp()} + show_top();
    song.sequence(0, 0, held_note(60));
    song.sequence(0, 1, held_note(61));
    Machine m(std::move(song));
    for (std::uint32_t k = 0; k < 64; ++k) {
        m.step();
        ASSERT_EQ(m.left(k), (k + 1) / 64.0f) << k;
    }
    m.run_to(20 * TICK_LENGTH);
    const Voice& master = m.voice(synth::MASTER_RECORD);
    EXPECT_EQ(master.note, 7);
    EXPECT_EQ(master.release_count, 0);
    EXPECT_EQ(state_of(master.units[0]), 2);
    EXPECT_EQ(m.left(20 * TICK_LENGTH - 1), 1.0f);
}

}  // namespace
