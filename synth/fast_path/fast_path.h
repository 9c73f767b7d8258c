// The built-in song's fast path.
//
// Why it exists: the intro starts playing while the song is still being
// rendered, so the built-in song must render far faster than real time from
// its first tick on. The general interpreter reads, at every sample, each
// unit's kind, its stack depth and its selector byte (waveform, filter type,
// operation...), and keeps the signal stack in memory. For the built-in song
// all of these are known when the program is compiled, so here each of its
// programs is laid out as straight-line code: the stack in registers, the
// selectors constants. The units at the end of each program that only delay
// and route run over blocks of samples, with many delay lines side by side.
// It composes the very unit steps that the interpreter runs (synth/units/):
// it changes the speed, never a bit, and tests hold both paths to the song's
// digest. Any other song takes the general interpreter.
#pragma once

#include <cstdint>

#include "synth/song_format.h"
#include "synth/units/output.h"

namespace synth {

struct Synth;

// Samples that the delay and routing units at the programs' ends run together.
inline constexpr int RENDER_BLOCK = 128;

// A program's outputs over a block, sample by sample.
struct BlockOutputs {
    float aux_left[RENDER_BLOCK];
    float aux_right[RENDER_BLOCK];
    float main_left[RENDER_BLOCK];
    float main_right[RENDER_BLOCK];
};

// What a block's heads hand to its tails.
struct FastPathBuffers {
    // The stack each program's tail starts from: level i of sample k at [i * RENDER_BLOCK + k].
    double stack[PROGRAM_COUNT][STACK_CAPACITY * RENDER_BLOCK];
    BlockOutputs outputs[PROGRAM_COUNT];
};

// Whether `song` holds the built-in song's tables, which this path is laid out for.
bool fast_path_serves(const Song& song);

// Renders `n` (1 to RENDER_BLOCK) frames from sample `sample` of tick `tick`
// into `frames`, for a synth loaded with the built-in song.
void render_fast_path_block(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n, float* frames);

// The same block in two halves: the voices, leaving their outputs sample by
// sample in synth.block.outputs; then the master section on whatever
// block.outputs holds, and its frames.
void render_fast_path_voices(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n);
void render_fast_path_master(Synth& synth, int n, float* frames);

}  // namespace synth
