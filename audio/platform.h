// The audio output's platform: threads, and the device that plays the
// intro's sound buffer. Exactly one backend implements it, each in its own
// folder:
//   audio/sdl/    SDL2 threads and audio (its callback copies what is published)
//   audio/win32/  CreateThread and waveOut (the device reads the buffer itself)
//   audio/test/   real threads, a recorded device, for unit tests
// The device that asks for every frame has its own part of the platform, in
// device.h. No platform type crosses this line.
#pragma once

#include <string>

#include "audio/playback.h"

namespace audio {

// A thread of ours; what the platform keeps of it. Zero when none runs.
struct Thread {
    void* handle;
    int (*entry)(void* argument);
    void* argument;
};

enum class ThreadEnd {
    runs_free,  // nothing waits for it or joins it: it ends by itself or with the process
    joined,     // thread_join waits for it
};

// Starts `entry(argument)` on a new thread named `name`; `thread` must
// outlive it. Returns false, with the system's reason in `reason`, when the
// system refused a thread.
bool thread_start(Thread& thread, ThreadEnd end, const char* name, int (*entry)(void*), void* argument,
                  std::string& reason);

// Waits for a thread started as joined to end; nothing when none runs.
void thread_join(Thread& thread);

// Gives up the processor for about a millisecond.
void sleep_briefly();

// True where the device reads the sound buffer by itself once it is handed
// over, so that nothing can hold it back from frames not yet rendered; the
// intro's start then waits for a lead (DEVICE_START_LEAD) before starting it.
extern const bool DEVICE_READS_BUFFER_ITSELF;

// Opens the system's sound device and starts playing `playback` from frame
// 0; returns true at once. Without a usable device returns false with the
// reason in `reason`. Never stopped: the end of the process ends it.
bool sound_device_start(Playback* playback, std::string& reason);

// How playback is going, as far as the device tells.
PlaybackReport sound_device_report(const Playback* playback);

}  // namespace audio
