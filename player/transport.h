// The player's transport as plain logic: where the song stands, whether it
// plays, the loop and the scrub, and what the sound device must be asked
// for after each command. It keeps no clock: while the song plays, the
// device keeps time, so every command that depends on "now" is handed the
// frame the device has reached.
#pragma once

#include <cstdint>
#include <string>

#include "audio/transport_playback.h"
#include "synth/synth.h"

namespace player {

inline constexpr std::uint32_t RATE = synth::SAMPLE_RATE;
inline constexpr std::uint32_t FRAME_STEP = RATE / 60;  // one picture frame at 60 a second: 735 frames
inline constexpr std::uint32_t SMALL_SEEK = RATE;       // Left/Right
inline constexpr std::uint32_t LARGE_SEEK = 10 * RATE;  // with Shift

// The playing speeds the keys step through, slowest first, in quarters of
// the song's rate: a quarter, a half, as written, twice. Only as written is
// the song heard (audio::NORMAL_SPEED says why).
inline constexpr std::uint32_t SPEEDS[] = {1, 2, audio::NORMAL_SPEED, 8};

// A mark that may be unset.
struct Mark {
    bool set;
    std::uint32_t frame;
};

struct Transport {
    std::uint32_t song_end;  // the song's length in frames: positions run from 0 to it
    bool playing;
    // Where the song stands when held, or where the device was last sent to.
    std::uint32_t position;
    // The loop's marks, "[" and "]". The loop runs between them in whichever
    // order they lie; an unset start counts as the song's start, and without
    // an end there is no loop.
    Mark loop_start_mark;
    Mark loop_end_mark;
    bool scrubbing;
    bool play_after_scrub;
    std::uint32_t serial;       // of the latest device request
    std::uint32_t move_serial;  // of the latest one that moved the device
    std::uint32_t speed;        // in quarters of the song's rate, as audio::TransportRequest's
};

Transport make_transport(std::uint32_t song_end, std::uint32_t position, bool playing);

// The loop the marks make (none: end <= start).
audio::Loop transport_loop(const Transport& transport);

// What the device must now do, after a command that moved the song (it
// plays from `position`) or one that did not (it keeps its place). Every
// command returns it: hand each to the device.
audio::TransportRequest device_request(Transport& transport, bool moved);

// Whether the device has made the latest move it was asked for.
bool device_has_moved(const Transport& transport, const audio::TransportReport& report);

// The whole milliseconds of a frame, to the nearest: what the scene is drawn at.
std::int32_t frame_milliseconds(std::uint32_t frame);

// m:ss.mmm of a frame, to the nearest millisecond.
std::string time_text(std::uint32_t frame);

// Seconds to the nearest frame: round(seconds x 44100), clamped to 0..end.
std::uint32_t frame_at_seconds(double seconds, std::uint32_t song_end);

// The commands. `now` is the frame the song has reached (the device's
// position while playing). Each returns the request to send the device.
audio::TransportRequest toggle_play(Transport& transport, std::uint32_t now);
audio::TransportRequest seek_to(Transport& transport, std::int64_t frame);
audio::TransportRequest seek_by(Transport& transport, std::uint32_t now, std::int64_t frames);
// One picture frame back (-1) or forward (1); a playing song holds first.
audio::TransportRequest step_frame(Transport& transport, std::uint32_t now, int direction);
audio::TransportRequest mark_loop_start(Transport& transport, std::uint32_t now);
audio::TransportRequest mark_loop_end(Transport& transport, std::uint32_t now);
audio::TransportRequest clear_loop(Transport& transport);
// A press on the timeline holds the song at the frame under the pointer,
// moving follows the pointer, and letting go plays on from there if it
// played before.
audio::TransportRequest scrub_begin(Transport& transport, std::uint32_t frame);
audio::TransportRequest scrub_move(Transport& transport, std::uint32_t frame);
audio::TransportRequest scrub_end(Transport& transport, std::uint32_t frame);
// The device stopped at the song's end: the transport holds there.
audio::TransportRequest reached_end(Transport& transport);
// The next speed of SPEEDS slower (steps < 0) or faster, staying within
// them; the song goes on from where it is. set_speed takes any speed, such
// as audio::NORMAL_SPEED to be heard again.
audio::TransportRequest change_speed(Transport& transport, int steps);
audio::TransportRequest set_speed(Transport& transport, std::uint32_t speed);

// A speed as the HUD writes it: "1/4x", "1/2x", "1x", "2x".
std::string speed_text(std::uint32_t speed);

}  // namespace player
