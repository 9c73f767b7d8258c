// A sound device that asks for every frame it plays: config, start, stop.
// The feed decides what is played (the intro's buffer straight through, a
// player's transport). Where the system has no device, or none is wanted,
// the null device stands in: a thread of ours that calls the feed at a
// device's pace and plays nothing, so that time moves as if it played.
//
// The system's device is the platform's (the last part of this header): the
// SDL2 backend (audio/sdl/) and the test backend (audio/test/) implement it,
// the Win32 one does not yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/platform.h"

namespace audio {

// Called on the device's thread for the next `frame_count` frames
// (interleaved floats, `channels` a frame) that it will play; `now_ns` is
// the device clock at the call. The null device passes a null `out`: the
// frames are played unheard. It must not lock, allocate or make a system
// call.
using FeedFrames = void (*)(void* state, float* out, std::uint32_t frame_count, std::uint64_t now_ns);

struct DeviceConfig {
    std::uint32_t rate;                 // frames a second
    std::uint32_t channels;             // floats a frame
    std::uint32_t frames_per_callback;  // how far the device asks ahead, and how often
    FeedFrames feed;
    void* state;
};

enum class DeviceKind : std::uint32_t {
    none,    // nothing runs
    system,  // the system's sound device
    null,    // the null device: a thread of ours, keeping time
};

// One device, started and stopped; must stay in place while it runs. Zero
// when nothing runs.
struct Device {
    DeviceConfig config;
    DeviceKind kind;
    std::uintptr_t system;  // the platform's handle of the system's device
    // The null device's.
    Thread thread;
    std::atomic<bool> stopping;
    std::uint64_t origin_ns;    // when its first call was due
    std::uint64_t frames_fed;   // since then
};

// Starts the system's sound device on `config`. Without a usable one
// returns false with the reason in `reason`, and nothing runs.
bool device_start(Device& device, const DeviceConfig& config, std::string& reason);

// Starts the null device on `config`: its first call comes at once, then
// one every `frames_per_callback` frames' time, as a device would call.
// Returns false with the reason when the system gives no thread.
bool null_device_start(Device& device, const DeviceConfig& config, std::string& reason);

// The system's device, or the null device where that does not open:
// `reason` then says why there is no sound. False only when neither runs.
bool device_start_or_null(Device& device, const DeviceConfig& config, std::string& reason);

// Stops the calls: closes the system's device, or ends and joins the null
// device's thread. Once it returns the feed is not called again. Nothing
// when nothing runs.
void device_stop(Device& device);

// The clock the devices' calls are timed by, in nanoseconds: monotonic,
// from an arbitrary origin. The main thread reads it to tell how far a
// device has got since its latest call. May be read on the device's thread.
std::uint64_t device_clock_ns();

// The backend's part.

// Opens the system's device on `config` (which stays in place while it
// runs) and starts its calls; stores its handle in `handle`. False, with the
// reason, when there is none.
bool system_device_open(const DeviceConfig& config, std::uintptr_t& handle, std::string& reason);
// Stops the calls and closes it; none come after it returns.
void system_device_close(std::uintptr_t handle);

// Sleeps `ns` nanoseconds of the device clock, or less: a caller looks at
// the clock again.
void sleep_device_clock(std::uint64_t ns);

}  // namespace audio
