// The machine: decoding of the song's programs, the sequencer, the
// interpreter that runs every program once per sample, and the render loop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "synth/delay.h"
#include "synth/distortion.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/planned_programs.h"
#include "synth/routing.h"
#include "synth/synth.h"
#include "synth/validate.h"

namespace synth {
namespace {

// Reads `count` parameter bytes at the value cursor as the machine would at
// every sample: byte k scaled by 1/128 into value[k]; returns the last byte.
std::uint8_t load_values(const Song& song, std::size_t& value_cursor, DecodedUnit& unit, int count) {
    std::uint8_t last = 0;
    for (int k = 0; k < count; ++k) {
        last = song.values[value_cursor++];
        unit.value[k] = last * VALUE_SCALE;
        if (k + 2 == count) unit.raw_before = last;
    }
    return last;
}

// Walks the program and value streams once, exactly as the cursors walk them
// at every sample, and keeps what each unit reads. The song must be valid.
void decode_song(const Song& song, DecodedSong& decoded) {
    std::size_t program_cursor = 0;
    std::size_t value_cursor = 0;
    int unit_index = 0;
    int delay_cursor = 0;
    std::uint32_t ring_offset = 0;
    for (int program = 0; program < PROGRAM_COUNT; ++program) {
        decoded.program_start[program] = static_cast<std::uint16_t>(unit_index);
        for (int position = 0;; ++position) {
            const std::uint8_t code = song.programs[program_cursor++];
            if (code == END_OF_PROGRAM) break;
            DecodedUnit& unit = decoded.units[unit_index++];
            unit = DecodedUnit{};
            unit.kind = code;
            unit.position = static_cast<std::uint8_t>(position);
            unit.raw_last = load_values(song, value_cursor, unit, UNIT_KINDS[code].parameter_bytes);
            switch (code) {
                case ENVELOPE: decode_envelope(unit); break;
                case OSCILLATOR: decode_oscillator(unit); break;
                case DISTORTION: decode_distortion(unit); break;
                case STORE: decode_store(unit); break;
                case DELAY:
                    decode_delay(unit);
                    unit.first_line = static_cast<std::uint8_t>(delay_cursor);
                    for (int i = 0; i < unit.raw_last; ++i) {
                        const std::uint32_t length = song.delay_times[unit.raw_before + i];
                        decoded.delay_lengths[delay_cursor] = static_cast<std::int32_t>(length);
                        decoded.delay_ring_offset[delay_cursor] = ring_offset;
                        ring_offset += (length + 15) / 16 * 16;  // whole cache lines
                        ++delay_cursor;
                    }
                    break;
                default: break;
            }
        }
    }
    decoded.program_start[PROGRAM_COUNT] = static_cast<std::uint16_t>(unit_index);
    decoded.delay_lines_used = static_cast<std::uint8_t>(delay_cursor);
    decoded.program_bytes_read = static_cast<std::uint16_t>(program_cursor);
    decoded.value_bytes_read = static_cast<std::uint16_t>(value_cursor);
    std::memcpy(decoded.patterns, song.patterns.data(), song.patterns.size());
    std::memcpy(decoded.pattern_lists, song.pattern_lists.data(), song.pattern_lists.size());
    decoded.loaded = true;
}

// The general interpreter: any valid song, one unit at a time.
void run_units(Synth& synth, int record_index) {
    Voice& record = synth.voices[record_index];
    const DecodedSong& song = synth.song;
    double s[STACK_CAPACITY];
    int d = 0;  // stack depth
    for (int u = song.program_start[record_index]; u < song.program_start[record_index + 1]; ++u) {
        const DecodedUnit& unit = song.units[u];
        UnitSlot& slot = record.units[unit.position];
        switch (unit.kind) {
            case ENVELOPE: s[d++] = run_envelope(unit, record, slot); break;
            case OSCILLATOR:
                s[d++] = run_oscillator(unit, unit.raw_last, record, slot, synth.pitch_memo[record_index][unit.position],
                                        synth.noise_seed);
                break;
            case FILTER: s[d - 1] = run_filter(unit, unit.raw_last, record, slot, s[d - 1]); break;
            case DISTORTION: s[d - 1] = run_distortion(unit, record, slot, s[d - 1]); break;
            case DELAY: s[d - 1] = run_delay(unit, unit.raw_last, synth, s[d - 1]); break;
            case STACK_OP: d = run_stack_op(unit.raw_last, s, d); break;
            case STORE: run_store(unit, unit.raw_last, record, s[d - 1]); break;
            case PAN:
                s[d - 1] = pan_half(s[d - 1]);
                s[d] = s[d - 1];
                ++d;
                break;
            case OUTPUT:
                run_output(unit, record, s[d - 1], s[d - 2]);
                d -= 2;
                break;
            default:
                run_accumulate(unit.raw_last, synth.voices, s[d + 1], s[d]);
                d += 2;
                break;
        }
    }
}

// Voice-off check: the first envelope has ended its release.
void voice_off_check(Voice& record) {
    if (envelope_state(record.units[0]) == OFF) record.note = 0;
}

// One sample of the song through the general interpreter: every voice
// (updated first at sample 0 of a tick), then the master section.
void render_sample_general(Synth& synth, std::uint32_t tick, std::uint32_t sample, float* frame) {
    for (int voice = 0; voice < VOICE_COUNT; ++voice) {
        if (sample == 0) update_voice(synth, voice, tick);
        run_units(synth, voice);
        voice_off_check(synth.voices[voice]);
    }
    Voice& master = synth.voices[MASTER_RECORD];
    master.note = VOICE_COUNT;
    run_units(synth, MASTER_RECORD);
    frame[0] = clamp_sample(master.main_left);
    frame[1] = clamp_sample(master.main_right);
}

template <int Voice>
[[gnu::always_inline]] inline void planned_voice_head(Synth& synth, std::uint32_t tick, std::uint32_t sample, int k) {
    if (sample == 0) update_voice(synth, Voice, tick);
    planned::run_voice_head<Voice>(synth, k);
    voice_off_check(synth.voices[Voice]);
}

// The clones' resolver runs while the program is being relocated, before
// ThreadSanitizer's runtime is up, and crashes there when instrumented.
// Windows has no ifunc, which the clones need.
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define RENDER_CLONES
#else
#define RENDER_CLONES [[gnu::target_clones("default", "arch=x86-64-v2", "arch=x86-64-v3")]]
#endif

// `n` samples of the built-in song through its laid-out programs: the heads
// of all voices sample by sample, then the tails over the block.
RENDER_CLONES void render_block_planned(Synth& synth, std::uint32_t tick, std::uint32_t sample, int n, float* frames) {
    static_assert(VOICE_COUNT == 7);
    for (int k = 0; k < n; ++k) {
        planned_voice_head<0>(synth, tick, sample, k);
        planned_voice_head<1>(synth, tick, sample, k);
        planned_voice_head<2>(synth, tick, sample, k);
        planned_voice_head<3>(synth, tick, sample, k);
        planned_voice_head<4>(synth, tick, sample, k);
        planned_voice_head<5>(synth, tick, sample, k);
        planned_voice_head<6>(synth, tick, sample, k);
        if (++sample == TICK_LENGTH) {
            sample = 0;
            ++tick;
        }
    }
    planned::run_program_tail<0>(synth, n);
    planned::run_program_tail<1>(synth, n);
    planned::run_program_tail<2>(synth, n);
    planned::run_program_tail<3>(synth, n);
    planned::run_program_tail<4>(synth, n);
    planned::run_program_tail<5>(synth, n);
    planned::run_program_tail<6>(synth, n);
    synth.voices[MASTER_RECORD].note = VOICE_COUNT;
    planned::run_program_tail<MASTER_RECORD>(synth, n);
    const float(&master)[4][RENDER_BLOCK] = synth.block.outputs[MASTER_RECORD];
    for (int k = 0; k < n; ++k) {
        frames[2 * k] = clamp_sample(master[2][k]);
        frames[2 * k + 1] = clamp_sample(master[3][k]);
    }
}

template <typename T>
bool same_table(std::span<const T> a, std::span<const T> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool same_tables(const Song& a, const Song& b) {
    return same_table(a.programs, b.programs) && same_table(a.values, b.values) &&
           same_table(a.patterns, b.patterns) && same_table(a.pattern_lists, b.pattern_lists) &&
           same_table(a.delay_times, b.delay_times);
}

}  // namespace

void update_voice(Synth& synth, int voice, std::uint32_t tick) {
    const std::uint32_t position = tick / ROWS_PER_PATTERN;
    const std::uint32_t row = tick % ROWS_PER_PATTERN;
    const std::uint8_t pattern = synth.song.pattern_lists[PATTERNS_PER_TRACK * voice + position];
    const std::uint8_t value = synth.song.patterns[ROWS_PER_PATTERN * pattern + row];
    if (value == 1) return;  // hold
    Voice& record = synth.voices[voice];
    record.release_count = record.release_count + 1;
    if (static_cast<std::int8_t>(value) >= 1) {
        // Note-on: release_count, note and every unit slot start from zero;
        // the outputs come after them in the record and carry over.
        record.release_count = 0;
        record.note = 0;
        std::memset(record.units, 0, sizeof record.units);
        record.note = value;
    }
}

bool synth_load(Synth& synth, const Song& song, RenderPath path) {
    synth.song.loaded = false;
    if (!validate_song(song).ok) return false;
    decode_song(song, synth.song);
    synth.song.planned = path == RenderPath::fastest && same_tables(song, builtin_song);
    for (auto& record_memo : synth.pitch_memo)
        for (PitchMemo& memo : record_memo) memo = PitchMemo{std::numeric_limits<double>::quiet_NaN(), 0.0};
    return true;
}

std::uint32_t synth_render_frames(Synth& synth, float* buffer, std::uint32_t frame_count) {
    if (!synth.song.loaded) return 0;
    const std::uint32_t start = synth.frames_rendered;
    const std::uint32_t end = frame_count < SONG_FRAMES - start ? start + frame_count : SONG_FRAMES;
    for (std::uint32_t frame = start; frame < end;) {
        const std::uint32_t tick = frame / TICK_LENGTH;
        const std::uint32_t sample = frame % TICK_LENGTH;
        if (synth.song.planned) {
            const int n = static_cast<int>(std::min<std::uint32_t>(RENDER_BLOCK, end - frame));
            render_block_planned(synth, tick, sample, n, buffer + 2 * std::size_t{frame});
            frame += n;
        } else {
            render_sample_general(synth, tick, sample, buffer + 2 * std::size_t{frame});
            ++frame;
        }
    }
    synth.frames_rendered = end;
    return end - start;
}

void synth_render(Synth& synth, float* buffer, std::atomic<std::uint32_t>& frames_published) {
    while (synth_render_frames(synth, buffer, TICK_LENGTH) != 0)
        frames_published.store(synth.frames_rendered, std::memory_order_release);
}

std::string describe(const SongCheck& check) {
    if (check.ok) return "the song is valid";
    char rule[256];
    std::snprintf(rule, sizeof rule, check.rule, static_cast<int>(check.detail));
    char where[96] = "";
    if (check.pattern_list >= 0) {
        std::snprintf(where, sizeof where, "pattern list of voice %d, position %d: ", check.pattern_list,
                      check.list_position);
    } else if (check.program >= 0) {
        char program[32];
        if (check.program < VOICE_COUNT)
            std::snprintf(program, sizeof program, "instrument %d", check.program);
        else
            std::snprintf(program, sizeof program, "master section");
        if (check.unit >= 0 && check.kind != 0)
            std::snprintf(where, sizeof where, "%s, unit %d (%s): ", program, check.unit,
                          check.kind < UNIT_KIND_COUNT ? UNIT_KINDS[check.kind].name : "unknown");
        else if (check.unit >= 0)
            std::snprintf(where, sizeof where, "%s, unit %d: ", program, check.unit);
        else
            std::snprintf(where, sizeof where, "%s: ", program);
    }
    return std::string(where) + rule;
}

}  // namespace synth
