// Every unit kind, driven through the machine: tiny programs on voice 0,
// rendered one frame at a time, observed through the voice records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "synth/signal_math.h"
#include "test_song.h"

namespace {

using namespace synth_test;
using synth::Oscillator;
using synth::StackOp;

Program operator+(Program a, const Program& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Voice 0 runs `program` and plays `note` from frame 0 on.
TestSong solo(Program program, int note = 60) {
    TestSong song;
    song.programs[0] = std::move(program);
    song.sequence(0, 0, held_note(note));
    return song;
}

const float& main_left(const Machine& m) { return m.voice(0).outputs.main_left; }

// ---------------------------------------------------------------- envelope

struct ContourCase {
    const char* name;
    int attack, decay, sustain, gain;
    struct Check {
        std::uint32_t frame;
        double level;
        int state;
    };
    std::vector<Check> checks;
};

TEST(Envelope, ContourFromNoteOn) {
    const ContourCase cases[] = {
        {"attack 32 rises 1/64 per sample, lands on 1 in the 64th",
         32, 16, 0, 128,
         {{0, 1.0 / 64, 0}, {1, 2.0 / 64, 0}, {62, 63.0 / 64, 0}, {63, 1.0, 1}, {64, 0.875, 1}}},
        {"attack 0 is full in the first sample, decays from the second",
         0, 16, 0, 128, {{0, 1.0, 1}, {1, 0.875, 1}, {2, 0.75, 1}}},
        {"decay landing exactly on sustain moves on in that sample",
         0, 32, 64, 128, {{0, 1.0, 1}, {31, 1.0 - 31.0 / 64, 1}, {32, 0.5, 2}, {200, 0.5, 2}}},
        {"sustain 1 ends the decay in its first sample",
         0, 64, 128, 128, {{0, 1.0, 1}, {1, 1.0, 2}, {50, 1.0, 2}}},
        {"sustain 0 ends at level 0 and holds",
         0, 0, 0, 128, {{0, 1.0, 1}, {1, 0.0, 2}, {4000, 0.0, 2}}},
        {"gain scales the output, not the level",
         32, 16, 0, 64, {{0, 1.0 / 64, 0}, {63, 1.0, 1}}},
    };
    for (const ContourCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(solo(Program{envelope(c.attack, c.decay, c.sustain, 64, c.gain)} + show_top()));
        ASSERT_TRUE(m.loaded());
        for (const auto& check : c.checks) {
            m.run_to(check.frame + 1);
            SCOPED_TRACE(testing::Message() << "frame " << check.frame);
            EXPECT_EQ(m.slot(0, 0).word[1], float(check.level));
            EXPECT_EQ(state_of(m.slot(0, 0)), check.state);
            EXPECT_EQ(main_left(m), float(check.level * c.gain / 128));
            EXPECT_EQ(m.voice(0).note, 60);  // the note holds whatever the level
        }
    }
}

TEST(Envelope, ReleaseRowStartsFromTheLevelReached) {
    // Slow attack (1/32768 per sample), released at tick 1 with release 64
    // (1/4096 per sample) before it got anywhere near 1.
    TestSong song = solo(Program{envelope(80, 16, 64, 64, 128)} + show_top());
    song.play(0, 0, song.add_pattern(rows({60, 0})));
    Machine m(std::move(song));
    m.run_to(synth::TICK_LENGTH);
    EXPECT_EQ(m.slot(0, 0).word[1], 4859.0f / 32768);
    EXPECT_EQ(state_of(m.slot(0, 0)), 0);
    m.step();
    EXPECT_EQ(m.slot(0, 0).word[1], (4859.0f - 8) / 32768);
    EXPECT_EQ(state_of(m.slot(0, 0)), 3);
    EXPECT_EQ(m.voice(0).release_count, 1);
}

TEST(Envelope, StoringItsOwnOutputIntoGainModFeedsBackOneSampleLater) {
    // gain 128, amount 128 into its own gain_mod: output = L × (1 + previous output).
    Machine m(solo(Program{ramp(), store(128, 2)} + show_top()));
    double previous = 0.0;
    for (int k = 0; k < 64; ++k) {
        m.step();
        const double level = (k + 1) / 64.0;
        const double expected = level * (1.0 + double(float(previous)));
        ASSERT_EQ(main_left(m), float(expected)) << "sample " << k;
        EXPECT_EQ(m.slot(0, 0).word[2], float(expected));
        previous = expected;
    }
    EXPECT_GT(previous, 3.0);
}

// ---------------------------------------------------------------- oscillator

Unit sine_osc(int phase = 0) { return oscillator(64, 64, phase, 64, 64, 128, Oscillator::SINE); }

TEST(Oscillator, Note81AdvancesThePhaseAt440Hz) {
    Machine m(solo(Program{constant(128), sine_osc(), stack_op(StackOp::MULTIPLY)} + show_top(), 81));
    m.step();
    const double inc = m.slot(0, 1).word[0];
    EXPECT_NEAR(inc, 0.00997732, 5e-9);
    // The first sample is evaluated at p = inc, not at 0.
    EXPECT_NEAR(main_left(m), std::sin(synth::TWO_PI * inc), 1e-6);
    EXPECT_GT(main_left(m), 0.06);
    m.step();
    EXPECT_NEAR(m.slot(0, 1).word[0], 2 * 0.00997732, 1e-8);
}

TEST(Oscillator, PhaseOffsetIsAddedBeforeTheWaveform) {
    Machine m(solo(Program{constant(128), sine_osc(64), stack_op(StackOp::MULTIPLY)} + show_top(), 81));
    m.step();
    const double inc = m.slot(0, 1).word[0];
    EXPECT_NEAR(main_left(m), std::sin(synth::TWO_PI * (inc + 0.5)), 1e-6);
    EXPECT_LT(main_left(m), -0.06);
}

TEST(Oscillator, LfoIgnoresTheNoteAndRunsAtItsOwnRate) {
    struct Case {
        int transpose;
        double period;  // samples per cycle
        double tolerance;
    };
    for (const Case& c : {Case{64, 19440.01, 0.01}, Case{32, 123436, 1.0}}) {
        SCOPED_TRACE(c.transpose);
        TestSong song;
        for (int v : {0, 1}) {
            song.programs[v] =
                Program{constant(128),
                        oscillator(c.transpose, 64, 0, 64, 64, 128, Oscillator::SINE | Oscillator::LFO),
                        stack_op(StackOp::MULTIPLY)} +
                sink();
        }
        song.sequence(0, 0, held_note(30));
        song.sequence(1, 0, held_note(100));
        Machine m(std::move(song));
        m.step();
        EXPECT_NEAR(1.0 / m.slot(0, 1).word[0], c.period, c.tolerance);
        m.run(100);
        EXPECT_EQ(m.slot(0, 1).word[0], m.slot(1, 1).word[0]);
    }
}

TEST(Oscillator, ModulationWordsShiftThePitch) {
    // A constant 0.25 stored into transpose_mod (word 1) raises the pitch
    // by 32 semitones; into detune_mod (word 2) by a quarter semitone.
    struct Case {
        int word;
        double semitones;
    };
    for (const Case& c : {Case{1, 32.0}, Case{2, 0.25}}) {
        SCOPED_TRACE(c.word);
        TestSong song;
        song.programs[0] = Program{constant(128), constant(32), store(128, 8 * 4 + c.word), stack_op(StackOp::DROP),
                                   sine_osc(), stack_op(StackOp::MULTIPLY)} +
                           sink();
        song.programs[1] = Program{constant(128), sine_osc(), stack_op(StackOp::MULTIPLY)} + sink();
        song.sequence(0, 0, held_note(45));
        song.sequence(1, 0, held_note(45));
        Machine m(std::move(song));
        m.step();
        EXPECT_EQ(m.slot(0, 4).word[c.word], 0.25f);
        const double ratio = std::exp2(c.semitones * synth::SEMITONE_FACTOR);
        EXPECT_NEAR(m.slot(0, 4).word[0] / m.slot(1, 1).word[0], ratio, 1e-6 * ratio);
    }
}

TEST(Oscillator, IncrementFollowsModulationAtEverySample) {
    // A ramp into detune_mod: every sample's phase step belongs to that
    // sample's pitch.
    TestSong song = solo(Program{constant(128), ramp(), store(128, 8 * 4 + 2), stack_op(StackOp::DROP), sine_osc(),
                                 stack_op(StackOp::MULTIPLY)} +
                             sink(),
                         81);
    Machine m(std::move(song));
    const double base = synth::exp2(81 * synth::SEMITONE_FACTOR) * synth::NOTE_INCREMENT;
    double phase = 0.0;
    for (int k = 0; k < 64; ++k) {
        m.step();
        const double now = m.slot(0, 4).word[0];
        const double step = synth::fraction(now - phase + 1.0);
        const double expected = base * std::exp2((k + 1) / 64.0 * synth::SEMITONE_FACTOR);
        ASSERT_NEAR(step, expected, 2.5e-7) << "sample " << k;
        phase = now;
    }
}

// Over many cycles every sample is the waveform at the phase the unit
// keeps (plus its phase offset), shaped and scaled; the phase stays within
// [0, 1) and wraps once a cycle. The stored phase is a float, the phase the
// waveform is evaluated at is not: hence the small tolerance.
TEST(Oscillator, OutputIsItsWaveformAtItsPhase) {
    struct Case {
        int note, detune, phase, color, shape, gain, flags;
    };
    const Case cases[] = {
        {81, 64, 64, 64, 64, 128, Oscillator::SINE},
        {45, 72, 0, 80, 64, 100, Oscillator::TRIANGLE_SAW},
        {93, 50, 32, 96, 90, 128, Oscillator::TRIANGLE_SAW},
        {60, 64, 0, 128, 127, 64, Oscillator::TRIANGLE_SAW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " flags " << c.flags << " color " << c.color);
        Machine m(solo(Program{constant(128), oscillator(64, c.detune, c.phase, c.color, c.shape, c.gain, c.flags),
                               stack_op(StackOp::MULTIPLY)} +
                           show_top(),
                       c.note));
        const double color = c.color / 128.0;
        const double shape_factor = synth::waveshape_factor(c.shape / 128.0);
        const double semitones = c.note + (c.detune - 64) / 64.0;
        const double hertz = 440.0 * std::exp2((semitones - 81) / 12);
        constexpr int SAMPLES = 6000;
        double previous = 0.0;
        int wraps = 0;
        for (int k = 0; k < SAMPLES; ++k) {
            m.step();
            const double p = m.slot(0, 1).word[0];
            ASSERT_GE(p, 0.0) << "sample " << k;
            ASSERT_LT(p, 1.0) << "sample " << k;
            wraps += p < previous;
            previous = p;
            const double q = std::fmod(p + c.phase / 128.0, 1.0);
            const double w = c.flags == Oscillator::SINE ? std::sin(synth::TWO_PI * q)
                             : q <= color                ? 2 * q / color - 1
                                                         : 2 * (1 - q) / (1 - color) - 1;
            ASSERT_NEAR(main_left(m), synth::waveshape_with_factor(w, shape_factor) * c.gain / 128, 2e-6)
                << "sample " << k;
        }
        EXPECT_NEAR(wraps, SAMPLES * hertz / synth::SAMPLE_RATE, 1.0);
    }
}

// An oscillator whose phase is held at exactly 0, so that the waveform is
// evaluated at q = phase byte / 128: a transpose_mod of -15.75 puts the
// pitch some 2000 semitones down and the increment vanishes next to 1.
Program pinned(const Unit& osc) {
    return {constant(128), constant(255), stack_op(StackOp::DUPLICATE_TOP), stack_op(StackOp::MULTIPLY),
            stack_op(StackOp::DUPLICATE_TOP), stack_op(StackOp::MULTIPLY), store(0, 8 * 8 + 1), stack_op(StackOp::DROP),
            osc, output(128, 128)};
}

TEST(Oscillator, WaveformsAtExactPhases) {
    struct Case {
        int flags, phase, color, shape, gain;
        double expected;
    };
    const double first_noise = -7.453840225934982e-06;
    const Case cases[] = {
        // triangle_saw with color 0.5: -1, 0, +1, 0 at q = 0, 0.25, 0.5, 0.75
        {Oscillator::TRIANGLE_SAW, 0, 64, 64, 128, -1.0},
        {Oscillator::TRIANGLE_SAW, 32, 64, 64, 128, 0.0},
        {Oscillator::TRIANGLE_SAW, 64, 64, 64, 128, 1.0},
        {Oscillator::TRIANGLE_SAW, 96, 64, 64, 128, 0.0},
        {Oscillator::TRIANGLE_SAW, 112, 64, 64, 128, -0.5},
        // color 1 is the rising ramp 2q - 1
        {Oscillator::TRIANGLE_SAW, 96, 128, 64, 128, 0.5},
        {Oscillator::TRIANGLE_SAW, 127, 128, 64, 128, 0.984375},
        // the turning point itself belongs to the rising branch
        {Oscillator::TRIANGLE_SAW, 40, 40, 64, 128, 1.0},
        // pulse: +1 up to and including q = color
        {Oscillator::PULSE, 80, 80, 64, 128, 1.0},
        {Oscillator::PULSE, 81, 80, 64, 128, -1.0},
        {Oscillator::PULSE, 0, 80, 64, 128, 1.0},
        {Oscillator::PULSE, 64, 0, 64, 128, -1.0},
        // sine ignores color
        {Oscillator::SINE, 32, 64, 64, 128, 1.0},
        {Oscillator::SINE, 32, 0, 64, 128, 1.0},
        {Oscillator::SINE, 96, 128, 64, 128, -1.0},
        {Oscillator::SINE, 0, 64, 64, 128, 0.0},
        // noise ignores phase and color: the first value from seed 1
        {Oscillator::NOISE, 0, 0, 64, 128, first_noise},
        {Oscillator::NOISE, 96, 128, 64, 128, first_noise},
        // shape and gain
        {Oscillator::TRIANGLE_SAW, 48, 64, 96, 128, 0.75},  // w = 0.5 shaped by 0.75
        {Oscillator::TRIANGLE_SAW, 48, 64, 64, 64, 0.25},
        {Oscillator::SINE, 32, 64, 127, 32, 0.25},
        // flag bits 0x20 to 0x80 change nothing
        {Oscillator::TRIANGLE_SAW | 0xE0, 32 + 16, 64, 64, 128, 0.5},
        {Oscillator::PULSE | 0x40, 81, 80, 64, 128, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " phase " << c.phase << " color " << c.color
                                        << " shape " << c.shape << " gain " << c.gain);
        Machine m(solo(pinned(oscillator(64, 64, c.phase, c.color, c.shape, c.gain, c.flags))));
        m.step();
        EXPECT_EQ(m.slot(0, 8).word[0], 0.0f) << "phase not pinned";
        EXPECT_EQ(main_left(m), float(c.expected));
        EXPECT_EQ(m.voice(0).outputs.main_right, 1.0f);
    }
}

TEST(Oscillator, NoiseDrawsFromTheSharedSeedOnlyWhileSounding) {
    // Voices 0 and 2 sound from tick 1; voice 0 is released at tick 2 with
    // release 0 and is silent from the sample after.
    const Program noise_voice = {envelope(0, 0, 128, 0, 128),
                                 oscillator(64, 64, 0, 0, 64, 128, Oscillator::NOISE),
                                 stack_op(StackOp::MULTIPLY)};
    TestSong song;
    song.programs[0] = noise_voice + show_top();
    song.programs[2] =
        Program{envelope(0, 0, 128, 0, 128), oscillator(30, 90, 96, 128, 64, 128, Oscillator::NOISE),
                stack_op(StackOp::MULTIPLY)} +
        show_top();
    song.play(0, 0, song.add_pattern(rows({0, 60, 0, 0})));
    song.play(2, 0, song.add_pattern(rows({0, 62, 1, 1, 1})));
    Machine m(std::move(song));

    m.run_to(synth::TICK_LENGTH);
    EXPECT_EQ(m.synth().noise_seed, 1) << "silent noise oscillators must not draw";

    m.step();  // voice 0 draws first, then voice 2
    EXPECT_EQ(m.voice(0).outputs.main_left, float(-7.453840225934982e-06));
    EXPECT_EQ(m.voice(2).outputs.main_left, float(-0.11931362049654126));
    EXPECT_EQ(m.synth().noise_seed, 256224049);

    // Two draws per sample through tick 1 and the release sample of voice 0,
    // then one per sample for voice 2 alone.
    std::int32_t seed = 1;
    const std::uint32_t release = 2 * synth::TICK_LENGTH;
    for (std::uint32_t i = 0; i < 2 * (release - synth::TICK_LENGTH + 1) + 100; ++i) synth::random_value(seed);
    m.run_to(release + 101);
    EXPECT_EQ(m.synth().noise_seed, seed);
    EXPECT_EQ(m.voice(0).note, 0);

    // A silent voice's phase stands still.
    const float phase = m.slot(0, 1).word[0];
    m.run(500);
    EXPECT_EQ(m.slot(0, 1).word[0], phase);
    EXPECT_EQ(m.voice(0).outputs.main_left, 0.0f);
}

// ---------------------------------------------------------------- filter

TEST(Filter, FirstSampleAfterNoteOn) {
    // x = 0.5, frequency 77: low 0, high x, band F x with F = (77/128)^2.
    const double F = (77.0 / 128) * (77.0 / 128);
    struct Case {
        int type;
        double out;
    };
    const Case cases[] = {{0, 0.0},   {1, 0.0},   {2, 0.5},        {3, 0.5}, {4, 0.180938720703125},
                          {8, -0.5},  {0x10, 0.0}, {0xF4, 0.180938720703125}, {15, 0.180938720703125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Machine m(solo(Program{constant(64), filter(77, 24, c.type)} + show_top()));
        m.step();
        EXPECT_EQ(main_left(m), float(c.out));
        EXPECT_EQ(m.slot(0, 1).word[0], 0.0f);
        EXPECT_EQ(m.slot(0, 1).word[1], 0.5f);
        EXPECT_EQ(m.slot(0, 1).word[2], float(F * 0.5));
        EXPECT_EQ(m.slot(0, 1).word[3], float(F));
    }
}

TEST(Filter, IntegratorsAdvanceInTheirOrder) {
    // Input 0.5; frequency 0.25 + frequency_mod 0.25 and resonance 0.5 +
    // resonance_mod 0.5, stored before the filter runs: F = 0.25, R = 1,
    // every value exact. At each sample the low integrator takes the previous
    // band, the high value the new low and the previous band, the band
    // integrator the new high.
    struct Sample {
        double low, high, band;
    };
    const Sample samples[] = {
        {0.0, 0.5, 0.125},
        {0.03125, 0.34375, 0.2109375},                // low 0.25 × 0.125; high 0.5 - low - 0.125
        {0.083984375, 0.205078125, 0.26220703125},  // band 0.2109375 + 0.25 × high
    };
    for (int type : {synth::Filter::LOW, synth::Filter::HIGH, synth::Filter::BAND, synth::Filter::PEAK}) {
        SCOPED_TRACE(type);
        Machine m(solo(Program{constant(32), store(128, 8 * 5 + 4), stack_op(StackOp::DUPLICATE_TOP),
                               stack_op(StackOp::ADD), store(128, 8 * 5 + 5), filter(32, 64, type)} +
                       show_top()));
        for (const Sample& s : samples) {
            m.step();
            const synth::UnitSlot& words = m.slot(0, 5);
            EXPECT_EQ(words.word[0], s.low);
            EXPECT_EQ(words.word[1], s.high);
            EXPECT_EQ(words.word[2], s.band);
            EXPECT_EQ(words.word[3], 0.25f);
            const double out = type == synth::Filter::LOW    ? s.low
                               : type == synth::Filter::HIGH ? s.high
                               : type == synth::Filter::BAND ? s.band
                                                             : s.low - s.high;
            EXPECT_EQ(main_left(m), out);
        }
    }
}

TEST(Filter, SettlesOnAConstantInput) {
    // Low-pass gain 1 at DC, high-pass and band-pass 0.
    Machine m(solo(Program{constant(64), filter(32, 128, 1)} + show_top()));
    m.run(4000);
    EXPECT_NEAR(m.slot(0, 1).word[0], 0.5, 1e-6);
    EXPECT_NEAR(m.slot(0, 1).word[1], 0.0, 1e-6);
    EXPECT_NEAR(m.slot(0, 1).word[2], 0.0, 1e-6);
    EXPECT_NEAR(main_left(m), 0.5, 1e-6);
}

TEST(Filter, LowResonanceRingsLonger) {
    // Impulse response of the band output: with damping 0.125 it is still
    // ringing after 300 samples; with damping 1 it has died away.
    auto tail = [](int resonance) {
        Machine m(solo(Program{impulse(), filter(32, resonance, synth::Filter::BAND)} + show_top()));
        m.run(300);
        float peak = 0;
        for (int i = 0; i < 100; ++i) {
            m.step();
            peak = std::max(peak, std::fabs(main_left(m)));
        }
        return peak;
    };
    EXPECT_GT(tail(16), 5e-3);
    EXPECT_LT(tail(128), 1e-5);
}

// ---------------------------------------------------------------- distortion

TEST(Distortion, SampleAndHoldSchedule) {
    // Input: the ramp (k + 1)/64; the output repeats the value taken at the
    // last computing sample.
    struct Case {
        int hold_rate;
        std::vector<int> computes;  // samples after the note-on
    };
    const Case cases[] = {
        {128, {}},  // every sample
        {64, {0, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39}},
        {32, {0, 15, 31}},
        {0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold_rate);
        Machine m(solo(Program{ramp(), distortion(64, c.hold_rate)} + show_top()));
        int taken = 0;
        for (int k = 0; k < 40; ++k) {
            m.step();
            const bool computes = c.computes.empty() ||
                                  std::find(c.computes.begin(), c.computes.end(), k) != c.computes.end();
            if (computes) taken = k;
            ASSERT_EQ(main_left(m), (taken + 1) / 64.0f) << "sample " << k;
            ASSERT_EQ(m.slot(0, 1).word[0], (taken + 1) / 64.0f) << "sample " << k;
        }
    }
}

TEST(Distortion, ShapesWithItsDrive) {
    struct Case {
        int drive, input_gain;
        double out;
    };
    const Case cases[] = {
        {64, 64, 0.5},         // drive 0.5 only clamps
        {64, 192, 1.0},        // 1.5 clamped
        {96, 64, 0.75},        // k = 2
        {127, 64, 0.9921875},  // k = 126
        {32, 64, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive " << c.drive << " input " << c.input_gain);
        Machine m(solo(Program{constant(c.input_gain), distortion(c.drive, 128)} + show_top()));
        for (int k = 0; k < 3; ++k) {
            m.step();
            EXPECT_EQ(main_left(m), float(c.out));
        }
    }
}

TEST(FilterAndDistortion, SilentVoicePassesInputAndKeepsWords) {
    // Voice 0 feeds a constant 1.5 through the main bus; voice 1 takes it in
    // with accumulate and sends it through its filter and distortion to its
    // aux_left output (its main outputs stay 0). Voice 1 sounds for tick 0 only
    // (release 0 at tick 1) and is restarted at tick 3.
    TestSong song;
    song.programs[0] = Program{constant(192)} + show_top();
    song.programs[1] = {envelope(0, 0, 128, 0, 128), accumulate(synth::Accumulate::MAIN), stack_op(StackOp::DROP),
                        filter(40, 64, synth::Filter::LOW), distortion(64, 64), output(0, 128)};
    song.sequence(0, 0, held_note(60));
    song.play(1, 0, song.add_pattern(rows({60, 0, 0, 61, 1, 1})));
    Machine m(std::move(song));

    m.run_to(synth::TICK_LENGTH);
    const synth::UnitSlot filter_words = m.slot(1, 3);
    const synth::UnitSlot distortion_words = m.slot(1, 4);
    EXPECT_NE(filter_words.word[0], 0.0f);
    EXPECT_NE(distortion_words.word[1], 0.0f);
    EXPECT_LE(m.voice(1).outputs.aux_left, 1.0f);

    m.step();  // the release sample: still computed with the note
    m.step();  // silent from here
    EXPECT_EQ(m.voice(1).note, 0);
    EXPECT_EQ(m.voice(1).outputs.aux_left, 1.5f) << "a silent filter and distortion pass their input unchanged";
    const synth::UnitSlot frozen_filter = m.slot(1, 3);
    const synth::UnitSlot frozen_distortion = m.slot(1, 4);
    m.run_to(3 * synth::TICK_LENGTH);
    for (int w = 0; w < 8; ++w) {
        EXPECT_EQ(m.slot(1, 3).word[w], frozen_filter.word[w]) << w;
        EXPECT_EQ(m.slot(1, 4).word[w], frozen_distortion.word[w]) << w;
    }
    EXPECT_EQ(m.voice(1).outputs.aux_left, 1.5f);

    m.step();  // note-on: words cleared, first-sample behaviour again
    EXPECT_EQ(m.slot(1, 3).word[0], 0.0f);
    EXPECT_EQ(m.slot(1, 3).word[1], 1.5f);
    EXPECT_EQ(m.slot(1, 4).word[1], 0.75f);  // 0 - 0.25 + 1
    EXPECT_EQ(m.voice(1).outputs.aux_left, 0.0f);    // the low output of a first sample is 0
}

// ---------------------------------------------------------------- delay

TEST(Delay, ImpulseResponseOfOneLine) {
    // Length 144: silence up to 143, the impulse at 144, then the DC
    // blocker's undershoot falling by 255/256 per sample.
    struct Case {
        int pregain;
        double echo;
    };
    for (const Case& c : {Case{128, 1.0}, Case{64, 0.25}}) {
        SCOPED_TRACE(c.pregain);
        Machine m(solo(Program{impulse(), delay(c.pregain, 0, 0, 0, 18, 1)} + show_top()));
        for (int k = 0; k < 144; ++k) {
            m.step();
            ASSERT_EQ(main_left(m), 0.0f) << "sample " << k;
        }
        m.step();
        EXPECT_EQ(main_left(m), float(c.echo));
        m.step();
        EXPECT_EQ(main_left(m), float(-0.00390625 * c.echo));
        for (int n = 1; n < 2000; ++n) {
            const double previous = main_left(m);
            m.step();
            ASSERT_NEAR(main_left(m) / previous, 0.99609375, 1e-7) << "sample " << 145 + n;
        }
    }
}

TEST(Delay, DcBlockerAlone) {
    // dry 1, pregain 0: a constant c gives c, then falls by 255/256 per sample.
    Machine m(solo(Program{constant(64), delay(0, 128, 100, 30, 18, 1)} + show_top()));
    m.step();
    EXPECT_EQ(main_left(m), 0.5f);
    for (int n = 1; n < 3000; ++n) {
        const double previous = main_left(m);
        m.step();
        ASSERT_NEAR(main_left(m) / previous, 0.99609375, 1e-7) << "sample " << n;
    }
    EXPECT_EQ(m.synth().delay_pool[1].dc.input, 0.5f) << "pregain 0 keeps the line empty";
    EXPECT_EQ(m.synth().delay_pool[0].damp_state, 0.0f);
}

TEST(Delay, FeedbackPassesTheDampedLineOutputBackIn) {
    // One impulse into a 144-sample line with feedback 0.5. The line output
    // summed at each sample (the DC blocker's input, kept in the record
    // after the line) shows the echoes; with damp 0.5 the written-back
    // signal is the one-pole low-pass of the line output.
    struct Case {
        int damp;
        std::vector<std::pair<std::uint32_t, double>> sums;  // sample, line output
    };
    const Case cases[] = {
        {0, {{143, 0.0}, {144, 1.0}, {145, 0.0}, {288, 0.5}, {289, 0.0}, {432, 0.25}, {433, 0.0}}},
        {64, {{144, 1.0}, {145, 0.0}, {288, 0.25}, {289, 0.125}, {290, 0.0625}, {432, 0.0625}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damp);
        Machine m(solo(Program{impulse(), delay(128, 0, 64, c.damp, 18, 1)} + show_top()));
        for (const auto& [sample, sum] : c.sums) {
            m.run_to(sample + 1);
            EXPECT_EQ(m.synth().delay_pool[1].dc.input, float(sum)) << "sample " << sample;
        }
    }
    Machine m(solo(Program{impulse(), delay(128, 0, 64, 64, 18, 1)} + show_top()));
    m.run(145);
    EXPECT_EQ(m.synth().delay_pool[0].damp_state, 0.5f);
    m.step();
    EXPECT_EQ(m.synth().delay_pool[0].damp_state, 0.25f);
}

TEST(Delay, PositionWrapsAtTheLineLength) {
    Machine m(solo(Program{constant(64), delay(128, 64, 64, 64, 18, 1)} + show_top()));
    for (std::uint32_t k = 0; k < 400; ++k) {
        m.step();
        ASSERT_EQ(m.synth().delay_pool[0].position, std::int32_t((k + 1) % 144)) << k;
    }
}

TEST(Delay, EightLinesUseEntriesAndConsecutiveRecords) {
    Machine m(solo(Program{constant(64), delay(0, 128, 64, 64, 0, 8)} + show_top()));
    m.run(1200);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.synth().delay_pool[i].position, std::int32_t(1200 % synth::song::delay_times[i])) << i;
    // The unit's DC blocker lives in the record after its last line.
    EXPECT_EQ(m.synth().delay_pool[8].dc.input, 0.5f);
    EXPECT_EQ(m.synth().delay_pool[8].dc.output, main_left(m));
    EXPECT_EQ(m.synth().delay_pool[8].position, 0);
}

TEST(Delay, TwoUnitsShareARecordWithoutDisturbingEachOther) {
    // Unit A (line 0) on 0.5, unit B (line 1) on 0.25; A's DC state sits in
    // record 1 beside B's line, B's in record 2.
    Machine m(solo({constant(64), delay(0, 128, 0, 0, 18, 1), constant(32), delay(0, 128, 0, 0, 19, 1),
                    output(128, 128)}));
    for (int n = 0; n < 500; ++n) {
        m.step();
        const double decay = std::pow(0.99609375, n);
        ASSERT_NEAR(m.voice(0).outputs.main_right, 0.5 * decay, 1e-6 * decay) << n;
        ASSERT_NEAR(m.voice(0).outputs.main_left, 0.25 * decay, 1e-6 * decay) << n;
    }
    const synth::DelayLine* pool = m.synth().delay_pool;
    EXPECT_EQ(pool[0].dc.input, 0.0f);
    EXPECT_EQ(pool[0].dc.output, 0.0f);
    EXPECT_EQ(pool[1].dc.input, 0.5f);
    EXPECT_EQ(pool[1].dc.output, m.voice(0).outputs.main_right);
    EXPECT_EQ(pool[2].dc.input, 0.25f);
    EXPECT_EQ(pool[2].dc.output, m.voice(0).outputs.main_left);
    EXPECT_EQ(pool[0].position, 500 % 144);
    EXPECT_EQ(pool[1].position, 500 % 160);
}

TEST(Delay, RunsInASilentVoice) {
    // Voice 0 sends one impulse into a 9719-sample line and falls silent at
    // tick 1; voice 1 never sounds. Both lines keep running.
    TestSong song;
    song.programs[0] = Program{impulse(), delay(128, 0, 0, 0, 17, 1)} + show_top();
    song.programs[1] = Program{envelope(0, 0, 128, 0, 128), delay(128, 0, 50, 50, 16, 1)} + sink();
    song.play(0, 0, song.add_pattern(rows({60, 0})));
    Machine m(std::move(song));
    m.run_to(9719);
    EXPECT_EQ(m.voice(0).note, 0);
    EXPECT_EQ(main_left(m), 0.0f);
    m.step();
    EXPECT_EQ(main_left(m), 1.0f);
    EXPECT_EQ(m.synth().delay_pool[1].position, std::int32_t(9720 % 19439));
}

// ---------------------------------------------------------------- routing

TEST(StackOp, Operations) {
    // Constant envelopes push the values, bottom first; the result is shown
    // as (top, below). a = 1/4 on top of b = 3/4.
    struct Case {
        const char* name;
        std::vector<int> pushes;  // gain bytes, bottom first
        std::vector<int> operations;
        double top, below;
    };
    const double a = 0.25, b = 0.75;
    const Case cases[] = {
        {"drop", {96, 32}, {1, StackOp::DUPLICATE_TOP}, b, b},
        {"add", {96, 32}, {2, StackOp::DUPLICATE_TOP}, b + a, b + a},
        {"multiply", {96, 32}, {3, StackOp::DUPLICATE_TOP}, b * a, b * a},
        {"duplicate", {32}, {4}, a, a},
        {"exchange", {96, 32}, {5}, b, a},
        {"add keeping the operand", {96, 32}, {6}, a + b, b},
        {"multiply keeping the operand", {96, 32}, {7}, a * b, b},
        // (1, 2) on top of (10, 20) leaves (11, 22), in 1/128 steps
        {"add pairs", {20, 10, 2, 1}, {8}, 11.0 / 128, 22.0 / 128},
        {"exchange twice restores", {96, 32}, {5, 5}, a, b},
        {"duplicate then drop restores", {96, 32}, {4, 1}, a, b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Program program;
        for (int gain : k.pushes) program.push_back(constant(gain));
        for (int op : k.operations) program.push_back(stack_op(op));
        program.push_back(output(128, 0));
        Machine m(solo(program));
        ASSERT_TRUE(m.loaded());
        m.step();
        EXPECT_EQ(m.voice(0).outputs.main_left, float(k.top));
        EXPECT_EQ(m.voice(0).outputs.main_right, float(k.below));
    }
}

TEST(Store, AmountScalesFromMinusOneToOne) {
    // 0.5 stored into frequency_mod (word 4) of the filter at position 3;
    // the stack keeps 0.5.
    struct Case {
        int amount;
        double written;
    };
    for (const Case& c : {Case{0, -0.5}, Case{64, 0.0}, Case{128, 0.5}, Case{96, 0.25}, Case{40, -0.1875}}) {
        SCOPED_TRACE(c.amount);
        Machine m(solo({constant(64), store(c.amount, 8 * 3 + 4), stack_op(StackOp::DUPLICATE_TOP), filter(64, 128, 1),
                        stack_op(StackOp::DROP), stack_op(StackOp::DUPLICATE_TOP), output(128, 128)}));
        for (int k = 0; k < 3; ++k) {
            m.step();
            EXPECT_EQ(m.slot(0, 3).word[4], float(c.written));
            EXPECT_EQ(m.slot(0, 3).word[3], float((0.5 + c.written) * (0.5 + c.written)));
            EXPECT_EQ(main_left(m), 0.5f);
        }
    }
}

TEST(Store, EarlierUnitSeesTheValueOneSampleLater) {
    // The filter at position 1 reads the ramp stored by position 3 in the
    // previous sample; after a note-on it first sees 0.
    TestSong song = solo({constant(64), filter(64, 128, 1), ramp(), store(128, 8 * 1 + 4), output(0, 0)});
    song.play(0, 0, song.add_pattern(rows({60, 61})));
    Machine m(std::move(song));
    for (int k = 0; k < 20; ++k) {
        m.step();
        ASSERT_EQ(m.slot(0, 1).word[3], float((32.0 + k) * (32.0 + k) / 4096)) << k;
    }
    m.run_to(synth::TICK_LENGTH);
    EXPECT_EQ(m.slot(0, 1).word[4], 1.0f);
    m.step();
    EXPECT_EQ(m.slot(0, 1).word[3], 0.25f) << "the note-on cleared the stored word";
}

TEST(Pan, SplitsIntoTwoHalves) {
    // A pulse with color 0 is -1 past q = 0.
    Machine m(solo({constant(128), oscillator(64, 64, 64, 0, 64, 128, Oscillator::PULSE),
                    stack_op(StackOp::MULTIPLY), pan(), output(128, 0)}));
    m.step();
    EXPECT_EQ(m.voice(0).outputs.main_left, -0.5f);
    EXPECT_EQ(m.voice(0).outputs.main_right, -0.5f);
    EXPECT_EQ(m.voice(0).outputs.aux_left, 0.0f);
    EXPECT_EQ(m.voice(0).outputs.aux_right, 0.0f);
}

TEST(Output, TopIsLeftAndGainsAreLinear) {
    struct Case {
        int gain, aux;
    };
    for (const Case& c : {Case{128, 0}, Case{128, 64}, Case{64, 128}, Case{0, 32}, Case{255, 255}}) {
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.aux);
        Machine m(solo({constant(64), constant(32), output(c.gain, c.aux)}));
        m.step();
        const Voice& v = m.voice(0);
        EXPECT_EQ(v.outputs.main_left, float(0.25 * c.gain / 128));
        EXPECT_EQ(v.outputs.main_right, float(0.5 * c.gain / 128));
        EXPECT_EQ(v.outputs.aux_left, float(0.25 * c.aux / 128));
        EXPECT_EQ(v.outputs.aux_right, float(0.5 * c.aux / 128));
    }
}

TEST(Accumulate, SumsTheChosenPairOverTheVoicesOfTheSameSample) {
    struct Case {
        int source;
        double left, right;
    };
    for (const Case& c : {Case{synth::Accumulate::MAIN, 0.25 + 0.03125, 0.5 + 0.0625},
                          Case{synth::Accumulate::AUX, 0.125 + 0.0625, 0.25 + 0.125}}) {
        SCOPED_TRACE(c.source);
        TestSong song;
        song.programs[0] = {constant(64), constant(32), output(128, 64)};  // main (0.25, 0.5), aux half
        song.programs[6] = {constant(16), constant(8), output(64, 128)};   // main (1/32, 1/16), aux (1/16, 1/8)
        song.programs[synth::MASTER_RECORD] = {accumulate(c.source), output(128, 0)};
        song.sequence(0, 0, held_note(60));
        song.sequence(6, 0, held_note(60));
        Machine m(std::move(song));
        m.step();
        const Voice& master = m.voice(synth::MASTER_RECORD);
        EXPECT_EQ(master.outputs.main_left, float(c.left));
        EXPECT_EQ(master.outputs.main_right, float(c.right));
        EXPECT_EQ(m.left(0), float(c.left));
        EXPECT_EQ(m.right(0), float(c.right));
    }
}

TEST(Accumulate, ReadsWhatTheVoicesWroteInThisSample) {
    TestSong song;
    song.programs[0] = Program{ramp()} + show_top();
    song.programs[6] = Program{ramp()} + show_top();
    song.sequence(0, 0, held_note(60));
    song.sequence(6, 0, held_note(60));
    Machine m(std::move(song));
    for (int k = 0; k < 40; ++k) {
        m.step();
        ASSERT_EQ(m.voice(synth::MASTER_RECORD).outputs.main_left, 2 * (k + 1) / 64.0f) << k;
    }
}

}  // namespace
