// What the sound device plays straight through: the next frames of the sound
// buffer, taken only once the render thread has published them. Kept apart
// from the device so that it can be driven and checked without one.
#pragma once

#include <atomic>
#include <cstdint>

namespace audio {

inline constexpr std::uint32_t CHANNELS = 2;

// The device's view of the sound buffer. Only the device's thread writes it
// once playback has started; a report reads the two counts as they stand.
struct Playback {
    const float* frames;                                 // interleaved left/right, frame 0 first
    std::uint32_t frame_count;                           // frames played before the endless silence
    std::uint32_t song_frames;                           // frames the render thread will ever publish
    const std::atomic<std::uint32_t>* frames_published;  // frames finished so far
    std::uint32_t start_lead;                            // frames published before playback begins
    bool started = false;                                // true once playback has begun
    std::atomic<std::uint32_t> position{0};              // next frame to play
    std::atomic<std::uint32_t> late_frames{0};  // frames played as silence because not yet published
};

// Fills `out` (null: nothing is written, for a device that only keeps time)
// with the next `frame_count` frames from the play position and advances it.
// A frame the render thread has not yet published plays as silence and
// counts as late; past `frame_count` everything is silence. Playback begins
// once `start_lead` frames (or the whole song) are published: until then the
// device plays silence and the position stays at frame 0, since the device
// asks for its first frames long before the render thread is safely ahead
// of it. No lock, no allocation, no system call: it runs on the device's
// thread.
void play_frames(Playback& playback, float* out, std::uint32_t frame_count);

// How the intro's playback is going, for the benchmarks.
struct PlaybackReport {
    bool device_open;
    std::uint32_t position;          // frames the device has taken
    std::uint32_t late_frames;       // of those, frames played as silence because not yet rendered
    std::uint32_t frames_published;  // frames the render thread has finished
};

}  // namespace audio
