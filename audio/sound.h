// The intro's sound: the render thread writes the song into the sound
// buffer while the sound device plays the same buffer from its start.
#pragma once

#include <cstdint>
#include <string>

#include "audio/playback.h"
#include "synth/synth.h"

namespace audio {

// Frames handed to the device: the song, then silence, 299.94 s in all.
inline constexpr std::uint32_t PLAYBACK_FRAMES = 13'227'520;

// Playback begins only once rendering is this far ahead: one second of
// sound, ten ticks, about 7 ms of rendering. Rendering then runs about a
// hundred times faster than the device reads, but the first frames of the
// scene keep every core busy; the second of lead absorbs that, where a
// single tick's lead was overtaken under load. A device that reads the
// buffer by itself is started only then; one fed through a callback starts
// at once and plays silence until then (play_frames).
inline constexpr std::uint32_t DEVICE_START_LEAD = 10 * synth::TICK_LENGTH;

// Interleaved stereo frames, zero at start; the synthesizer writes the first
// synth::SONG_FRAMES of them.
extern float sound_buffer[std::size_t{PLAYBACK_FRAMES} * CHANNELS];

// What went wrong at the start; each empty when that part started.
struct SoundStart {
    std::string render_failure;  // no render thread: the buffer stays silent
    std::string device_failure;  // no sound device: nothing is heard
};

// Starts the render thread, then opens the sound device and starts playback
// once DEVICE_START_LEAD frames are rendered (where the device reads the
// buffer by itself, sound_start waits for them); returns without waiting
// for more. Call once. Nothing stops the thread or closes the device: the
// end of the process ends both.
SoundStart sound_start();

// Frames the render thread has finished so far.
std::uint32_t frames_rendered();

PlaybackReport playback_report();

}  // namespace audio
