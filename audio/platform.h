// The audio output's platform: a thread for the synthesizer and the sound
// device. Exactly one backend implements it, each in its own folder:
//   audio/sdl/    SDL2 threads and audio (its callback copies what is published)
//   audio/win32/  CreateThread and waveOut (the device reads the buffer itself)
//   audio/test/   real threads, a recorded device, for unit tests
// No platform type crosses this line.
#pragma once

#include <cstdint>

#include "audio/playback.h"
#include "audio/sound.h"

namespace audio {

// Starts `entry(argument)` on a new thread that runs free: nothing waits for
// it or joins it. Returns true when it was started, false (with a line on
// standard error) when the system refused a thread.
bool start_thread(int (*entry)(void* argument), void* argument);

// Gives up the processor for about a millisecond.
void sleep_briefly();

// True where the device reads the sound buffer by itself once it is handed
// over, so that nothing can hold it back from frames not yet rendered; the
// shared start-up then waits for a lead (DEVICE_START_LEAD) before starting it.
extern const bool DEVICE_READS_BUFFER_ITSELF;

// Opens the system's sound device and starts playing `playback` from frame
// 0; returns true at once. Without a usable device it says so in one line on
// standard error and returns false: the intro runs silent.
bool sound_device_start(Playback* playback);

// How playback is going, as far as the device tells.
PlaybackReport sound_device_report(const Playback* playback);

}  // namespace audio
