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

// Late frames: silence where the song sounds, because the device reached a
// frame before the render thread had written it (the playback keeps its
// place and plays silence there). What a run may show of them, and why:
// the device starts playing only once the render thread is a second ahead
// (DEVICE_START_LEAD), and the render thread runs many times faster than
// the device plays, so once under way it is ever further ahead and no frame
// can be late unless rendering is broken or too slow. Only at start-up can
// it fall behind for a known reason: the first frames of the scene keep
// every core busy (the GL driver's threads), the test takes screenshots
// meanwhile, a sanitizer build renders several times slower, and a machine
// shared with other work can then starve the render thread for longer than
// its lead. So late frames may lie only within the first START_UP_FRAMES
// of the song the device played, at most LATE_FRAMES_ALLOWED of them; a late
// frame after that fails, as does any other difference.
//
// That holds where the render thread runs at its own speed. An intro built
// with AddressSanitizer renders about twelve times slower (the song takes
// 23 s of a core instead of 2), barely seven times faster than the device
// plays: on a machine whose other work leaves it less than a seventh of a
// core it falls behind anywhere in the song, which says nothing about the
// intro. There late frames are counted and reported wherever they lie, and
// every frame that sounds must still be the song's, in its place; the
// release build's runs hold the timing.
inline constexpr std::size_t START_UP_FRAMES = audio::DEVICE_START_LEAD + 2 * synth::SAMPLE_RATE;
inline constexpr std::size_t LATE_FRAMES_ALLOWED = synth::SAMPLE_RATE / 4;

enum class LateFrames { only_at_start_up, anywhere };

// The rule for the intro built beside this check, with the same flags.
inline constexpr LateFrames LATE_FRAMES_RULE =
    tests::RUNS_AT_ITS_OWN_SPEED ? LateFrames::only_at_start_up : LateFrames::anywhere;

struct SoundVerdict {
    bool passed;
    std::string report;  // one line: what was compared, or the first fault
};

// `recording`: interleaved stereo frames as the device played them, its
// own silence first. `song`: the song's first frames as the synthesizer
// renders them, at least as many as the recording holds. After the leading
// silence of both, every recorded frame must equal the song's frame at the
// same place or be a late frame as `rule` allows, and there must be at
// least `least_frames` of them.
SoundVerdict check_played_sound(const std::vector<float>& recording, const std::vector<float>& song,
                                std::size_t least_frames, LateFrames rule);

}  // namespace e2e
