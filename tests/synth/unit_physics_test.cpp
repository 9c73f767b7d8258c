// Each unit on its own, on a small fixture: the physical behaviour its
// parameters promise (gain at a frequency, decay, boundedness, rate), as
// its step computes it, with no song or machine around it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "synth/signal_math.h"
#include "synth/unit_kinds.h"

namespace {

using synth::ParameterBytes;

template <class Kind>
typename Kind::Parameters decode(std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> stored(bytes);
    EXPECT_EQ(stored.size(), std::size_t(Kind::traits.parameter_bytes));
    return Kind::decode(ParameterBytes(stored));
}

constexpr double PI = 3.14159265358979323846;

// The steady-state amplitude of a unit's answer to a sine of `frequency`
// cycles per sample: the peak over the second half of the run.
template <class Step>
double amplitude_at(double frequency, Step&& step, int samples = 40000) {
    double peak = 0.0;
    for (int n = 0; n < samples; ++n) {
        const double y = step(std::sin(2 * PI * frequency * n));
        if (n >= samples / 2) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

// ---------------------------------------------------------------- filter

TEST(FilterResponse, GainAtAFrequency) {
    // frequency byte 32: F = 1/16, which tunes the filter to
    // fc = asin(F / 2) / π cycles per sample (440 Hz at 44.1 kHz). At fc
    // every output has the gain 1/R; low and high pass fall off by 12 dB
    // per octave on their far side, band pass by 6.
    using synth::Filter;
    const double fc = std::asin(1.0 / 32) / PI;
    struct Case {
        const char* name;
        int type;
        std::uint8_t resonance;
        double at;  // × fc
        double gain;
    };
    const Case cases[] = {
        {"low pass passes low frequencies", Filter::LOW, 128, 0.1, 1.0},
        {"low pass at fc, R = 1", Filter::LOW, 128, 1.0, 1.0},
        {"low pass two octaves up", Filter::LOW, 128, 4.0, 1.0 / 15},
        {"high pass stops low frequencies", Filter::HIGH, 128, 0.1, 0.01},
        {"high pass passes high frequencies", Filter::HIGH, 128, 4.0, 1.06},
        {"band pass at fc, R = 1", Filter::BAND, 128, 1.0, 1.0},
        {"band pass at fc, R = 1/4", Filter::BAND, 32, 1.0, 4.0},
        {"high pass at fc, R = 1/4", Filter::HIGH, 32, 1.0, 4.0},
        {"band pass a decade below", Filter::BAND, 32, 0.1, 0.1},
        {"peak, low minus high, doubles at fc", Filter::PEAK, 128, 1.0, 2.0},
        {"low plus high is a notch at fc", Filter::LOW | Filter::HIGH, 128, 1.0, 0.0},
        {"and passes what lies far from it", Filter::LOW | Filter::HIGH, 128, 0.1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Filter::Parameters p = decode<Filter>({32, c.resonance, std::uint8_t(c.type)});
        Filter::State s{};
        const double gain = amplitude_at(c.at * fc, [&](double x) { return Filter::step(p, s, x); });
        EXPECT_NEAR(gain, c.gain, 0.05 * std::max(c.gain, 0.2));
    }
}

TEST(FilterResponse, ModulationInputsRetuneAndDampIt) {
    // frequency_mod adds to the tuning before it is squared: 32/128 + 0.25
    // tunes the filter as frequency byte 64 does, two octaves up.
    // resonance_mod adds to the damping: 1 - 0.75 leaves R = 1/4, and the
    // band pass peaks four times higher at its centre.
    using synth::Filter;
    const Filter::Parameters p = decode<Filter>({32, 128, Filter::BAND});
    const auto gain_at = [&](double frequency, float frequency_mod, float resonance_mod) {
        Filter::State s{};
        s.frequency_mod = frequency_mod;
        s.resonance_mod = resonance_mod;
        return amplitude_at(frequency, [&](double x) { return Filter::step(p, s, x); });
    };
    const double fc = std::asin(1.0 / 32) / PI;
    EXPECT_NEAR(gain_at(std::asin(0.25 / 2) / PI, 0.25f, 0.0f), 1.0, 0.05);
    EXPECT_LT(gain_at(fc, 0.25f, 0.0f), 0.3);
    EXPECT_NEAR(gain_at(fc, 0.0f, -0.75f), 4.0, 0.2);
}

// ---------------------------------------------------------------- envelope

TEST(EnvelopeTiming, ReleaseFromFullTakesTwoToTheThreeSixteenthsOfItsByte) {
    // A swing over the whole range takes 2^(3b/16) samples; the envelope is
    // off in the sample that reaches 0, and its output never rises again.
    using synth::Envelope;
    for (int release : {0, 16, 32, 48, 64}) {
        SCOPED_TRACE(release);
        const Envelope::Parameters p = decode<Envelope>({0, 0, 128, std::uint8_t(release), 128});
        Envelope::State s{};
        EXPECT_EQ(Envelope::step(p, s, 0), 1.0);  // attack 0: full at once
        int samples = 0;
        double previous = 1.0;
        while (s.stage != Envelope::OFF && samples < 10000) {
            const double y = Envelope::step(p, s, 1);
            ASSERT_LE(y, previous);
            previous = y;
            ++samples;
        }
        EXPECT_EQ(samples, int(std::lround(std::exp2(3.0 * release / 16))));
        EXPECT_EQ(Envelope::step(p, s, 1), 0.0);
    }
}

TEST(EnvelopeTiming, OutputStaysWithinLevelTimesGain) {
    using synth::Envelope;
    const Envelope::Parameters p = decode<Envelope>({24, 40, 80, 32, 96});
    Envelope::State s{};
    for (int n = 0; n < 20000; ++n) {
        const double y = Envelope::step(p, s, n < 10000 ? 0 : 1);
        ASSERT_GE(y, 0.0) << n;
        ASSERT_LE(y, 96.0 / 128) << n;
        ASSERT_GE(s.level, 0.0f) << n;
        ASSERT_LE(s.level, 1.0f) << n;
    }
    EXPECT_EQ(s.stage, Envelope::OFF);
}

// ---------------------------------------------------------------- oscillator

TEST(OscillatorPitch, SoundsAtItsFrequency) {
    // Rising zero crossings of the output over one second at 44.1 kHz. The
    // lfo ignores the note and makes one cycle in 19440.01 samples.
    using synth::Oscillator;
    struct Case {
        std::uint8_t flags;
        int note;
        int transpose;
        double hertz;
    };
    const Case cases[] = {
        {Oscillator::SINE, 81, 64, 440.0},
        {Oscillator::TRIANGLE_SAW, 69, 64, 220.0},
        {Oscillator::PULSE, 69, 76, 440.0},  // transpose +12 semitones
        {Oscillator::SINE | Oscillator::LFO, 30, 64, 44100 / 19440.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " note " << c.note);
        const Oscillator::Parameters p = decode<Oscillator>({std::uint8_t(c.transpose), 64, 0, 64, 64, 128, c.flags});
        Oscillator::State s{};
        synth::PitchMemo memo = synth::FRESH_PITCH_MEMO;
        std::int32_t seed = 1;
        const int seconds = c.hertz < 10 ? 10 : 1;
        int crossings = 0;
        double previous = Oscillator::step(p, s, c.note, memo, seed);
        for (int n = 1; n < seconds * 44100; ++n) {
            const double y = Oscillator::step(p, s, c.note, memo, seed);
            crossings += previous < 0.0 && y >= 0.0;
            previous = y;
        }
        EXPECT_NEAR(crossings, c.hertz * seconds, 1.0);
    }
}

TEST(OscillatorPitch, EveryWaveformAndShapeStaysWithinItsGain) {
    using synth::Oscillator;
    for (std::uint8_t wave : {Oscillator::SINE, Oscillator::TRIANGLE_SAW, Oscillator::PULSE, Oscillator::NOISE}) {
        for (std::uint8_t shape : {1, 40, 64, 100, 127}) {
            for (std::uint8_t color : {1, 64, 127, 128}) {
                SCOPED_TRACE(testing::Message() << "wave " << int(wave) << " shape " << int(shape) << " color "
                                                << int(color));
                const Oscillator::Parameters p = decode<Oscillator>({64, 64, 0, color, shape, 100, wave});
                Oscillator::State s{};
                synth::PitchMemo memo = synth::FRESH_PITCH_MEMO;
                std::int32_t seed = 1;
                for (int n = 0; n < 3000; ++n) {
                    const double y = Oscillator::step(p, s, 57 + n % 40, memo, seed);
                    ASSERT_LE(std::fabs(y), 100.0 / 128) << n;
                }
            }
        }
    }
}

TEST(OscillatorPitch, NoiseIsCentredAndNeverReachesItsBounds) {
    using synth::Oscillator;
    const Oscillator::Parameters p = decode<Oscillator>({64, 64, 0, 64, 64, 128, Oscillator::NOISE});
    Oscillator::State s{};
    synth::PitchMemo memo = synth::FRESH_PITCH_MEMO;
    std::int32_t seed = 1;
    double sum = 0.0;
    constexpr int SAMPLES = 200000;
    for (int n = 0; n < SAMPLES; ++n) {
        const double y = Oscillator::step(p, s, 60, memo, seed);
        ASSERT_LT(std::fabs(y), 1.0);
        sum += y;
    }
    EXPECT_LT(std::fabs(sum / SAMPLES), 0.01);
}

// ---------------------------------------------------------------- distortion

TEST(DistortionShape, OutputIsBoundedForEveryDriveAndInput) {
    using synth::Distortion;
    const double inputs[] = {0.0,  0.3,  -0.7, 1.0,   -1.0, 1.5, -40.0, 1e300,
                             -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (int drive = 1; drive <= 127; ++drive) {
        SCOPED_TRACE(drive);
        const Distortion::Parameters p = decode<Distortion>({std::uint8_t(drive), 128});
        Distortion::State s{};
        for (double x : inputs) {
            const double y = Distortion::step(p, s, x);
            ASSERT_LE(std::fabs(y), 1.0) << x;
        }
    }
}

TEST(DistortionShape, HoldRateSetsTheSamplingRate) {
    // A new input about every 1/r² samples: over 12000 samples, about
    // 12000 r² of them.
    using synth::Distortion;
    for (int hold_rate : {128, 96, 64, 32, 16}) {
        SCOPED_TRACE(hold_rate);
        const Distortion::Parameters p = decode<Distortion>({64, std::uint8_t(hold_rate)});
        Distortion::State s{};
        int taken = 0;
        constexpr int SAMPLES = 12000;
        for (int n = 0; n < SAMPLES; ++n) {
            const double x = (n + 1) / 65536.0;  // a new value at every sample
            taken += Distortion::step(p, s, x) == x;
        }
        const double rate = hold_rate / 128.0;
        EXPECT_NEAR(taken, SAMPLES * rate * rate, 1.0);
    }
}

// ---------------------------------------------------------------- delay

// A unit's lines in a small pool of their own.
struct LinePool {
    explicit LinePool(std::vector<std::int32_t> lengths) : length(std::move(lengths)), record(length.size() + 1) {
        for (std::int32_t l : length) {
            offset.push_back(std::uint32_t(ring.size()));
            ring.resize(ring.size() + std::size_t(l));
        }
    }
    synth::DelayLines lines() { return {record.data(), ring.data(), offset.data(), length.data()}; }
    const synth::DcBlocker& dc() const { return record.back().dc; }

    std::vector<std::int32_t> length;
    std::vector<synth::DelayLine> record;
    std::vector<std::uint32_t> offset;
    std::vector<float> ring;
};

TEST(DelayResponse, DcBlockerRemovesAConstantAndPassesATone) {
    using synth::Delay;
    const Delay::Parameters p = decode<Delay>({0, 128, 100, 30, 0, 1});  // dry alone: the lines get nothing
    LinePool pool({144});
    double y = 0.0;
    for (int n = 0; n < 3000; ++n) y = Delay::run_lines(p, pool.lines(), 0.5);
    EXPECT_LT(std::fabs(y), 0.5 * 1e-5);
    LinePool tone({144});
    EXPECT_NEAR(amplitude_at(0.01, [&](double x) { return Delay::run_lines(p, tone.lines(), x); }), 1.0, 0.01);
}

TEST(DelayResponse, ReverberatorStaysBoundedAndRingsDown) {
    // The master section's left bank: eight lines, pregain 40, feedback
    // 125, damp 64. Fed full-scale noise, each line holds at most
    // pregain² / (1 - feedback) (the damping only averages); then silence
    // lets it die away.
    using synth::Delay;
    const Delay::Parameters p = decode<Delay>({40, 0, 125, 64, 0, 8});
    LinePool pool({1116, 1188, 1276, 1356, 1422, 1492, 1556, 1618});
    const double pregain = 40.0 / 128;
    const double bound = 8 * pregain * pregain / (1 - 125.0 / 128);
    std::int32_t seed = 1;
    double peak = 0.0;
    for (int n = 0; n < 20000; ++n) {
        Delay::run_lines(p, pool.lines(), synth::random_value(seed));
        peak = std::max(peak, double(std::fabs(pool.dc().input)));  // the lines' summed output
    }
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(peak, bound);
    double window_peak = peak;
    for (int window = 0; window < 6; ++window) {
        double level = 0.0;
        for (int n = 0; n < 20000; ++n) {
            Delay::run_lines(p, pool.lines(), 0.0);
            level = std::max(level, double(std::fabs(pool.dc().input)));
        }
        EXPECT_LT(level, window_peak) << "window " << window;
        window_peak = level;
    }
    EXPECT_LT(window_peak, 0.1 * peak);
}

}  // namespace
