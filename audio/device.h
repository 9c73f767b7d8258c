// A sound device that asks for every frame it plays, for a player that
// seeks, holds and loops (the intro's device plays the buffer straight
// through: platform.h). Part of the audio platform; the SDL2 backend
// (audio/sdl/) and the test backend (audio/test/) implement it, the Win32
// one does not yet.
#pragma once

#include <cstdint>
#include <string>

namespace audio {

// Called on the device's own thread for the next `frame_count` frames
// (interleaved stereo floats at the song's rate) that it will play; `now_ns`
// is the device clock at the call. It must not lock, allocate or make a
// system call.
using FeedFrames = void (*)(void* state, float* out, std::uint32_t frame_count, std::uint64_t now_ns);

// Opens the system's sound device and starts calling `feed`. Returns false,
// with the reason in `error`, when there is no usable device.
bool feed_device_start(FeedFrames feed, void* state, std::string& error);

// Stops the calls and closes the device; nothing after a failed start.
void feed_device_stop();

// The clock the device's calls are timed by, in nanoseconds: monotonic,
// from an arbitrary origin. The main thread reads it to tell how far the
// device has got since its latest call.
std::uint64_t device_clock_ns();

}  // namespace audio
