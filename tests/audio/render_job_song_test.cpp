// The built-in song through the render job, on the test's own thread alone
// or with helpers: the same bits as the synthesizer's, straight through and
// through a tap, and the tap sees every frame once, in order, before it is
// published.
#include "audio/render_thread.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "capture/parts/md5.h"
#include "synth/song.h"

namespace audio {
namespace {

static_assert(std::endian::native == std::endian::little, "the digest is of little-endian floats");

struct TapRecord {
    const RenderJob* job;
    std::uint32_t next = 0;
    int calls_out_of_order = 0;
    int calls_after_publication = 0;
};

void check_block(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock&) {
    TapRecord& record = *static_cast<TapRecord*>(state);
    if (first_frame != record.next || n < 1 || n > synth::RENDER_BLOCK) ++record.calls_out_of_order;
    if (record.job->frames_published.load(std::memory_order_relaxed) > first_frame) ++record.calls_after_publication;
    record.next = first_frame + std::uint32_t(n);
}

std::string render_digest(VoiceTap tap, void* tap_state, RenderJob& job) {
    auto synth = std::make_unique<synth::Synth>();
    std::vector<float> buffer(2 * std::size_t{synth::SONG_FRAMES});
    job.synth = synth.get();
    job.song = &synth::builtin_song;
    job.buffer = buffer.data();
    job.tap = tap;
    job.tap_state = tap_state;
    EXPECT_EQ(render_job_run(job), RenderOutcome::done);
    EXPECT_EQ(job.frames_published.load(), synth::SONG_FRAMES);
    capture::Md5 md5;
    md5.update(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size() * sizeof(float));
    return md5.hex_digest();
}

// On the job's own thread alone, and with helpers sharing the voices.
class RenderJobSong : public testing::TestWithParam<int> {};

TEST_P(RenderJobSong, StraightThroughHoldsTheDigest) {
    auto job = std::make_unique<RenderJob>();
    job->threads = GetParam();
    EXPECT_EQ(render_digest(nullptr, nullptr, *job), SONG_DIGEST);
}

TEST_P(RenderJobSong, ThroughATapHoldsTheDigestAndTheTapSeesEveryFrameOnceInOrder) {
    auto job = std::make_unique<RenderJob>();
    job->threads = GetParam();
    TapRecord record{job.get()};
    EXPECT_EQ(render_digest(check_block, &record, *job), SONG_DIGEST);
    EXPECT_EQ(record.next, synth::SONG_FRAMES);
    EXPECT_EQ(record.calls_out_of_order, 0);
    EXPECT_EQ(record.calls_after_publication, 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, RenderJobSong, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace audio
