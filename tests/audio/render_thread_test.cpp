// The render thread and a reader on another thread, as the intro's sound
// device reads, over the program's own audio backend: the reader copies only
// frames whose publication it has acquired. Run under ThreadSanitizer, which
// sees any read that is not ordered after the write it reads.
#include "audio/render_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "audio/playback.h"
#include "synth/song.h"
#include "synth/synth.h"

namespace audio {
namespace {

// Static, as in the intro: far too large for the stack.
synth::Synth synth_state;
float song_buffer[std::size_t{synth::SONG_FRAMES} * CHANNELS];
RenderJob job = {&synth_state, &synth::builtin_song, song_buffer, nullptr, nullptr};
float played[std::size_t{synth::SONG_FRAMES} * CHANNELS];

TEST(RenderThread, AReaderGetsEveryPublishedFrameWhole) {
    Playback playback = {song_buffer, synth::SONG_FRAMES, synth::SONG_FRAMES, &job.frames_published, 1};
    // Far more frames than the device would take in that time, read as
    // fast as possible while the thread renders, so that many calls find
    // the thread busy on the frames they want.
    constexpr std::uint32_t TARGET = synth::TICK_LENGTH * 40;
    constexpr std::uint32_t CHUNK = 512;
    std::string reason;
    ASSERT_TRUE(render_job_start(job, ThreadEnd::joined, reason)) << reason;

    std::vector<std::uint32_t> ready_in_chunk;
    while (playback.position < TARGET) {
        const std::uint32_t late_before = playback.late_frames;
        const std::uint32_t start = playback.position;
        play_frames(playback, &played[std::size_t{start} * CHANNELS], CHUNK);
        if (playback.position == start) {
            std::this_thread::yield();  // playback waits for the first tick
            continue;
        }
        ASSERT_EQ(playback.position - start, CHUNK);
        ready_in_chunk.push_back(CHUNK - (playback.late_frames - late_before));
    }
    EXPECT_GT(playback.late_frames.load(), 0u) << "the reader never overtook the thread; the test shows nothing";

    // Once the thread is past the frames read, compare what was read with
    // what the thread wrote: late frames are silence, all others whole.
    render_job_wait_for(job, TARGET, [] { std::this_thread::yield(); });
    render_job_stop(job);
    std::uint32_t frame = 0;
    for (std::uint32_t ready : ready_in_chunk) {
        for (std::uint32_t n = 0; n < CHUNK; ++n, ++frame) {
            const float* got = &played[std::size_t{frame} * CHANNELS];
            if (n < ready) {
                ASSERT_EQ(std::memcmp(got, &song_buffer[std::size_t{frame} * CHANNELS], 8), 0) << "frame " << frame;
            } else {
                ASSERT_EQ(got[0], 0.0f) << "late frame " << frame;
                ASSERT_EQ(got[1], 0.0f) << "late frame " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace audio
