// The render job: the synthesizer writing a song into a buffer ahead of
// whoever reads it (a sound device, a meter), publishing its progress after
// every tick. The intro runs it on a thread that runs free; the player on
// one it stops and joins, with helpers of its own; a test may run it on its
// own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/platform.h"
#include "audio/pooled_render.h"
#include "synth/song_format.h"
#include "synth/synth.h"

namespace audio {

enum class RenderOutcome : std::uint32_t {
    rendering,  // not yet ended
    done,       // every frame of the song published
    failed,     // the song was turned away: nothing is published (render_failure says why)
    stopped,    // render_job_stop asked it to end early
};

struct RenderJob {
    // Set before the start, then read by the render thread only.
    synth::Synth* synth;      // its machine: anything, a load puts it back to a fresh state
    const synth::Song* song;  // the tables to render
    float* buffer;            // room for synth::SONG_FRAMES frames, frame 0 first
    VoiceTap tap = nullptr;   // null: the song is rendered straight through; it sees every frame before it is published
    void* tap_state = nullptr;
    // Threads that render: 1, the job's own alone (the intro's, one thread
    // as specified); more share each stretch's voices among as many
    // (render_threads_available() for every processor), started and joined
    // by the job.
    int threads = 1;
    // Written by the render thread, read by anyone: a reader that acquires
    // frames_published may read that many frames, and what the tap made of
    // them.
    std::atomic<std::uint32_t> frames_published{0};
    std::atomic<RenderOutcome> outcome{RenderOutcome::rendering};
    // Written by the thread that stops the job.
    std::atomic<bool> stop_asked{false};
    // The render thread's own.
    synth::VoiceBlock voices = {};  // a block's voice outputs, for the tap
    Thread thread = {};
};

// Renders the song on the calling thread until it is done, failed or asked
// to stop; returns (and stores) the outcome.
RenderOutcome render_job_run(RenderJob& job);

// Starts render_job_run on a thread of its own. Returns false, with the
// system's reason, when the system refused a thread: nothing is rendered.
bool render_job_start(RenderJob& job, ThreadEnd end, std::string& reason);

// Asks a job started as joined to end after the tick it is on, and waits
// for its thread; nothing when none runs.
void render_job_stop(RenderJob& job);

// Returns once at least `frames` frames are published or the job has ended,
// calling `pause` between looks.
void render_job_wait_for(const RenderJob& job, std::uint32_t frames, void (*pause)());

// Why a failed job's song was turned away.
std::string render_failure(const RenderJob& job);

}  // namespace audio
