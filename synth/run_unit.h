// How the units of a program run for one sample on a record: what each unit
// reaches, and the call of its kind's run. Shared by the general interpreter
// and the built-in song's fast path, so both run every unit the same way.
#pragma once

#include <cstdint>

#include "synth/synth.h"
#include "synth/unit_kinds.h"

namespace synth {

template <class Kind>
const typename Kind::Parameters& parameters_of(const DecodedUnit& unit) {
    return parameters_in<Kind>(unit.parameters);
}

// The lines of a delay unit whose first line is pool record `first_line`.
inline DelayLines delay_lines_from(Synth& synth, int first_line) {
    return {synth.delay_pool + first_line, synth.delay_ring_storage, synth.song.delay_ring_offset + first_line,
            synth.song.delay_lengths + first_line};
}

// What a unit reaches while its program runs one sample on a record, beyond
// its parameters and its slot.
struct SampleIo {
    double* top;  // the first free cell of the signal stack: top[-1] is the top value
    Synth& synth;
    // The seed its noise draws from: the machine's own, or a voice's while
    // voices run apart.
    std::int32_t& noise;
    int record;
    int position;
    int first_line;
    // Where a master section hears the voices: their records, or sample
    // `heard_sample` of a block they ran in before.
    const HeardVoices* heard = nullptr;
    int heard_sample = 0;

    std::int32_t note() const { return synth.voices[record].note; }
    std::int32_t release_count() const { return synth.voices[record].release_count; }
    std::int32_t& noise_seed() const { return noise; }
    PitchMemo& pitch_memo() const { return synth.pitch_memo[record][position]; }
    // Word `index` of the record's slots taken as 256 consecutive floats.
    float& record_word(int index) const { return synth.voices[record].units[index / 8].word[index % 8]; }
    OutputPairs& outputs() const { return synth.voices[record].outputs; }
    OutputPairs voice_outputs(int voice) const {
        return heard ? heard->voice[voice]->at(heard_sample) : synth.voices[voice].outputs;
    }
    DelayLines delay_lines() const { return delay_lines_from(synth, first_line); }
};

template <class Kind, class Io>
[[gnu::always_inline]] inline void run_unit(const typename Kind::Parameters& parameters, Io& io, UnitSlot& slot) {
    if constexpr (Kind::traits.tests_note) {
        if (io.note() == 0) {
            // A silent voice: 0 in place of what the unit would push, and
            // what it takes stays as it is. Its slot keeps its words.
            constexpr StackEffect stack = Kind::traits.stack;
            for (int i = stack.takes; i < stack.leaves; ++i) io.top[i - stack.takes] = 0.0;
            return;
        }
    }
    if constexpr (!requires { &Kind::template run<Io>; }) {
        // A step that maps the top value to its replacement.
        static_assert(Kind::traits.stack.takes == 1 && Kind::traits.stack.leaves == 1);
        io.top[-1] = Kind::step(parameters, state_of<Kind>(slot), io.top[-1]);
    } else if constexpr (HasState<Kind>) {
        Kind::run(io, parameters, state_of<Kind>(slot));
    } else {
        Kind::run(io, parameters);
    }
}

// Notes, before a delay unit whose first line is pool record `first_line`
// runs, that it takes `input`: see Synth::delay_fed.
inline void note_delay_input(Synth& synth, int first_line, double input) {
    if (input != 0.0) synth.delay_fed[first_line] = true;
}

// The voice-off check: once the envelope at position 0 is off, the voice is silent.
inline void voice_off_check(Voice& record) {
    if (state_of<Envelope>(record.units[0]).stage == Envelope::OFF) record.note = 0;
}

}  // namespace synth
