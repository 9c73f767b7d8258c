// The built-in song's fast path.
//
// Why it exists: the intro starts playing while the song is still being
// rendered, so the built-in song must render far faster than real time from
// its first tick on, on a machine whose cores are drawing the picture too.
// The general interpreter reads, at every sample, each unit's kind, its
// stack depth and its selector byte (waveform, filter type, operation...),
// and keeps the signal stack in memory. For the built-in song all of these
// are known when the program is compiled, so here each of its programs is
// laid out as straight-line code: the stack in registers, the selectors
// constants. The units at the end of each program that only delay and route
// run over blocks of samples, with many delay lines side by side. It
// composes the very unit steps that the interpreter runs (synth/units/): it
// changes the speed, never a bit, and tests hold both paths to the song's
// digest. Any other song takes the general interpreter.
//
// What it gains, measured with synth-bench against synth-bench --general on
// a 2-core machine shared with other work, medians of 5 interleaved runs:
// the whole song in 2.5 s rather than 9.3 s (1.6 s rather than 6.2 s of
// processor time), 2.9 rather than 0.79 million frames a second, 65 rather
// than 18 times real time: 3.7 times as fast (3.8 in processor time; 3.4
// in a run under heavier load; 4.7 times fewer instructions a frame over
// the first million, under cachegrind). The first tick, which playback
// waits for, takes 0.8 ms rather than 6.5 ms.
//
// What a removal would cost. In real time: the render thread would keep
// ahead of playback on 4 % of a core rather than 1 %, and would share the
// two cores with the drawing of the picture for the intro's first 9 s
// rather than 2.5 s (16 s rather than 5 s under heavier load); the first
// sound would wait 6.5 ms for its tick rather than under 1 ms. Playback
// would still keep up; the margin falls from 65 to 18 times real time. In
// code: this folder (450 lines, a sixth of synth/) and what serves only it:
// the `selector` of six kinds, the kinds' steps written over views of a
// stack and of outputs so that a block can run them, RenderPath, and the
// tests that hold this path to the digest.
#pragma once

#include <cstdint>

#include "synth/song_format.h"

namespace synth {

struct Synth;
struct VoiceBlock;
struct HeardVoices;
struct BlockOutputs;
struct VoicePlan;

// Whether `song` holds the built-in song's tables, which this path is laid out for.
bool fast_path_serves(const Song& song);

// synth_run_voices and synth_run_master (synth.h) for a synth loaded with
// the built-in song.
void render_fast_path_block(Synth& synth, int n, float* frames);
void render_fast_path_voices(Synth& synth, int n, VoiceBlock& outputs);
void render_fast_path_master(Synth& synth, int n, const HeardVoices& voices, float* frames);
// The level of processor the path runs compiled for, chosen from the
// processor's feature bits: "baseline", "x86-64-v2" or "x86-64-v3".
const char* fast_path_level();
// synth_run_voice (synth.h) for a synth loaded with the built-in song.
void render_fast_path_voice(Synth& synth, const VoicePlan& plan, int voice, std::uint32_t frame, int n,
                            BlockOutputs& outputs);
// The voices the path runs two at a time apart from the others, in one
// walk (render_fast_path_voice_pair): a costly voice beside a cheap one,
// whose work fills the time the first spends waiting on its results.
inline constexpr int FAST_PATH_PAIR_COUNT = 3;
inline constexpr int FAST_PATH_PAIRS[FAST_PATH_PAIR_COUNT][2] = {{1, 3}, {2, 0}, {4, 5}};
// Pair `pair` of FAST_PATH_PAIRS as synth_run_voice runs each of its voices.
void render_fast_path_voice_pair(Synth& synth, const VoicePlan& plan, int pair, std::uint32_t frame, int n,
                                 BlockOutputs& first_outputs, BlockOutputs& second_outputs);
// synth_fill_voice_copies (synth.h) for a synth loaded with the built-in song.
void fill_fast_path_copies(int n, VoiceBlock& voices);

}  // namespace synth
