// The player's sound: its own song buffer, written by the render job with
// the voices' levels tapped on the way, and the device that plays it under
// the transport (the system's, or the null device when muted or when none
// opens, so that time moves all the same). Libraries report: what failed
// comes back as a reason, and the player says it under its name.
#pragma once

#include <cstdint>
#include <string>

#include "audio/device.h"
#include "audio/playback.h"
#include "audio/render_thread.h"
#include "audio/transport_playback.h"
#include "audio/voice_levels.h"
#include "synth/song_format.h"
#include "synth/synth.h"

namespace player {

// 23 ms: how far the device's position can run ahead of what is heard, and
// how long a seek takes to be heard.
inline constexpr std::uint32_t DEVICE_CALL_FRAMES = 1024;

// What the render thread and the device work on: zero at start, in static
// storage (a test may make one on the heap).
struct PlayerSound {
    float song[std::size_t{synth::SONG_FRAMES} * audio::CHANNELS];
    synth::Synth synth;
    audio::VoiceLevels levels;
    audio::RenderJob render;
    audio::TransportPlayback playback;
    audio::Device device;
};

// Sets the render job to write `song` into the sound's buffer, noting the
// voices' levels, and the transport's playback to play that buffer.
void player_sound_prepare(PlayerSound& sound, const synth::Song& song);

// Starts the prepared render job on a thread of its own. When the system
// gives none, renders the song before returning and says why in `reason`
// (false).
bool player_sound_render(PlayerSound& sound, std::string& reason);

// Starts the device calling `feed` with `state` (the transport's playback
// when `feed` is null): the null device when `mute`, else the system's,
// or the null device where that does not open. `reason` then says why there
// is no sound. False only when neither runs.
bool player_sound_play(PlayerSound& sound, audio::FeedFrames feed, void* state, bool mute, std::string& reason);

// Stops the device, then the render thread.
void player_sound_end(PlayerSound& sound);

// Frames the render thread has finished so far.
std::uint32_t frames_rendered(const PlayerSound& sound);

// Whether the render has failed; `reason` then says why.
bool render_failed(const PlayerSound& sound, std::string& reason);

// Whether the render thread is still at work.
bool rendering(const PlayerSound& sound);

// The line shown over the scene about the sound, empty for none: the render
// failed, or the device waits for the render thread to reach `from`.
std::string sound_notice(const PlayerSound& sound, bool device_waiting, std::uint32_t from);

}  // namespace player
