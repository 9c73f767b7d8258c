// The render job on a thread of its own, read while it renders: a reader
// that acquires the published count sees those frames final, and what the
// tap noted of them; a stop ends it early; a faulty song is reported, not
// rendered. Run under ThreadSanitizer, which sees any read that is not
// ordered after the write it reads.
#include "audio/render_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/synth/test_song.h"

namespace audio {
namespace {

using namespace synth_test;
using synth::SONG_FRAMES;

// Cheap to render, so that the test stays quick under ThreadSanitizer: one
// voice playing notes, the master section passing the main pairs on.
TestSong light_song() {
    TestSong song;
    song.programs[0] = {envelope(16, 64, 64, 64, 128),
                        oscillator(64, 64, 0, 80, 90, 100, synth::Oscillator::TRIANGLE_SAW),
                        stack_op(synth::StackOp::MULTIPLY), pan(), output(96, 96)};
    const int melody = song.add_pattern(rows({60, 1, 0, 0, 64, 1, 1, 0, 67, 0, 72, 1, 0, 0, 0, 0}));
    for (std::uint32_t p = 0; p < synth::PATTERNS_PER_TRACK; ++p) song.play(0, int(p), melody);
    return song;
}

// What the tap saw: voice 0's main left output at every frame, written in
// place as a meter would, and the next frame it expects.
struct Tapped {
    std::vector<float> voice0 = std::vector<float>(SONG_FRAMES);
    std::uint32_t next = 0;
    bool in_order = true;
};

void note_voice0(void* state, std::uint32_t first_frame, int n, const synth::VoiceBlock& voices) {
    Tapped& tapped = *static_cast<Tapped*>(state);
    if (first_frame != tapped.next || n < 1 || n > synth::RENDER_BLOCK) tapped.in_order = false;
    std::copy(voices.voice[0].main_left, voices.voice[0].main_left + n, tapped.voice0.begin() + first_frame);
    tapped.next = first_frame + std::uint32_t(n);
}

struct Fixture {
    TestSong tables = light_song();
    synth::Song song = tables.song();
    std::unique_ptr<synth::Synth> synth = std::make_unique<synth::Synth>();
    std::vector<float> buffer;
    Tapped tapped;
    std::unique_ptr<RenderJob> job = std::make_unique<RenderJob>();

    explicit Fixture(float fill = 0.0f) : buffer(2 * std::size_t(SONG_FRAMES) + 2, fill) {
        job->synth = synth.get();
        job->song = &song;
        job->buffer = buffer.data();
        job->tap = note_voice0;
        job->tap_state = &tapped;
    }
};

TEST(RenderJob, PublishedFramesAndWhatTheTapNotedOfThemAreFinal) {
    constexpr float SENTINEL = -12345.0f;
    Fixture f(SENTINEL);
    auto reference = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*reference, f.song));
    std::vector<float> expected(2 * std::size_t(SONG_FRAMES));  // only the checked frames are rendered

    std::string reason;
    ASSERT_TRUE(render_job_start(*f.job, ThreadEnd::joined, reason)) << reason;

    // Read only what has been published, for the first ticks; render the
    // reference alongside while waiting. Then let the render thread finish.
    constexpr std::uint32_t CHECKED_FRAMES = 256 * synth::TICK_LENGTH;
    std::uint32_t checked = 0;
    while (checked < CHECKED_FRAMES) {
        const std::uint32_t count = f.job->frames_published.load(std::memory_order_acquire);
        // Published after whole ticks, never backwards.
        if (count < checked || count > SONG_FRAMES || count % synth::TICK_LENGTH != 0) {
            ADD_FAILURE() << "published count went from " << checked << " to " << count;
            break;
        }
        if (count == checked) {
            if (reference->frames_rendered < CHECKED_FRAMES)
                synth::synth_render_next(*reference, expected.data() + 2 * std::size_t(reference->frames_rendered),
                                         synth::TICK_LENGTH);
            else
                std::this_thread::yield();
            continue;
        }
        const std::uint32_t end = std::min(count, CHECKED_FRAMES);
        if (reference->frames_rendered < end)
            synth::synth_render_next(*reference, expected.data() + 2 * std::size_t(reference->frames_rendered),
                                     end - reference->frames_rendered);
        if (std::memcmp(f.buffer.data() + 2 * std::size_t(checked), expected.data() + 2 * std::size_t(checked),
                        (end - checked) * 2 * sizeof(float)) != 0) {
            ADD_FAILURE() << "frames " << checked << " to " << end << " differ from the reference";
            break;
        }
        // Only voice 0 reaches the master section, at unity: its main left
        // output is the song's left channel wherever that is not clamped.
        for (std::uint32_t frame = checked; frame < end; ++frame) {
            const float left = f.buffer[2 * std::size_t(frame)];
            if (left > -1.0f && left < 1.0f && f.tapped.voice0[frame] != left) {
                ADD_FAILURE() << "the tap noted " << f.tapped.voice0[frame] << " at frame " << frame
                              << ", the song has " << left;
                break;
            }
        }
        checked = end;
    }
    render_job_wait_for(*f.job, SONG_FRAMES, [] { std::this_thread::yield(); });
    render_job_stop(*f.job);

    EXPECT_EQ(f.job->outcome.load(), RenderOutcome::done);
    EXPECT_EQ(f.job->frames_published.load(), SONG_FRAMES);
    EXPECT_TRUE(f.tapped.in_order);
    EXPECT_EQ(f.tapped.next, SONG_FRAMES);
    EXPECT_EQ(f.buffer[2 * std::size_t(SONG_FRAMES)], SENTINEL);
    EXPECT_EQ(f.buffer[2 * std::size_t(SONG_FRAMES) + 1], SENTINEL);
}

TEST(RenderJob, AStopEndsItAfterAWholeTick) {
    Fixture f;
    std::string reason;
    ASSERT_TRUE(render_job_start(*f.job, ThreadEnd::joined, reason)) << reason;
    render_job_wait_for(*f.job, 3 * synth::TICK_LENGTH, [] { std::this_thread::yield(); });
    render_job_stop(*f.job);
    const std::uint32_t published = f.job->frames_published.load();
    EXPECT_EQ(f.job->outcome.load(), RenderOutcome::stopped);
    EXPECT_GE(published, 3 * synth::TICK_LENGTH);
    EXPECT_LT(published, SONG_FRAMES);
    EXPECT_EQ(published % synth::TICK_LENGTH, 0u);
    EXPECT_EQ(f.tapped.next, published) << "the tap saw exactly the frames published";
    render_job_stop(*f.job);  // a second stop finds nothing running
}

TEST(RenderJob, AFaultySongIsReportedAndNothingPublished) {
    Fixture f;
    f.tables.programs[2] = sink();  // an instrument must begin with an envelope
    f.song = f.tables.song();
    std::string reason;
    ASSERT_TRUE(render_job_start(*f.job, ThreadEnd::joined, reason)) << reason;
    render_job_wait_for(*f.job, 1, [] { std::this_thread::yield(); });
    render_job_stop(*f.job);
    EXPECT_EQ(f.job->outcome.load(), RenderOutcome::failed);
    EXPECT_EQ(f.job->frames_published.load(), 0u);
    EXPECT_EQ(f.tapped.next, 0u);
    const std::string failure = render_failure(*f.job);
    EXPECT_NE(failure.find("must begin with an envelope"), std::string::npos) << failure;
}

}  // namespace
}  // namespace audio
