// The song written as WAVE files while it renders: each file gets its header,
// then every chunk of frames as soon as it is rendered, and is started on its
// way to the disk at once, so that writing costs little more than rendering.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "capture/output/output_file.h"

namespace capture {

// Renders the next frames of every output: up to `frame_count` further frames
// of output i into chunks[i] (interleaved left/right floats, the chunk's
// first frame first), the same number for each. Returns that number, 0 once
// the song is complete.
using RenderChunk = std::function<std::uint32_t(float* const* chunks, std::uint32_t frame_count)>;

// Writes the whole song (SONG_FRAMES frames, 32-bit float stereo at
// SAMPLE_RATE) into each of `files`, opened with output_open, rendering it
// through `render`; shows progress on a terminal. Commits the files
// together once all are complete (output_commit_all). On failure returns
// false with a message for the user in `error`, the files uncommitted.
bool write_song_wavs(std::span<OutputFile> files, const RenderChunk& render, std::string& error);

}  // namespace capture
