// The walk over the song's samples, written once for every renderer: at each
// sample, every voice in order is updated by the sequencer (at the first
// sample of a tick), runs its program for that sample and is checked for its
// end; then the master section has its turn. How a program runs is the
// engine's: the general interpreter, which also runs the master section
// there, sample by sample; or the built-in song's programs laid out when
// compiled, whose master section runs over the whole block afterwards.
#pragma once

#include <cstdint>
#include <utility>

#include "synth/run_unit.h"
#include "synth/synth.h"

namespace synth {

// The row voice `voice` reads at the first sample of `tick`.
inline std::uint8_t row_value(const DecodedSong& song, int voice, std::uint32_t tick) {
    const std::uint8_t pattern = song.pattern_lists[PATTERNS_PER_TRACK * voice + tick / ROWS_PER_PATTERN];
    return song.patterns[ROWS_PER_PATTERN * pattern + tick % ROWS_PER_PATTERN];
}

// What a row does to a voice: a hold nothing; anything else counts a
// release; a note-on then starts the note from a zero count, after
// clear_slots() has cleared what a note-on clears.
template <class ClearSlots>
inline void apply_row(std::uint8_t value, std::int32_t& release_count, std::int32_t& note, ClearSlots clear_slots) {
    if (value == 1) return;
    release_count = release_count + 1;
    if (static_cast<std::int8_t>(value) >= 1) {
        release_count = 0;
        note = 0;
        clear_slots();
        note = value;
    }
}

namespace voice_walk {

template <int Voice, class Engine>
[[gnu::always_inline]] inline void run_voice(Synth& synth, std::uint32_t tick, std::uint32_t sample, int k,
                                             Engine& engine) {
    if (sample == 0) update_voice(synth, Voice, tick);
    engine.template run_voice<Voice>(k);
    voice_off_check(synth.voices[Voice]);
}

template <class Engine, int... Voices>
[[gnu::always_inline]] inline void run_voices(Synth& synth, std::uint32_t tick, std::uint32_t sample, int k,
                                              Engine& engine, std::integer_sequence<int, Voices...>) {
    (run_voice<Voices>(synth, tick, sample, k, engine), ...);
}

}  // namespace voice_walk

// Walks the `n` samples from frame synth.frames_rendered on:
// engine.run_voice<Voice>(k) runs voice Voice's program at sample k of them,
// engine.after_voices(k) follows the seven voices. Leaves frames_rendered to
// the caller.
template <class Engine>
[[gnu::always_inline]] inline void walk_samples(Synth& synth, int n, Engine& engine) {
    std::uint32_t tick = synth.frames_rendered / TICK_LENGTH;
    std::uint32_t sample = synth.frames_rendered % TICK_LENGTH;
    for (int k = 0; k < n; ++k) {
        voice_walk::run_voices(synth, tick, sample, k, engine, std::make_integer_sequence<int, VOICE_COUNT>{});
        engine.after_voices(k);
        if (++sample == TICK_LENGTH) {
            sample = 0;
            ++tick;
        }
    }
}

namespace voice_walk {

template <class Engine>
[[gnu::always_inline]] inline void run_apart(Synth& synth, std::uint32_t tick, std::uint32_t sample, int k,
                                             Engine& engine) {
    const int voice = engine.voice();
    if (sample == 0) update_voice(synth, voice, tick);
    engine.run(k);
    voice_off_check(synth.voices[voice]);
}

}  // namespace voice_walk

// Walks voices apart from the others over `n` samples from song frame
// `frame` on, as walk_samples walks them among all: engine.run(k) runs the
// program of voice engine.voice() at sample k of them. Several engines go
// in one loop, each voice in turn at each sample.
template <class... Engines>
[[gnu::always_inline]] inline void walk_voices(Synth& synth, std::uint32_t frame, int n, Engines&... engines) {
    std::uint32_t tick = frame / TICK_LENGTH;
    std::uint32_t sample = frame % TICK_LENGTH;
    for (int k = 0; k < n; ++k) {
        (voice_walk::run_apart(synth, tick, sample, k, engines), ...);
        if (++sample == TICK_LENGTH) {
            sample = 0;
            ++tick;
        }
    }
}

}  // namespace synth
