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
    std::memcpy(decoded.patterns, song.patterns.data(), song.patterns.size());
    std::memcpy(decoded.pattern_lists, song.pattern_lists.data(), song.pattern_lists.size());
    decoded.loaded = true;
}

// The general interpreter: one program over one record for one sample, any
// valid song, one unit at a time.
void run_program(Synth& synth, int record_index) {
    Voice& record = synth.voices[record_index];
    const DecodedSong& song = synth.song;
    double stack[STACK_CAPACITY];
    for (int u = song.program_start[record_index]; u < song.program_start[record_index + 1]; ++u) {
        const DecodedUnit& unit = song.units[u];
        SampleIo io{stack + unit.depth, synth, record_index, unit.position, unit.first_line};
        UnitSlot& slot = record.units[unit.position];
        dispatch(unit.code, UnitKinds{},
                 [&]<class Kind>(KindTag<Kind>) { run_unit<Kind>(parameters_of<Kind>(unit), io, slot); });
    }
}

// The master section for one sample, on the voices' outputs in their
// records, and the clamped frame it gives.
void run_master_sample(Synth& synth, float* frame) {
    Voice& master = synth.voices[MASTER_RECORD];
    master.note = VOICE_COUNT;
    run_program(synth, MASTER_RECORD);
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
        run_program(synth, Voice);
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
        std::memset(static_cast<void*>(record.units), 0, sizeof record.units);
        record.note = value;
    }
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
    if (synth.song.fast_path) {
        render_fast_path_master(synth, n, voices, frames);
        return;
    }
    for (int k = 0; k < n; ++k) {
        // Its accumulate units read the voices' outputs from their records.
        for (int voice = 0; voice < VOICE_COUNT; ++voice) synth.voices[voice].outputs = voices.voice[voice].at(k);
        run_master_sample(synth, frames + 2 * k);
    }
}

}  // namespace synth
