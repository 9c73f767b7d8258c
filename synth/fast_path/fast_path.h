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

#include "synth/song_format.h"

namespace synth {

struct Synth;
struct VoiceBlock;

// Whether `song` holds the built-in song's tables, which this path is laid out for.
bool fast_path_serves(const Song& song);

// synth_run_voices and synth_run_master (synth.h) for a synth loaded with
// the built-in song.
void render_fast_path_block(Synth& synth, int n, float* frames);
void render_fast_path_voices(Synth& synth, int n, VoiceBlock& outputs);
void render_fast_path_master(Synth& synth, int n, const VoiceBlock& voices, float* frames);

}  // namespace synth
