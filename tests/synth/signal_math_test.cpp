// The functions every unit shares: the clamp, the waveshaper, the power of
// two and the noise generator.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "synth/signal_math.h"
#include "synth/synth.h"

namespace {

// Pins the shared sample arithmetic to exact results wherever the mathematics allows, and to
// narrow tolerances elsewhere. Tables of inputs and expected values cover ordinary points, while
// loops check properties over whole ranges of settings or seeds. The clamp, waveshaper and power
// of two are checked as plain functions of their arguments. The noise generator instead carries
// its state in the caller's seed, so the order of its calls decides what each one returns.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The waveshaper at setting s, as the oscillator and the distortion apply it.
double waveshape(double x, double s) { return synth::waveshape_with_factor(x, synth::waveshape_factor(s)); }

TEST(Clamp, LimitsToPlusMinusOneAndTurnsNaNIntoOne) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {1.0, 1.0},   {1.25, 1.0},     {-1.0, -1.0},       {-3.0, -1.0}, {0.5, 0.5}, {-0.999, -0.999},
        {0.0, 0.0},   {NaN, 1.0},      {INF, 1.0},         {-INF, -1.0}, {0.9999999, 0.9999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(synth::clamp_unit(c.in), c.out);
        // The expected value is narrowed as well: -0.999 and 0.9999999 have no exact float, so
        // comparing against the double would fail.
        EXPECT_EQ(synth::clamp_sample(float(c.in)), float(c.out));
    }
    // A zero keeps its sign.
    EXPECT_TRUE(std::signbit(synth::clamp_unit(-0.0)));
    // The sign bit is read directly because -0.0 == 0.0, which an equality check would accept
    // either way.
    EXPECT_TRUE(std::signbit(synth::clamp_sample(-0.0f)));
    EXPECT_FALSE(std::signbit(synth::clamp_unit(0.0)));
}

TEST(Waveshape, HalfSettingIsTheClampedIdentity) {
    const double inputs[] = {-1.0, -0.3, 0.0, 0.7, 1.0, 2.0, -2.0, NaN};
    for (double x : inputs) {
        SCOPED_TRACE(x);
        EXPECT_EQ(waveshape(x, 0.5), synth::clamp_unit(x));
    }
}

TEST(Waveshape, KnownValues) {
    struct Case {
        double x;
        int byte;
        double y;
    };
    // The values follow x(1 + k) / (1 + k|x|) with k = (2s - 1) / (1 - s). Byte 96 gives s = 0.75
    // and k = 2, so 0.5 becomes 1.5 / 2 = 0.75.
    const Case cases[] = {
        {0.5, 96, 0.75},        // k = 2
        {0.5, 127, 0.9921875},  // k = 126
        {-0.5, 96, -0.75},      // odd
        {2.0, 96, 1.0},         // clamped to 1 first
        {-7.0, 127, -1.0},
        {0.0, 127, 0.0},
        {0.5, 32, 0.25},        // k = -2/3 expands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " byte " << c.byte);
        // Allows a few units in the last place, since a k such as -2/3 has no exact double.
        EXPECT_DOUBLE_EQ(waveshape(c.x, c.byte / 128.0), c.y);
    }
}

TEST(Waveshape, EndsStayFixedAndCurveSaturatesAboveHalfExpandsBelow) {
    for (int byte = 1; byte <= 127; ++byte) {
        SCOPED_TRACE(byte);
        const double s = byte / 128.0;
        EXPECT_EQ(waveshape(1.0, s), 1.0);
        EXPECT_EQ(waveshape(-1.0, s), -1.0);
        EXPECT_EQ(waveshape(3.0, s), 1.0);
        for (double x : {0.1, 0.4, 0.9}) {
            const double y = waveshape(x, s);
            EXPECT_EQ(waveshape(-x, s), -y);
            // Byte 64 takes neither branch: there k is 0 and the output equals the input.
            if (byte > 64) {
                EXPECT_GT(y, x);
            } else if (byte < 64) {
                EXPECT_LT(y, x);
            }
            EXPECT_LT(y, 1.0);
            EXPECT_GT(y, 0.0);
        }
        // Slope at zero is s / (1 - s).
        EXPECT_NEAR(waveshape(1e-9, s) / 1e-9, s / (1.0 - s), 1e-6 * s / (1.0 - s));
    }
}

TEST(Waveshape, SettingsOutsideTheDomainGiveNaN) {
    // At s = 1 the division by 1 - s makes k infinite, so even x = 0 ends in NaN.
    for (double x : {-1.0, -0.5, 0.0, 0.25, 1.0}) EXPECT_TRUE(std::isnan(waveshape(x, 1.0))) << x;
    // At s = 0, k is -1 and the numerator vanishes. Inputs of ±1 are left out because the
    // denominator vanishes there too, giving 0 / 0.
    for (double x : {-0.75, 0.0, 0.5}) EXPECT_EQ(waveshape(x, 0.0), 0.0) << x;
    EXPECT_TRUE(std::isnan(waveshape(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(waveshape(-1.0, 0.0)));
}

TEST(Exp2, PowersOfTwoAreExact) {
    struct Case {
        double x, y;
    };
    // Each exponent is a whole number, including -24 × 80 / 128 = -15, so exact equality is fair.
    const Case cases[] = {
        {0.0, 1.0},  {3.0, 8.0},          {-6.0, 1.0 / 64},         {-12.0, 1.0 / 4096},
        {-24.0, std::ldexp(1.0, -24)},    {-24.0 * 80 / 128, 1.0 / 32768},
        {-1.0, 0.5}, {10.0, 1024.0},
    };
    for (const Case& c : cases) EXPECT_EQ(synth::exp2(c.x), c.y) << c.x;
}

TEST(Exp2, IsTwoToTheFractionTimesTwoToTheTruncatedPart) {
    // The fraction keeps the sign of x, so -3.75 is 2^-0.75 × 2^-3.
    for (double x : {-3.75, 2.5, -0.3, 10.1, 6.75, -23.999, 81 * synth::SEMITONE_FACTOR}) {
        // Flooring -3.75 would split it into -4 and 0.25, the same power on paper but possibly
        // different last bits.
        const double n = std::trunc(x);
        EXPECT_EQ(synth::exp2(x), synth::exp2_fraction(x - n) * std::ldexp(1.0, int(n))) << x;
        // The tolerance scales with the result, which runs from about 6e-8 to over 1000.
        EXPECT_NEAR(synth::exp2(x), std::pow(2.0, x), 1e-15 * std::pow(2.0, x)) << x;
    }
}

TEST(Constants, BuiltFromTheirBitPatterns) {
    EXPECT_EQ(synth::SEMITONE_FACTOR, 0.0833333283662796);
    // The factor lies one float step below the nearest float to 1/12, so the two are not
    // interchangeable even in single precision.
    EXPECT_NE(float(synth::SEMITONE_FACTOR), float(1.0 / 12));
    EXPECT_EQ(synth::NOTE_INCREMENT, 9.26961365621537e-05);
    EXPECT_EQ(synth::LFO_INCREMENT, 5.144030001247302e-05);
    EXPECT_EQ(synth::DC_BLOCK_COEFFICIENT, 0.99609375);
    // Note 81 sounds at 440 Hz (to 0.1 mHz).
    EXPECT_NEAR(synth::exp2(81 * synth::SEMITONE_FACTOR) * synth::NOTE_INCREMENT * synth::SAMPLE_RATE, 439.9999,
                1e-4);
}

TEST(RandomValue, SequenceFromTheInitialSeed) {
    std::int32_t seed = 1;
    // The seed advances first and the value comes from the new one: 1 becomes 16007, giving -16007
    // / 2^31.
    EXPECT_EQ(synth::random_value(seed), -7.453840225934982e-06);
    EXPECT_EQ(seed, 16007);
    EXPECT_EQ(synth::random_value(seed), -0.11931362049654126);
    EXPECT_EQ(seed, 256224049);
    EXPECT_EQ(synth::random_value(seed), 0.1468767118640244);
}

TEST(RandomValue, WrapsAsASigned32BitSeed) {
    // seed × 16007 keeps its low 32 bits, read as a signed integer; the value
    // is -seed / 2^31.
    struct Case {
        std::int32_t seed, next;
        double value;
    };
    // For 2147483647 the product is 16007 × 2^31 - 16007, whose low 32 bits are 2^31 - 16007 =
    // 2147467641.
    const Case cases[] = {
        {256224049, -315415337, 0.1468767118640244},
        {2147483647, 2147467641, -0.9999925461597741},
        {134153, 2147387071, -0.9999550278298557},
        {-1, -16007, 7.453840225934982e-06},
        {-2147483647, -2147467641, 0.9999925461597741},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::int32_t seed = c.seed;
        EXPECT_EQ(synth::random_value(seed), c.value);
        EXPECT_EQ(seed, c.next);
    }
}

// An odd seed times an odd multiplier stays odd through the wrap, so it can reach neither 0 nor
// -2^31, the seeds that would give 0 and 1.
TEST(RandomValue, StaysOddAndStrictlyBetweenMinusOneAndOne) {
    std::int32_t seed = 1;
    for (int i = 0; i < 200000; ++i) {
        const double v = synth::random_value(seed);
        // Compared with 0 rather than 1 because a negative odd seed leaves a remainder of -1.
        ASSERT_NE(seed % 2, 0) << i;
        ASSERT_LT(std::fabs(v), 1.0) << i;
        ASSERT_NE(v, 0.0) << i;
    }
}

}  // namespace
