// The synthesizer's own sine and power of two, measured against 113-bit
// references: within a hair of half an ulp (what a correctly rounding
// library gives) at the table points, their neighbours, the ends of the
// domain and a million random arguments. The hairs are the bounds their
// error analyses give, with room.
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "synth/accurate_math.h"
#include "synth/signal_math.h"
#include "synth/units/delay.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

// |y - exact| in ulps of the double nearest to exact.
double ulps_off(double y, __float128 exact) {
    const double nearest = static_cast<double>(exact);
    const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
    return static_cast<double>(fabsq(static_cast<__float128>(y) - exact) / ulp);
}

// Arguments around each point: the point and its 3 neighbours on each side.
void add_around(std::vector<double>& xs, double x, double low, double high) {
    double below = x, above = x;
    for (int i = 0; i < 4; ++i) {
        if (below >= low && below <= high) xs.push_back(below);
        if (above >= low && above <= high) xs.push_back(above);
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
    }
}

struct WorstCase {
    double ulps = 0, x = 0;
};

template <class Ours, class Exact>
WorstCase worst_of(const std::vector<double>& xs, Ours ours, Exact exact) {
    WorstCase worst;
    for (double x : xs) {
        const double e = ulps_off(ours(x), exact(x));
        if (e > worst.ulps) worst = {e, x};
    }
    return worst;
}

std::vector<double> random_between(double low, double high, std::uint32_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> xs(1'000'000);
    for (double& x : xs) x = uniform(generator);
    return xs;
}

TEST(Sine, WithinHalfAnUlpAndAHairOverTheOscillatorsRange) {
    std::vector<double> xs = {0.0, 1e-300, 1e-20, 1e-8, TWO_PI};
    const __float128 step = acosq(-1) / 128;
    for (int j = 0; j <= 256; ++j) {
        add_around(xs, static_cast<double>(j * step), 0.0, TWO_PI);          // table points
        add_around(xs, static_cast<double>((j + 0.5) * step), 0.0, TWO_PI);  // half-way between
    }
    const auto exact = [](double x) { return sinq(static_cast<__float128>(x)); };
    for (const auto& set : {xs, random_between(0.0, TWO_PI, 1)}) {
        const WorstCase worst = worst_of(set, synth::sine, exact);
        EXPECT_LE(worst.ulps, 0.5 + 1.0 / 1024) << "at x = " << std::hexfloat << worst.x;
    }
    // Multiples of π give zeros of the right sign, far below an ulp of π.
    EXPECT_EQ(synth::sine(0.0), 0.0);
    EXPECT_FALSE(std::signbit(synth::sine(0.0)));
    EXPECT_GT(synth::sine(M_PI), 0.0);  // the double below π
    EXPECT_LT(synth::sine(TWO_PI), 0.0);
}

TEST(Sine, OutsideTheOscillatorsRangeIsTheLibrarys) {
    for (double x : {-1e-9, -3.0, 6.3, 100.0}) EXPECT_EQ(synth::sine(x), std::sin(x)) << x;
    EXPECT_TRUE(std::isnan(synth::sine(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(synth::sine(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Exp2Fraction, WithinHalfAnUlpAndAHairBetweenMinusOneAndOne) {
    const double below_one = std::nextafter(1.0, 0.0);
    std::vector<double> xs = {0.0, 1e-300, -1e-300, 1e-17, -1e-17, below_one, -below_one};
    for (int j = -64; j <= 64; ++j) {
        add_around(xs, j / 64.0, -below_one, below_one);          // table points
        add_around(xs, (j + 0.5) / 64.0, -below_one, below_one);  // where the nearest point changes
    }
    const auto exact = [](double f) { return exp2q(static_cast<__float128>(f)); };
    for (const auto& set : {xs, random_between(-1.0, 1.0, 2)}) {
        const WorstCase worst = worst_of(set, synth::exp2_fraction, exact);
        EXPECT_LE(worst.ulps, 0.5 + 1.0 / 128) << "at f = " << std::hexfloat << worst.x;
    }
    EXPECT_EQ(synth::exp2_fraction(0.0), 1.0);
    EXPECT_EQ(synth::exp2_fraction(-0.5), M_SQRT1_2);  // M_SQRT1_2 is the nearest double
}

// Fused multiply-add where a product is exact gives the same bits as the
// product and the sum in turn. The fused side is compiled for processors
// that have the instruction (as the fast path's entries for them are), so
// no library routine stands in for it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define FUSED_TARGET [[gnu::target("fma")]]

bool has_fused_multiply_add() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

FUSED_TARGET std::vector<double> fused_sines(const std::vector<double>& xs) {
    std::vector<double> ys;
    for (double x : xs) ys.push_back(synth::sine<true>(x));
    return ys;
}

FUSED_TARGET std::vector<double> fused_exp2_fractions(const std::vector<double>& fs) {
    std::vector<double> ys;
    for (double f : fs) ys.push_back(synth::exp2_fraction<true>(f));
    return ys;
}

// Eight lines with random cells and damping states (denormal ones among
// them), one sample of a delay unit: its output, then every word it wrote.
struct DelaySample {
    float cells[8], damp_states[8];
    synth::DcBlocker dc;
    double y;
};

template <bool Fused>
[[gnu::always_inline]] inline DelaySample delay_sample(const synth::Delay::Parameters& p, DelaySample s, double x) {
    s.y = synth::Delay::step<Fused>(
        p, 8, [&](int i) -> float& { return s.cells[i]; }, [&](int i) -> float& { return s.damp_states[i]; }, s.dc,
        x);
    return s;
}
FUSED_TARGET DelaySample fused_delay_sample(const synth::Delay::Parameters& p, const DelaySample& s, double x) {
    return delay_sample<true>(p, s, x);
}

template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(FusedMultiplyAdd, WhereTheProductIsExactTheSameBitsAsWithout) {
    if (!has_fused_multiply_add()) GTEST_SKIP() << "this processor has no fused multiply-add";
    std::vector<double> xs = random_between(0.0, TWO_PI, 3);
    const __float128 step = acosq(-1) / 128;
    for (int j = 0; j <= 256; ++j) add_around(xs, static_cast<double>((j + 0.5) * step), 0.0, TWO_PI);
    const std::vector<double> sines = fused_sines(xs);
    for (std::size_t i = 0; i < xs.size(); ++i)
        ASSERT_TRUE(same_bits(sines[i], synth::sine(xs[i]))) << "sine at " << std::hexfloat << xs[i];

    std::vector<double> fs = random_between(-1.0, 1.0, 4);
    for (int j = -64; j <= 64; ++j) add_around(fs, (j + 0.5) / 64.0, -1.0, 1.0);
    const std::vector<double> powers = fused_exp2_fractions(fs);
    for (std::size_t i = 0; i < fs.size(); ++i)
        ASSERT_TRUE(same_bits(powers[i], synth::exp2_fraction(fs[i]))) << "2^f at " << std::hexfloat << fs[i];

    std::mt19937 generator(5);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-149, 0);
    for (int round = 0; round < 100'000; ++round) {
        std::uint8_t bytes[6] = {0, 0, 0, 0, 0, 8};  // pregain, dry, feedback, damp at random; 8 lines
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(byte(generator));
        const synth::Delay::Parameters p = synth::Delay::decode(bytes);
        DelaySample s{};
        const auto value = [&] { return std::ldexp(level(generator), scale(generator)); };
        for (int i = 0; i < 8; ++i) s.cells[i] = value(), s.damp_states[i] = value();
        s.dc = {value(), value()};
        const double x = round % 4 == 0 ? 0.0 : static_cast<double>(value());
        ASSERT_TRUE(same_bits(fused_delay_sample(p, s, x), delay_sample<false>(p, s, x))) << "round " << round;
    }
}
#endif

}  // namespace
