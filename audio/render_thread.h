// The render thread: the synthesizer writing the song into a buffer ahead of
// the device, publishing its progress after every tick.
#pragma once

#include <atomic>
#include <cstdint>

#include "synth/synth.h"

namespace audio {

// Everything the thread works on; it must outlive the thread, which may
// still be running when the process ends, so it lives in static storage.
struct RenderJob {
    synth::Synth* synth;                           // fresh: zero except the noise seed
    float* buffer;                                 // room for synth::SONG_FRAMES frames
    std::atomic<std::uint32_t>* frames_published;  // zero at start
    std::atomic<std::uint32_t>* ended;             // zero at start, 1 once the thread is done
};

// Starts the thread at once on the built-in song and lets it run free:
// nothing waits for it or joins it. Returns true when the thread was
// started, false (with a line on standard error) when the system refused one.
bool start_render_thread(RenderJob* job);

// Returns once the thread has published at least `frames` frames (or has
// ended), sleeping `pause` between looks.
void wait_for_frames(const RenderJob& job, std::uint32_t frames, void (*pause)());

}  // namespace audio
