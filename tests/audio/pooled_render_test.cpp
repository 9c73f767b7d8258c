// The render pool and the song rendered on it: every job of a step once,
// what one step wrote seen by the next; the song, other songs and the
// stems bit for bit as on one thread, at every thread count (one, a few,
// as many as the voices, more).
#include "audio/pooled_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/sanitizer_build.h"
#include "capture/parts/md5.h"
#include "tests/synth/test_song.h"

namespace audio {
namespace {

using synth::TICK_LENGTH;
using synth::VOICE_COUNT;
using synth_test::TestSong;

// Checks that rendering on a pool of threads gives the same bits as rendering on one. The first
// test drives the bare pool with jobs that stamp plain memory and read each other's stamps. The
// others load a song into a machine and render it through the pool, then hold the result either to
// a fixed digest or to a second machine rendered without the pool. The comparing loops ask for odd
// numbers of frames and go on from the machine's own frames_rendered, so each call must advance it
// by exactly what was asked.
static_assert(std::endian::native == std::endian::little, "the digest is of little-endian floats");

// Job i of step s writes its mark and reads the mark that job i + 1 of the
// step before wrote, in plain memory: the pool's handover is all that
// orders them (ThreadSanitizer sees any race).
struct Steps {
    // Also the largest count the test asks for. It has to stay below 100, or the marks step * 100
    // + index of neighbouring steps would coincide.
    static constexpr int MAX_JOBS = 20;
    int step = 0;
    int job_count = 0;
    // Jobs in the step before; 0 means that it left no marks to read, as at the first step or
    // after an empty one.
    int last_count = 0;
    // Two rows used in turn by the parity of the step: the jobs write one while they read the
    // other, so reads and writes within a step never meet.
    int mark[2][MAX_JOBS] = {};
    int runs[MAX_JOBS] = {};
    int wrong_reads = 0;  // counted per job, added up after the step
    // One cell per job, because a shared counter would be a data race of the test's own.
    int wrong[MAX_JOBS] = {};
};

// Job 0 of step 7, for example, writes 700 into row 1 and, as step 6 had 7 jobs, expects 601 from
// job 1 in row 0. A stale mark from two steps earlier would read 401 there and be counted.
void mark_step(void* work, int index) {
    Steps& steps = *static_cast<Steps*>(work);
    ++steps.runs[index];
    steps.mark[steps.step % 2][index] = steps.step * 100 + index;
    if (steps.last_count > 0) {
        // Wraps at the earlier step's count, not this one's: after a step of one job, all 15 jobs
        // of the next read mark 0. The check for a count above 0 also keeps this from dividing by
        // zero.
        const int other = (index + 1) % steps.last_count;
        if (steps.mark[(steps.step + 1) % 2][other] != (steps.step - 1) * 100 + other) ++steps.wrong[index];
    }
}

TEST(RenderPool, RunsEveryJobOnceAndEachStepSeesTheOneBefore) {
    for (const int threads : {1, 2, 3, 9}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        auto pool = std::make_unique<RenderPool>();
        // Started, stopped and started again: a stopped pool is a fresh one.
        for (int start = 0; start < 2; ++start) {
            std::string reason;
            ASSERT_TRUE(render_pool_start(*pool, threads, reason)) << reason;
            EXPECT_EQ(pool->threads, threads);
            Steps steps;
            // Mixes a step without jobs, one with a single job and one that fills the arrays, so
            // that threads also meet steps with too little work for them all.
            const int counts[] = {7, 1, 15, 0, 20, 3};
            // The jobs read steps.step through the work pointer without any lock. Changing it here
            // is sound only if render_pool_run returns after the last job has ended.
            for (steps.step = 0; steps.step < 300; ++steps.step) {
                steps.job_count = counts[steps.step % std::size(counts)];
                std::fill(std::begin(steps.runs), std::end(steps.runs), 0);
                render_pool_run(*pool, steps.job_count, mark_step, &steps);
                // Goes over all 20 cells, not just job_count, so that a job run beyond the step's
                // count shows up as well as one left out or run twice.
                for (int i = 0; i < Steps::MAX_JOBS; ++i) {
                    ASSERT_EQ(steps.runs[i], i < steps.job_count ? 1 : 0) << "job " << i << " of step " << steps.step;
                    steps.wrong_reads += steps.wrong[i];
                    steps.wrong[i] = 0;
                }
                steps.last_count = steps.job_count;
            }
            EXPECT_EQ(steps.wrong_reads, 0);
            render_pool_stop(*pool);
            EXPECT_EQ(pool->threads, 1);
        }
    }
}

// Hashes the bytes of the floats, so even 0.0 and -0.0 give different digests.
std::string digest(const std::vector<float>& frames) {
    capture::Md5 md5;
    md5.update(reinterpret_cast<const std::uint8_t*>(frames.data()), frames.size() * sizeof(float));
    return md5.hex_digest();
}

// Returns the first differing frame, not sample: the samples are interleaved left and right, so a
// difference at sample 7 is frame 3. Equal vectors give -1; if one is merely longer, the result is
// the frame where the shorter ends. Comparing bytes tells 0.0 from -0.0 and lets identical NaNs
// match.
std::ptrdiff_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<std::ptrdiff_t>(i / 2);
    return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(std::min(a.size(), b.size()) / 2);
}

// A pool of `threads`, stopped at the end of the test.
struct TestPool {
    std::unique_ptr<RenderPool> pool = std::make_unique<RenderPool>();
    explicit TestPool(int threads) {
        std::string reason;
        // EXPECT and not ASSERT, since a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(render_pool_start(*pool, threads, reason)) << reason;
    }
    ~TestPool() { render_pool_stop(*pool); }
};

class SongOnThreads : public testing::TestWithParam<int> {};

TEST_P(SongOnThreads, HoldsItsDigest) {
    TestPool pool(GetParam());
    auto render = std::make_unique<PooledRender>();
    auto machine = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song));
    std::vector<float> song(2 * std::size_t{synth::SONG_FRAMES});
    // In calls of a pattern each, as intro-capture asks, the last one short.
    std::uint32_t done = 0;
    // The buffer holds exactly the song, so the last call, which may ask for more than is left,
    // must stop at the song's end; the call after it returns 0 and ends the loop.
    while (const std::uint32_t got = pooled_render_next(*pool.pool, *render, *machine, song.data() + 2 * std::size_t{done},
                                                        16 * TICK_LENGTH))
        done += got;
    EXPECT_EQ(done, synth::SONG_FRAMES);
    EXPECT_EQ(digest(song), SONG_DIGEST);
}

// One, a few, as many as the voices, more than voices and master sections.
INSTANTIATE_TEST_SUITE_P(Threads, SongOnThreads, testing::Values(1, 2, 3, 7, 9),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Four voices of the built-in song sound together from tick 256 on; under a
// sanitizer, which renders many times slower, its first ticks do for
// finding races.
constexpr std::uint32_t BUILTIN_TICKS = tests::RUNS_AT_ITS_OWN_SPEED ? 300 : 20;

// Calls of these sizes in turn: inside stretches, blocks and ticks.
constexpr std::uint32_t ODD_CALLS[] = {4859, 1, 1025, 100003, 129, 1024};

TEST(PooledRender, OtherSongsInOddCallsGiveTheFramesOfOneThread) {
    TestSong noisy_tables = synth_test::noisy_song();
    const synth::Song noisy = noisy_tables.song();
    TestSong busy_tables = synth_test::busy_song();
    const synth::Song busy = busy_tables.song();
    TestSong noisy_master_tables = synth_test::noisy_song();
    // Pan splits the noise into a stereo pair, ADD_PAIRS adds that below it to the pair from
    // accumulate, and output writes the sum at unity gain (byte 128) with nothing to the auxiliary
    // bus. The machine has a single noise seed, so a master section that draws from it at each
    // sample comes between the voices' own draws.
    noisy_master_tables.programs[synth::MASTER_RECORD] = {
        synth_test::oscillator(64, 64, 0, 64, 64, 16, synth::Oscillator::NOISE), synth_test::pan(),
        synth_test::accumulate(synth::Accumulate::MAIN), synth_test::stack_op(synth::StackOp::ADD_PAIRS),
        synth_test::output(128, 0)};
    const synth::Song noisy_master = noisy_master_tables.song();
    struct Case {
        const char* what;
        synth::Song song;
        synth::RenderPath path;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {"three voices drawing noise", noisy, synth::RenderPath::general, 60},
        {"a busy song", busy, synth::RenderPath::general, 60},
        {"a master section drawing noise: its voices cannot run apart", noisy_master, synth::RenderPath::general, 30},
        {"the built-in song on its fast path", synth::builtin_song, synth::RenderPath::fastest, BUILTIN_TICKS},
    };
    for (const int threads : {2, 9}) {
        TestPool pool(threads);
        // Shared by all the cases, as the pool is: whatever one song leaves in it must not show in
        // the next.
        auto render = std::make_unique<PooledRender>();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
            const std::uint32_t frames = c.ticks * TICK_LENGTH;
            auto one = std::make_unique<synth::Synth>();
            ASSERT_TRUE(synth::synth_load(*one, c.song, c.path));
            std::vector<float> expected(2 * std::size_t{frames});
            // The reference comes from a single call, so the comparison covers the cutting into
            // calls as well as the threads.
            ASSERT_EQ(synth::synth_render_next(*one, expected.data(), frames), frames);

            auto pooled = std::make_unique<synth::Synth>();
            ASSERT_TRUE(synth::synth_load(*pooled, c.song, c.path));
            std::vector<float> actual(2 * std::size_t{frames});
            // The calls start at frames 0, 4859, 4860, 5885, 105888 and so on, as far as the case
            // reaches; the minimum cuts the last one to fit. The assertion on the returned count
            // also keeps a call that makes no progress from looping forever.
            for (std::size_t i = 0; pooled->frames_rendered < frames; ++i) {
                const std::uint32_t ask = std::min(ODD_CALLS[i % std::size(ODD_CALLS)], frames - pooled->frames_rendered);
                ASSERT_EQ(pooled_render_next(*pool.pool, *render, *pooled,
                                             actual.data() + 2 * std::size_t{pooled->frames_rendered}, ask),
                          ask);
            }
            EXPECT_EQ(first_difference(actual, expected), -1) << "first differing frame";
            // Equal frames do not prove equal state: the seed shows that both machines would also
            // go on with the same noise.
            EXPECT_EQ(pooled->noise_seed, one->noise_seed);
        }
    }
}

// What a tap saw: every voice's four outputs at each frame, frame after
// frame, however the frames came in blocks.
struct TapDigest {
    capture::Md5 md5;
    std::uint32_t next_frame = 0;
    int out_of_order = 0;
};

// Frames are the outer loop and voices the inner one, so the hashed bytes come in the same order
// whether 128 frames arrive as one block or as two of 64. The state is updated without a lock, so
// the calls must come one at a time.
void digest_block(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices) {
    TapDigest& seen = *static_cast<TapDigest*>(state);
    if (first_frame != seen.next_frame) ++seen.out_of_order;
    // Continues from the block just seen, even after a jump, so one gap counts once and not again
    // at each later block.
    seen.next_frame = first_frame + std::uint32_t(n);
    for (int k = 0; k < n; ++k)
        for (const synth::BlockOutputs& out : voices.voice) {
            const synth::OutputPairs pairs = out.at(k);
            seen.md5.update(reinterpret_cast<const std::uint8_t*>(&pairs), sizeof pairs);
        }
}

TEST(PooledRender, ATapSeesEveryOutputOfEveryVoiceAsOnOneThread) {
    const std::uint32_t frames = BUILTIN_TICKS * TICK_LENGTH;
    auto one = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*one, synth::builtin_song));
    std::vector<float> expected(2 * std::size_t{frames});
    TapDigest expected_seen;
    auto block = std::make_unique<synth::VoiceBlock>();
    ASSERT_EQ(render_next_tapped(*one, expected.data(), frames, digest_block, &expected_seen, *block), frames);
    const std::string expected_digest = expected_seen.md5.hex_digest();
    for (const int threads : {2, 9}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TestPool pool(threads);
        auto render = std::make_unique<PooledRender>();
        auto pooled = std::make_unique<synth::Synth>();
        ASSERT_TRUE(synth::synth_load(*pooled, synth::builtin_song));
        std::vector<float> actual(2 * std::size_t{frames});
        // Fresh for each thread count, because the digest and the expected next frame build up
        // over the calls.
        TapDigest seen;
        for (std::size_t i = 0; pooled->frames_rendered < frames; ++i) {
            const std::uint32_t ask = std::min(ODD_CALLS[i % std::size(ODD_CALLS)], frames - pooled->frames_rendered);
            ASSERT_EQ(pooled_render_next(*pool.pool, *render, *pooled,
                                         actual.data() + 2 * std::size_t{pooled->frames_rendered}, ask,
                                         digest_block, &seen),
                      ask);
        }
        EXPECT_EQ(first_difference(actual, expected), -1) << "first differing frame";
        // Together with the count below, this shows that the tap saw the frames in sequence up to
        // the last; the digest then compares their contents.
        EXPECT_EQ(seen.next_frame, frames);
        EXPECT_EQ(seen.out_of_order, 0);
        EXPECT_EQ(seen.md5.hex_digest(), expected_digest);
    }
}

TEST(PooledRender, StemsAreThoseOfOneThread) {
    TestSong noisy_tables = synth_test::noisy_song();
    const synth::Song noisy = noisy_tables.song();
    struct Case {
        const char* what;
        synth::Song song;
        synth::RenderPath path;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {"three voices drawing noise", noisy, synth::RenderPath::general, 30},
        {"the built-in song on its fast path", synth::builtin_song, synth::RenderPath::fastest, BUILTIN_TICKS},
    };
    for (const int threads : {2, 9}) {
        TestPool pool(threads);
        auto render = std::make_unique<PooledRender>();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
            const std::uint32_t frames = c.ticks * TICK_LENGTH;
            std::vector<std::vector<float>> expected(VOICE_COUNT, std::vector<float>(2 * std::size_t{frames}));
            // Copied only for its shape: both sets start as silence, one stereo buffer per voice.
            std::vector<std::vector<float>> actual = expected;
            auto one = std::make_unique<synth::StemMachines>();
            auto pooled = std::make_unique<synth::StemMachines>();
            ASSERT_TRUE(synth::stems_load(*one, c.song, c.path));
            ASSERT_TRUE(synth::stems_load(*pooled, c.song, c.path));
            for (std::size_t i = 0; pooled->voices.frames_rendered < frames; ++i) {
                // Read before either machine renders, since the pooled call advances it; both sets
                // of pointers must start at the same frame.
                const std::uint32_t done = pooled->voices.frames_rendered;
                const std::uint32_t ask = std::min(ODD_CALLS[i % std::size(ODD_CALLS)], frames - done);
                float* one_at[VOICE_COUNT];
                float* pooled_at[VOICE_COUNT];
                for (int v = 0; v < VOICE_COUNT; ++v) {
                    one_at[v] = expected[v].data() + 2 * std::size_t{done};
                    pooled_at[v] = actual[v].data() + 2 * std::size_t{done};
                }
                // Here the reference is rendered in the same odd calls, so both machines stand at
                // the same frame at the top of each round.
                ASSERT_EQ(synth::stems_render_frames(*one, one_at, ask), ask);
                ASSERT_EQ(pooled_stems_next(*pool.pool, *render, *pooled, pooled_at, ask), ask);
            }
            for (int v = 0; v < VOICE_COUNT; ++v)
                EXPECT_EQ(first_difference(actual[v], expected[v]), -1) << "voice " << v << ": first differing frame";
        }
    }
}

}  // namespace
}  // namespace audio
