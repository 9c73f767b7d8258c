// Checks a set of song tables before anything renders them. The machine
// itself trusts its tables; this is where a faulty song is turned away, with
// a message naming the program, the unit position and the rule broken.
// constexpr, so that the built-in song is checked when it is compiled.
#pragma once

#include <cstdint>
#include <string>

#include "synth/song_format.h"

namespace synth {

struct SongCheck {
    bool ok = true;
    int program = -1;       // 0..6 instruments, 7 master section; -1: not within a program
    int unit = -1;          // position within the program; -1: the program as a whole
    std::uint8_t kind = 0;  // the unit's code, when `unit` is set
    const char* rule = "";  // what is wrong; may hold one %d for `detail`
    long detail = 0;
    int pattern_list = -1;  // the voice whose pattern list is at fault
    int list_position = -1;
};

namespace detail {

constexpr SongCheck fault(int program, int unit, std::uint8_t kind, const char* rule, long detail = 0) {
    return SongCheck{false, program, unit, kind, rule, detail};
}

}  // namespace detail

constexpr SongCheck validate_song(const Song& song) {
    using detail::fault;
    const std::size_t program_size = song.programs.size();
    const std::size_t value_size = song.values.size();
    std::size_t pc = 0;  // program cursor
    std::size_t vc = 0;  // value cursor
    int delay_lines = 0;

    for (int program = 0; program < PROGRAM_COUNT; ++program) {
        int depth = 0;
        int units = 0;
        // Units of this program and where their parameters start, kept to
        // check store destinations once the program's length is known.
        std::size_t store_at[UNITS_PER_VOICE] = {};
        int store_unit[UNITS_PER_VOICE] = {};
        int stores = 0;
        for (;;) {
            if (pc >= program_size)
                return fault(program, units, 0, "the program stream ends before this program's terminating 0");
            const std::uint8_t code = song.programs[pc++];
            if (code == END_OF_PROGRAM) break;
            const int position = units;
            if (position >= UNITS_PER_VOICE)
                return fault(program, position, code, "a program holds at most 32 units");
            if (code >= UNIT_KIND_COUNT) return fault(program, position, code, "unit code %d is not 0 to 10", code);
            if (position == 0 && program < VOICE_COUNT && code != ENVELOPE)
                return fault(program, position, code, "an instrument program must begin with an envelope");

            const UnitKindInfo& info = UNIT_KINDS[code];
            if (vc + info.parameter_bytes > value_size)
                return fault(program, position, code, "the value stream ends inside this unit's parameters");
            const std::size_t params = vc;
            vc += info.parameter_bytes;
            const std::uint8_t last = info.parameter_bytes ? song.values[vc - 1] : 0;

            int takes = info.takes;
            int leaves = info.leaves;
            switch (code) {
                case OSCILLATOR: {
                    const int waves = (last & WAVE_BITS);
                    if (waves == 0 || (waves & (waves - 1)) != 0)
                        return fault(program, position, code,
                                     "flags %d must set exactly one waveform bit (sine, triangle_saw, pulse, noise)",
                                     last);
                    const std::uint8_t shape = song.values[params + 4];
                    if (shape < 1 || shape > 127)
                        return fault(program, position, code, "shape byte %d is outside 1 to 127", shape);
                    break;
                }
                case DISTORTION: {
                    const std::uint8_t drive = song.values[params];
                    if (drive < 1 || drive > 127)
                        return fault(program, position, code, "drive byte %d is outside 1 to 127", drive);
                    break;
                }
                case DELAY: {
                    const std::uint8_t time_index = song.values[params + 4];
                    if (last < 1) return fault(program, position, code, "a delay needs a count of at least 1 line");
                    if (time_index + last > static_cast<long>(song.delay_times.size()))
                        return fault(program, position, code,
                                     "time_index + count = %d reaches beyond the delay_times table",
                                     time_index + last);
                    for (int i = 0; i < last; ++i) {
                        const std::uint32_t length = song.delay_times[time_index + i];
                        if (length < 1 || length > DELAY_LINE_CAPACITY)
                            return fault(program, position, code, "delay length %d is outside 1 to 65536", length);
                    }
                    delay_lines += last;
                    if (delay_lines + 1 > DELAY_POOL_RECORDS)
                        return fault(program, position, code,
                                     "the delay-line pool holds %d records, fewer than the lines plus one",
                                     DELAY_POOL_RECORDS);
                    break;
                }
                case STACK_OP:
                    if (last < OP_DROP || last > OP_ADD_PAIRS)
                        return fault(program, position, code, "stack operation %d is not 1 to 8", last);
                    takes = STACK_OP_TAKES[last];
                    leaves = STACK_OP_LEAVES[last];
                    break;
                case STORE:
                    store_at[stores] = params;
                    store_unit[stores] = position;
                    ++stores;
                    break;
                case ACCUMULATE:
                    if (last != SOURCE_MAIN && last != SOURCE_AUX)
                        return fault(program, position, code, "accumulate source %d is neither 0 nor 8", last);
                    break;
                default:
                    break;
            }
            if (depth + info.room > STACK_CAPACITY)
                return fault(program, position, code,
                             "stack depth plus this unit's working room is %d, more than the stack's 8 values",
                             depth + info.room);
            if (depth < takes)
                return fault(program, position, code, "the unit needs %d values on the stack", takes);
            depth += leaves - takes;
            ++units;
        }
        if (depth != 0)
            return fault(program, units, 0, "the stack must be empty at the program's end, but %d value(s) remain", depth);
        if (program < VOICE_COUNT && units == 0)
            return fault(program, 0, 0, "an instrument program must begin with an envelope");
        for (int s = 0; s < stores; ++s) {
            const std::uint8_t destination = song.values[store_at[s] + 1];
            if (destination / 8 >= units)
                return fault(program, store_unit[s], STORE,
                             "store destination %d lies outside the program's own units", destination);
        }
    }
    if (pc != program_size)
        return fault(-1, -1, 0, "the program stream has %d bytes after the master section's program",
                     static_cast<long>(program_size - pc));
    if (vc != value_size)
        return fault(-1, -1, 0, "the value stream has %d bytes that no unit reads", static_cast<long>(value_size - vc));

    const std::size_t pattern_bytes = song.patterns.size();
    if (pattern_bytes == 0 || pattern_bytes % ROWS_PER_PATTERN != 0 ||
        pattern_bytes / ROWS_PER_PATTERN > static_cast<std::size_t>(MAX_PATTERNS))
        return fault(-1, -1, 0, "the patterns table must hold 1 to 256 patterns of 16 rows (it has %d bytes)",
                     static_cast<long>(pattern_bytes));
    if (song.pattern_lists.size() != VOICE_COUNT * PATTERNS_PER_TRACK)
        return fault(-1, -1, 0, "the pattern lists must hold 7 lists of 94 entries (they hold %d)",
                     static_cast<long>(song.pattern_lists.size()));
    const std::size_t pattern_count = pattern_bytes / ROWS_PER_PATTERN;
    for (std::size_t i = 0; i < song.pattern_lists.size(); ++i) {
        if (song.pattern_lists[i] >= pattern_count)
        {
            SongCheck check = fault(-1, -1, 0, "names pattern %d, which does not exist", song.pattern_lists[i]);
            check.pattern_list = static_cast<int>(i / PATTERNS_PER_TRACK);
            check.list_position = static_cast<int>(i % PATTERNS_PER_TRACK);
            return check;
        }
    }
    return SongCheck{};
}

// "instrument 2, unit 4 (oscillator): shape byte 0 is outside 1 to 127"
std::string describe(const SongCheck& check);

}  // namespace synth
