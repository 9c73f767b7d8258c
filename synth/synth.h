// The synthesizer machine: voice records, delay-line pool, song clock,
// sequencer and program interpreter. A plain library with no platform code
// and no threads: it renders on whatever thread calls it (the render job of
// audio/ runs it on one of its own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/song_format.h"
#include "synth/unit_kinds.h"

namespace synth {

inline constexpr std::uint32_t SAMPLE_RATE = 44100;
inline constexpr std::uint32_t TICK_LENGTH = 4859;  // samples per pattern row
inline constexpr std::uint32_t SONG_TICKS = PATTERNS_PER_TRACK * ROWS_PER_PATTERN;  // 1504
inline constexpr std::uint32_t SONG_FRAMES = SONG_TICKS * TICK_LENGTH;             // 7,307,936
inline constexpr int RECORD_COUNT = VOICE_COUNT + 1;  // seven voices and the master record
inline constexpr int MASTER_RECORD = VOICE_COUNT;

struct Voice {
    // Rows other than hold read since the last note-on: 0 while the note
    // sounds, not 0 once released.
    std::int32_t release_count;
    std::int32_t note;  // 0 while silent, else the note number (the master record holds 7)
    UnitSlot units[UNITS_PER_VOICE];  // units[i] belongs to the unit at position i of the program
    OutputPairs outputs;  // after the slots: a note-on clears everything before them
};
static_assert(sizeof(Voice) == (2 + 8 * UNITS_PER_VOICE + 4) * 4, "record layout");

// One unit of a program, decoded once from the song's byte streams.
struct DecodedUnit {
    std::uint8_t code;
    std::uint8_t position;    // index of its slot in its record
    std::uint8_t depth;       // values on the signal stack before it runs
    std::uint8_t first_line;  // pool record of its first delay line, for units that run lines
    UnitParameters parameters;  // its kind's Parameters
};

struct DecodedSong {
    DecodedUnit units[RECORD_COUNT * UNITS_PER_VOICE];
    std::uint16_t program_start[RECORD_COUNT + 1];  // index of each program's first unit
    std::int32_t delay_lengths[DELAY_POOL_RECORDS];
    std::uint32_t delay_ring_offset[DELAY_POOL_RECORDS];  // where each line's ring starts in the ring storage
    std::uint32_t ring_floats;  // how much of the ring storage the lines take
    std::uint8_t delay_lines_used;
    std::uint16_t program_bytes_read;  // per sample, including the terminating zeros
    std::uint16_t value_bytes_read;
    std::uint8_t patterns[MAX_PATTERNS * ROWS_PER_PATTERN];
    std::uint8_t pattern_lists[VOICE_COUNT * PATTERNS_PER_TRACK];
    std::uint8_t noise_draws[RECORD_COUNT];  // noise oscillators in each program: its draws at every sounding sample
    bool loaded;
    bool fast_path;     // the built-in song, run by its programs laid out when compiled
    bool voices_apart;  // its voices may run apart (synth_voices_apart)
};

// All mutable state of the synthesizer. Zero when created except the noise
// seed; the intro holds one static instance, tests make fresh ones. Loading a
// song puts it back in that state.
struct Synth {
    Voice voices[RECORD_COUNT];
    DelayLine delay_pool[DELAY_POOL_RECORDS];
    std::int32_t noise_seed = 1;
    std::uint32_t frames_rendered;  // resume point: frame n is sample n % TICK_LENGTH of tick n / TICK_LENGTH
    // Whether the delay unit whose first line is pool record l has taken
    // anything but zeros since the load. Until it has, its lines, damping
    // and DC blocker hold +0.0 and it puts out +0.0: a renderer may then
    // only move its lines on. A flag of its own for each unit: voices
    // running apart on several threads each set their units' flags.
    bool delay_fed[DELAY_POOL_RECORDS];
    // What every sample reads, and the rings, each from a cache line's
    // start: a change above then moves none of them across line bounds (a
    // pitch memo across two lines made the song 3 % slower on two threads).
    alignas(64) DecodedSong song;
    alignas(64) PitchMemo pitch_memo[RECORD_COUNT][UNITS_PER_VOICE];
    // Every line's ring, each DELAY_LINE_CAPACITY long at most. Rings are
    // packed by their actual lengths so that the song's lines share as few
    // cache sets as possible. Kept last: a load clears only what was used.
    alignas(64) float delay_ring_storage[DELAY_POOL_RECORDS * DELAY_LINE_CAPACITY];
};

enum class RenderPath {
    fastest,  // the built-in song's programs laid out when compiled, where the song is the built-in one
    general,  // the interpreter, for any valid song
};

// Validates the tables and prepares `synth` to render them from frame 0, in
// the state of a fresh machine whatever it rendered before. Returns false
// (and leaves the synth unable to render) on a faulty song; `validate_song`
// in validate.h says why. Both paths give the same frames.
bool synth_load(Synth& synth, const Song& song, RenderPath path = RenderPath::fastest);

// Renders up to `frame_count` further frames of the song into `frames`
// (interleaved left/right floats), continuing where the previous call
// stopped: this call's first frame goes to frames[0]. Never renders past
// SONG_FRAMES. Returns the number of frames written. A caller that keeps the
// whole song in one buffer passes buffer + 2 * synth.frames_rendered.
std::uint32_t synth_render_next(Synth& synth, float* frames, std::uint32_t frame_count);

// Samples that the split rendering below takes at once, at most.
inline constexpr int RENDER_BLOCK = 128;

// One program's four outputs over a block of samples, sample by sample.
struct BlockOutputs {
    float aux_left[RENDER_BLOCK];
    float aux_right[RENDER_BLOCK];
    float main_left[RENDER_BLOCK];
    float main_right[RENDER_BLOCK];

    OutputPairs at(int k) const { return {aux_left[k], aux_right[k], main_left[k], main_right[k]}; }
    void set(int k, const OutputPairs& pairs) {
        aux_left[k] = pairs.aux_left;
        aux_right[k] = pairs.aux_right;
        main_left[k] = pairs.main_left;
        main_right[k] = pairs.main_right;
    }
};

// What the master section mixes: the seven voices' outputs over a block.
struct VoiceBlock {
    BlockOutputs voice[VOICE_COUNT];
};

// What a master section hears over a block: each voice's outputs. A stem's
// master section hears its voice, and SILENT_OUTPUTS from the others.
struct HeardVoices {
    const BlockOutputs* voice[VOICE_COUNT];
};
inline constexpr BlockOutputs SILENT_OUTPUTS{};

inline HeardVoices hear_all(const VoiceBlock& block) {
    HeardVoices heard;
    for (int v = 0; v < VOICE_COUNT; ++v) heard.voice[v] = &block.voice[v];
    return heard;
}

// Rendering split at the master section, for renderers that feed one run of
// the voices to several master sections (stems.h) or look at the voices on
// their way to it (the render job's tap). Both take `n` samples, 1
// to RENDER_BLOCK. On one machine the two in turn give the frames of
// synth_render_next, unless the master section draws noise: the voices have
// then drawn theirs for the whole block first.
//
// synth_run_voices runs the seven voices for the next `n` samples of the
// song, which must not reach past SONG_FRAMES, advances frames_rendered, and
// leaves voice v's outputs at each of the samples in outputs.voice[v].
void synth_run_voices(Synth& synth, int n, VoiceBlock& outputs);
// synth_run_master runs the master section for `n` samples on the voices'
// outputs in `voices` and writes its `n` clamped frames into `frames`.
void synth_run_master(Synth& synth, int n, const VoiceBlock& voices, float* frames);
// The same, hearing each voice where `voices` points.
void synth_run_master_hearing(Synth& synth, int n, const HeardVoices& voices, float* frames);

// Voices apart. Within a stretch of samples the voices depend on one another
// only through the noise seed, from which every noise oscillator draws in
// turn. Whether a voice sounds, and so draws, at a sample follows from its
// rows and its first envelope alone: a planner follows just those, stretch
// after stretch, and gives each voice the seed its draws start from at each
// sample. With that plan the voices of a stretch run in any order, each on
// any thread, and give the frames of a run in turn, bit for bit.
inline constexpr std::uint32_t PLAN_FRAMES = 8 * RENDER_BLOCK;

// Samples at which the same voices draw. Each draw multiplies the seed by a
// constant, so over a run the seed at every sample is the one at its start
// times `step` per sample, and a voice's seed the seed times the factors of
// the voices before it that draw: a plan keeps just that.
struct PlanRun {
    std::uint32_t first;  // its first sample, counted from the stretch's first frame
    std::uint32_t step;   // what one sample's draws of every voice do to the seed
    std::int32_t seed[VOICE_COUNT];  // where voice v's draws start at the run's first sample
};

// The voices that draw change only where a row is read (once at most in a
// stretch, which is shorter than a tick) and where a voice's envelope ends
// (once at most for each voice on either side of that).
static_assert(PLAN_FRAMES < TICK_LENGTH, "a stretch reads rows once at most");
inline constexpr int MAX_PLAN_RUNS = 2 + 2 * VOICE_COUNT;

struct VoicePlan {
    std::uint32_t first_frame;  // the stretch's first frame
    std::uint32_t frames;       // its length, 1 to PLAN_FRAMES
    std::int32_t seed_after;    // the machine's noise seed once every voice has run the stretch
    int runs;
    PlanRun run[MAX_PLAN_RUNS];
};

// Where voice `voice`'s draws start at each of the `n` samples from song
// frame `frame` on, within the stretch of `plan`: seeds[0] to seeds[n - 1].
void synth_plan_seeds(const VoicePlan& plan, int voice, std::uint32_t frame, int n, std::int32_t* seeds);

// A voice that draws noise, as far as the planner follows it: its count,
// note and first envelope, which runs only while the voice sounds and whose
// end silences it, as when the whole program runs.
struct PlannedVoice {
    int voice;
    std::uint32_t seed_factor;  // what one sounding sample's draws do to the seed
    const Envelope::Parameters* envelope;
    std::int32_t release_count;
    std::int32_t note;
    UnitSlot first_slot;
};

// The planner's own state, free of the machine's records once started: it
// may plan the next stretch while the voices run this one.
struct VoicePlanner {
    std::uint32_t next_frame;
    std::uint32_t seed;
    int drawing_count;
    PlannedVoice drawing[VOICE_COUNT];
};

// Whether the loaded song's voices can run apart. Not where the master
// section draws noise (it draws between the voices' samples), nor where a
// store of a voice that draws noise writes its first envelope's stage or
// level, which would then no longer follow from the envelope alone.
inline bool synth_voices_apart(const Synth& synth) { return synth.song.loaded && synth.song.voices_apart; }

// Starts a planner at the machine's frames_rendered, from the state of its
// voices there.
void synth_start_planner(const Synth& synth, VoicePlanner& planner);

// Plans the planner's next `frames` frames (1 to PLAN_FRAMES, not past
// SONG_FRAMES) into `plan`. Reads only the machine's song.
void synth_plan_voices(const Synth& synth, VoicePlanner& planner, std::uint32_t frames, VoicePlan& plan);

// Runs voice `voice` for `n` samples (1 to RENDER_BLOCK) from song frame
// `frame` on, within the stretch of `plan`, and leaves its outputs at each
// sample in `outputs`, as far as the master section reads them: the
// built-in song's fast path leaves out the arrays that copy another at
// every sample (a right channel equal to the left, an aux pair equal to
// the main pair), which the master section knows. One voice's calls go in
// the order of their frames; different voices may run at the same time on
// different threads, and beside synth_run_master on the same machine.
void synth_run_voice(Synth& synth, const VoicePlan& plan, int voice, std::uint32_t frame, int n, BlockOutputs& outputs);

// The voice that `voice` runs beside in one walk by synth_run_voice_pair,
// faster than the two one after the other, or -1 where it has none.
// Partners are each other's.
int synth_voice_partner(const Synth& synth, int voice);

// synth_run_voice for voice `first` and its partner `second` over the same
// samples, into `first_outputs` and `second_outputs`: the same outputs and
// machine as the two calls one after the other.
void synth_run_voice_pair(Synth& synth, const VoicePlan& plan, int first, int second, std::uint32_t frame, int n,
                          BlockOutputs& first_outputs, BlockOutputs& second_outputs);

// Writes into the first `n` samples of `voices`, whose every voice was run
// by synth_run_voice, the copies it left out, for a reader that looks at all
// four outputs (a tap).
void synth_fill_voice_copies(const Synth& synth, int n, VoiceBlock& voices);

// Once every voice has run the plan's whole stretch (the stretches in
// order from frames_rendered on): frames_rendered and the noise seed move
// past it.
void synth_finish_plan(Synth& synth, const VoicePlan& plan);

// The final clamp: values >= 1 and NaN give 1, values <= -1 give -1. A
// minimum and a maximum, as clamp_unit.
inline float clamp_sample(float value) {
    const float at_most_one = value < 1.0f ? value : 1.0f;
    return at_most_one > -1.0f ? at_most_one : -1.0f;
}

// Sequencer step for one voice at the first sample of a tick.
void update_voice(Synth& synth, int voice, std::uint32_t tick);

}  // namespace synth
