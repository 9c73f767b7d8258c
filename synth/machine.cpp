// The machine: loading a song (validating and decoding it), the sequencer,
// the general interpreter that runs every program once per sample, and the
// render loop.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "synth/fast_path/fast_path.h"
#include "synth/run_unit.h"
#include "synth/song_walk.h"
#include "synth/synth.h"
#include "synth/unit_kinds.h"
#include "synth/validate.h"
#include "synth/voice_walk.h"

namespace synth {
namespace {

static_assert(std::is_standard_layout_v<Synth> && std::is_trivially_copyable_v<Synth>,
              "a load resets the machine by clearing its bytes");

// Puts the machine back as a fresh one is: everything zero but the noise
// seed and the pitch memos (which start empty). The rings are cleared only
// as far as the last loaded song's lines reach: beyond that they were never
// written.
void reset_machine(Synth& synth) {
    const std::uint32_t rings_written = synth.song.ring_floats;
    std::memset(static_cast<void*>(&synth), 0, offsetof(Synth, delay_ring_storage));
    std::memset(synth.delay_ring_storage, 0, std::size_t{rings_written} * sizeof(float));
    synth.noise_seed = 1;
    for (auto& record_memos : synth.pitch_memo)
        for (PitchMemo& memo : record_memos) memo = FRESH_PITCH_MEMO;
}

// Keeps what each unit reads, as the song walk meets it: its kind's decoded
// parameters, its slot, its stack depth and its delay lines.
struct Decoder {
    const Song& song;
    DecodedSong& decoded;
    int unit_count = 0;
    bool first_envelope_stored[RECORD_COUNT] = {};

    SongCheck unit(const WalkedUnit& walked) {
        DecodedUnit& unit = decoded.units[unit_count++];
        unit.code = walked.code;
        unit.position = static_cast<std::uint8_t>(walked.position);
        unit.depth = static_cast<std::uint8_t>(walked.depth);
        unit.first_line = static_cast<std::uint8_t>(walked.first_line);
        ++decoded.program_bytes_read;
        decoded.value_bytes_read = static_cast<std::uint16_t>(decoded.value_bytes_read + walked.bytes.size());
        dispatch(walked.code, UnitKinds{}, [&]<class Kind>(KindTag<Kind>) {
            std::construct_at(&parameters_in<Kind>(unit.parameters), Kind::decode(walked.bytes));
        });
        if (walked.code == OSCILLATOR && (walked.bytes[6] & Oscillator::WAVEFORM_BITS) == Oscillator::NOISE)
            ++decoded.noise_draws[walked.program];
        // Words 0 and 1 of slot 0: the first envelope's stage and level.
        if (walked.code == STORE && Store::record_word(walked.bytes) < 2) first_envelope_stored[walked.program] = true;
        for (int i = 0; i < walked.lines.count; ++i) {
            const int line = walked.first_line + i;
            const std::uint32_t length = song.delay_times[walked.lines.time_index + i];
            decoded.delay_lengths[line] = static_cast<std::int32_t>(length);
            decoded.delay_ring_offset[line] = decoded.ring_floats;
            decoded.ring_floats += (length + 15) / 16 * 16;  // whole cache lines
            decoded.delay_lines_used = static_cast<std::uint8_t>(line + 1);
        }
        return SongCheck{};
    }

    SongCheck program_end(const WalkedProgram& program) {
        ++decoded.program_bytes_read;  // its terminating 0
        decoded.program_start[program.program + 1] = static_cast<std::uint16_t>(unit_count);
        return SongCheck{};
    }
};

void decode_song(const Song& song, DecodedSong& decoded) {
    Decoder decoder{song, decoded};
    walk_song(song, decoder);
    decoded.voices_apart = decoded.noise_draws[MASTER_RECORD] == 0;
    for (int voice = 0; voice < VOICE_COUNT; ++voice)
        if (decoded.noise_draws[voice] > 0 && decoder.first_envelope_stored[voice]) decoded.voices_apart = false;
    std::memcpy(decoded.patterns, song.patterns.data(), song.patterns.size());
    std::memcpy(decoded.pattern_lists, song.pattern_lists.data(), song.pattern_lists.size());
    decoded.loaded = true;
}

// The general interpreter: one program over one record for one sample, any
// valid song, one unit at a time. Its noise comes from `noise_seed`; a
// master section hears the voices in `heard` at `heard_sample`, or in their
// records.
void run_program(Synth& synth, int record_index, std::int32_t& noise_seed, const HeardVoices* heard = nullptr,
                 int heard_sample = 0) {
    Voice& record = synth.voices[record_index];
    const DecodedSong& song = synth.song;
    double stack[STACK_CAPACITY];
    for (int u = song.program_start[record_index]; u < song.program_start[record_index + 1]; ++u) {
        const DecodedUnit& unit = song.units[u];
        SampleIo io{stack + unit.depth, synth,        noise_seed, record_index, unit.position, unit.first_line,
                    heard,              heard_sample};
        UnitSlot& slot = record.units[unit.position];
        if (unit.code == DELAY) note_delay_input(synth, unit.first_line, io.top[-1]);
        dispatch(unit.code, UnitKinds{},
                 [&]<class Kind>(KindTag<Kind>) { run_unit<Kind>(parameters_of<Kind>(unit), io, slot); });
    }
}

// The master section for one sample, on the voices' outputs in their
// records, and the clamped frame it gives.
void run_master_sample(Synth& synth, float* frame, const HeardVoices* heard = nullptr, int heard_sample = 0) {
    Voice& master = synth.voices[MASTER_RECORD];
    master.note = VOICE_COUNT;
    run_program(synth, MASTER_RECORD, synth.noise_seed, heard, heard_sample);
    frame[0] = clamp_sample(master.outputs.main_left);
    frame[1] = clamp_sample(master.outputs.main_right);
}

// The interpreter's part in the walk of the samples: every program one unit
// at a time. After the voices of a sample it keeps their outputs in `keep`,
// and runs the master section for that sample when there are `frames` to
// write: always in its turn, since a master section may draw noise from the
// seed the voices draw from.
struct Interpreter {
    Synth& synth;
    VoiceBlock* keep;
    float* frames;

    template <int Voice>
    void run_voice(int) {
        run_program(synth, Voice, synth.noise_seed);
    }
    void after_voices(int k) {
        if (keep)
            for (int voice = 0; voice < VOICE_COUNT; ++voice) keep->voice[voice].set(k, synth.voices[voice].outputs);
        if (frames) run_master_sample(synth, frames + 2 * k);
    }
};

// `n` samples of the song into `frames`: the voices, then the master section.
void render_block(Synth& synth, int n, float* frames) {
    if (synth.song.fast_path) {
        render_fast_path_block(synth, n, frames);
    } else {
        Interpreter interpreter{synth, nullptr, frames};
        walk_samples(synth, n, interpreter);
    }
    synth.frames_rendered += static_cast<std::uint32_t>(n);
}

// 16007 to the power `draws`, wrapping as the seed does: a seed times this
// is the seed `draws` draws later.
std::uint32_t seed_factor(int draws) {
    std::uint32_t factor = 1;
    for (int i = 0; i < draws; ++i) factor *= 16007u;
    return factor;
}

// base to the power `exponent`, wrapping as the seed does.
std::uint32_t power(std::uint32_t base, std::uint32_t exponent) {
    std::uint32_t result = 1;
    for (; exponent > 0; exponent >>= 1, base *= base)
        if (exponent & 1) result *= base;
    return result;
}

// Whether a sounding voice's first envelope holds its stage and level until
// the next row: it sustains and is not released.
bool holds(const PlannedVoice& v) {
    return v.release_count == 0 && state_of<Envelope>(v.first_slot).stage == Envelope::SUSTAIN;
}

// A voice's part in a stretch it runs apart: its noise at each sample from
// the plan.
struct ApartVoice {
    Synth& synth;
    const std::int32_t* seeds;  // at each sample of the block, for a voice that draws
    int number;
    BlockOutputs& outputs;

    int voice() const { return number; }
    void run(int k) {
        std::int32_t seed = seeds ? seeds[k] : 0;
        run_program(synth, number, seed);
        outputs.set(k, synth.voices[number].outputs);
    }
};

}  // namespace

void synth_start_planner(const Synth& synth, VoicePlanner& planner) {
    const DecodedSong& song = synth.song;
    planner.next_frame = synth.frames_rendered;
    planner.seed = static_cast<std::uint32_t>(synth.noise_seed);
    planner.drawing_count = 0;
    for (int voice = 0; voice < VOICE_COUNT; ++voice) {
        if (song.noise_draws[voice] == 0) continue;
        const Voice& record = synth.voices[voice];
        planner.drawing[planner.drawing_count++] = {voice, seed_factor(song.noise_draws[voice]),
                                                    &parameters_of<Envelope>(song.units[song.program_start[voice]]),
                                                    record.release_count, record.note, record.units[0]};
    }
}

void synth_plan_voices(const Synth& synth, VoicePlanner& planner, std::uint32_t frames, VoicePlan& plan) {
    plan.first_frame = planner.next_frame;
    plan.frames = frames;
    plan.runs = 0;
    std::uint32_t tick = plan.first_frame / TICK_LENGTH;
    std::uint32_t sample = plan.first_frame % TICK_LENGTH;
    std::uint32_t seed = planner.seed;  // at the first sample of the run being planned
    std::uint32_t drawing = ~0u;        // the run's voices that draw, a bit each: none yet
    for (std::uint32_t k = 0; k < frames;) {
        std::uint32_t sounding = 0;
        bool all_hold = true;
        for (int d = 0; d < planner.drawing_count; ++d) {
            PlannedVoice& v = planner.drawing[d];
            if (sample == 0)
                apply_row(row_value(synth.song, v.voice, tick), v.release_count, v.note,
                          [&] { v.first_slot = UnitSlot{}; });
            if (v.note == 0) continue;
            sounding |= 1u << d;
            all_hold = all_hold && holds(v);
        }
        if (sounding != drawing) {
            if (plan.runs > 0) {
                const PlanRun& last = plan.run[plan.runs - 1];
                seed *= power(last.step, k - last.first);
            }
            PlanRun& run = plan.run[plan.runs++];
            run.first = k;
            // The drawing voices are listed in the voices' order.
            std::uint32_t at = seed;
            for (int voice = 0, d = 0; voice < VOICE_COUNT; ++voice) {
                run.seed[voice] = static_cast<std::int32_t>(at);
                if (d < planner.drawing_count && planner.drawing[d].voice == voice) {
                    if (sounding & (1u << d)) at *= planner.drawing[d].seed_factor;
                    ++d;
                }
            }
            run.step = 1;
            for (int d = 0; d < planner.drawing_count; ++d)
                if (sounding & (1u << d)) run.step *= planner.drawing[d].seed_factor;
            drawing = sounding;
        }
        // Up to the next row nothing changes where every envelope holds.
        const std::uint32_t samples = all_hold ? std::min(frames - k, TICK_LENGTH - sample) : 1;
        if (!all_hold)
            for (int d = 0; d < planner.drawing_count; ++d) {
                PlannedVoice& v = planner.drawing[d];
                if (v.note == 0) continue;
                Envelope::State& envelope = state_of<Envelope>(v.first_slot);
                Envelope::step(*v.envelope, envelope, v.release_count);
                if (envelope.stage == Envelope::OFF) v.note = 0;
            }
        k += samples;
        sample += samples;
        if (sample == TICK_LENGTH) {
            sample = 0;
            ++tick;
        }
    }
    const PlanRun& last = plan.run[plan.runs - 1];
    seed *= power(last.step, frames - last.first);
    planner.seed = seed;
    planner.next_frame += frames;
    plan.seed_after = static_cast<std::int32_t>(seed);
}

void synth_plan_seeds(const VoicePlan& plan, int voice, std::uint32_t frame, int n, std::int32_t* seeds) {
    const std::uint32_t first = frame - plan.first_frame;
    int r = 0;
    while (r + 1 < plan.runs && plan.run[r + 1].first <= first) ++r;
    std::uint32_t seed = static_cast<std::uint32_t>(plan.run[r].seed[voice]) * power(plan.run[r].step, first - plan.run[r].first);
    for (int k = 0; k < n; ++k) {
        if (r + 1 < plan.runs && plan.run[r + 1].first == first + static_cast<std::uint32_t>(k))
            seed = static_cast<std::uint32_t>(plan.run[++r].seed[voice]);
        seeds[k] = static_cast<std::int32_t>(seed);
        seed *= plan.run[r].step;
    }
}

void synth_run_voice(Synth& synth, const VoicePlan& plan, int voice, std::uint32_t frame, int n,
                     BlockOutputs& outputs) {
    if (synth.song.fast_path) {
        render_fast_path_voice(synth, plan, voice, frame, n, outputs);
        return;
    }
    std::int32_t seeds[RENDER_BLOCK];
    const bool draws = synth.song.noise_draws[voice] > 0;
    if (draws) synth_plan_seeds(plan, voice, frame, n, seeds);
    ApartVoice engine{synth, draws ? seeds : nullptr, voice, outputs};
    walk_voices(synth, frame, n, engine);
}

namespace {

// Where voices `first` and `second` stand among the fast path's pairs, or -1.
int fast_path_pair(const Synth& synth, int first, int second) {
    if (!synth.song.fast_path) return -1;
    for (int pair = 0; pair < FAST_PATH_PAIR_COUNT; ++pair)
        if (FAST_PATH_PAIRS[pair][0] == first && FAST_PATH_PAIRS[pair][1] == second) return pair;
    return -1;
}

}  // namespace

int synth_voice_partner(const Synth& synth, int voice) {
    if (!synth.song.fast_path) return -1;
    for (const auto& pair : FAST_PATH_PAIRS) {
        if (pair[0] == voice) return pair[1];
        if (pair[1] == voice) return pair[0];
    }
    return -1;
}

void synth_run_voice_pair(Synth& synth, const VoicePlan& plan, int first, int second, std::uint32_t frame, int n,
                          BlockOutputs& first_outputs, BlockOutputs& second_outputs) {
    if (const int pair = fast_path_pair(synth, first, second); pair >= 0) {
        render_fast_path_voice_pair(synth, plan, pair, frame, n, first_outputs, second_outputs);
    } else if (const int reversed = fast_path_pair(synth, second, first); reversed >= 0) {
        render_fast_path_voice_pair(synth, plan, reversed, frame, n, second_outputs, first_outputs);
    } else {
        synth_run_voice(synth, plan, first, frame, n, first_outputs);
        synth_run_voice(synth, plan, second, frame, n, second_outputs);
    }
}

void synth_fill_voice_copies(const Synth& synth, int n, VoiceBlock& voices) {
    if (synth.song.fast_path) fill_fast_path_copies(n, voices);
}

void synth_finish_plan(Synth& synth, const VoicePlan& plan) {
    synth.frames_rendered = plan.first_frame + plan.frames;
    synth.noise_seed = plan.seed_after;
}

void update_voice(Synth& synth, int voice, std::uint32_t tick) {
    Voice& record = synth.voices[voice];
    // A note-on clears every unit slot; the outputs come after them in the
    // record and carry over.
    apply_row(row_value(synth.song, voice, tick), record.release_count, record.note,
              [&] { std::memset(static_cast<void*>(record.units), 0, sizeof record.units); });
}

bool synth_load(Synth& synth, const Song& song, RenderPath path) {
    reset_machine(synth);
    if (!validate_song(song).ok) return false;
    decode_song(song, synth.song);
    synth.song.fast_path = path == RenderPath::fastest && fast_path_serves(song);
    return true;
}

std::uint32_t synth_render_next(Synth& synth, float* frames, std::uint32_t frame_count) {
    if (!synth.song.loaded) return 0;
    const std::uint32_t start = synth.frames_rendered;
    const std::uint32_t end = frame_count < SONG_FRAMES - start ? start + frame_count : SONG_FRAMES;
    while (synth.frames_rendered < end) {
        float* const out = frames + 2 * std::size_t{synth.frames_rendered - start};
        render_block(synth, static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, end - synth.frames_rendered)), out);
    }
    return end - start;
}

void synth_run_voices(Synth& synth, int n, VoiceBlock& outputs) {
    if (synth.song.fast_path) {
        render_fast_path_voices(synth, n, outputs);
    } else {
        Interpreter interpreter{synth, &outputs, nullptr};
        walk_samples(synth, n, interpreter);
    }
    synth.frames_rendered += static_cast<std::uint32_t>(n);
}

void synth_run_master(Synth& synth, int n, const VoiceBlock& voices, float* frames) {
    synth_run_master_hearing(synth, n, hear_all(voices), frames);
}

void synth_run_master_hearing(Synth& synth, int n, const HeardVoices& voices, float* frames) {
    if (synth.song.fast_path) {
        render_fast_path_master(synth, n, voices, frames);
        return;
    }
    for (int k = 0; k < n; ++k) run_master_sample(synth, frames + 2 * k, &voices, k);
}

}  // namespace synth
