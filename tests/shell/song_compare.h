// A recording of the song held to the synthesizer's own output, with room
// for the silence that a loaded machine puts into it.
#pragma once

#include <cstddef>

// Recorded frames against the song's frames from `song_start` on (silence
// past the song's end). Each must equal the synthesizer's bit for bit, but
// for runs of silence that a loaded machine can put in:
// - late frames: the device reached them before a starved render thread
//   did, played silence in their place and went on (the song keeps its
//   place);
// - gaps: a starved mixer between the program and the device (Wine's) put
//   silence in, and the song went on after it where it had stopped.
// After such a run the recording must go on with the song from a place
// that accounts for every frame of the run as one or the other. Together
// they may be at most a quarter of the frames played. Says what it found,
// after `label`, and returns whether the recording passes.
bool compare_with_song(const char* label, const float* recording, std::size_t played, const float* reference,
                       std::size_t reference_frames, std::size_t song_start);
