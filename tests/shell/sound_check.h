// The end-to-end check of the sound the intro's device played against the
// song the synthesizer renders, apart from reading files, so that its rules
// can be tested on recordings made to order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "synth/synth.h"
#include "tests/sanitizer_build.h"

namespace e2e {

// Every recorded frame must be the song's own, bit for bit, at its place.
// Only silence (+0.0 on both channels) may stand where the song sounds, and
// only for two causes that are known and bounded.
//
// Late frames: the device reached a frame before the render thread had
// written it, played silence there and went on; the song keeps its place.
// The device starts playing only once the render thread is a second ahead
// (DEVICE_START_LEAD), and the render thread runs many times faster than
// the device plays, so once under way it is ever further ahead and no frame
// can be late unless rendering is broken or too slow. Only at start-up can
// it fall behind for a known reason: the first frames of the scene keep
// every core busy (the GL driver's threads), the test takes screenshots
// meanwhile, and a machine shared with other work can then starve the
// render thread for longer than its lead. So late frames may lie only
// within the first START_UP_FRAMES of the song, at most LATE_FRAMES_ALLOWED
// of them; a late frame after that fails.
//
// That holds where the render thread runs at its own speed. An intro built
// with AddressSanitizer renders about twelve times slower (the song takes
// 23 s of a core instead of 2), barely seven times faster than the device
// plays: on a machine whose other work leaves it less than a seventh of a
// core it falls behind anywhere in the song, which says nothing about the
// intro. There late frames are counted and reported wherever they lie; every
// frame that sounds must still be the song's, in its place.
inline constexpr std::size_t START_UP_FRAMES = audio::DEVICE_START_LEAD + 2 * synth::SAMPLE_RATE;
inline constexpr std::size_t LATE_FRAMES_ALLOWED = synth::SAMPLE_RATE / 4;

enum class LateFrames { only_at_start_up, anywhere };

// The rule for the intro built beside this check, with the same flags.
inline constexpr LateFrames LATE_FRAMES_RULE =
    tests::RUNS_AT_ITS_OWN_SPEED ? LateFrames::only_at_start_up : LateFrames::anywhere;

// Mixer gaps: a mixer between the program and the recording (Wine's, whose
// period is 10 ms) that is itself starved puts silence into the stream, and
// the song then goes on exactly where it stopped. The program cannot make
// such a gap: its device reads the buffer at a place that only moves on, so
// a starved render thread gives late frames, never a gap. Where such a
// mixer plays, gaps are counted and allowed up to a quarter of the frames
// played; elsewhere any gap fails.
enum class MixerGaps { none, allowed };

// Where the song begins in the recording: at the recording's first sound
// (a device that plays silence of its own first), or at its first frame (a
// device that plays the buffer from frame 0).
enum class SongStart { first_sound, first_frame };

struct SoundRules {
    LateFrames late;
    MixerGaps gaps;
    SongStart start;
};

struct SoundVerdict {
    bool passed;
    std::string report;  // one line: what was compared, or the first fault
};

// `recording`: interleaved stereo frames as the device played them.
// `song`: the song's first frames as the synthesizer renders them; the
// recording is compared with silence beyond them. The recording must hold
// at least `least_frames` frames from the song's start on.
SoundVerdict check_played_sound(const std::vector<float>& recording, const std::vector<float>& song,
                                std::size_t least_frames, const SoundRules& rules);

}  // namespace e2e
