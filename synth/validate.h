// Checks a set of song tables before anything renders them. The machine
// itself trusts its tables; this is where a faulty song is turned away, with
// a message naming the program, the unit position and the rule broken.
// constexpr, so that the built-in song is checked when it is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "synth/song_format.h"
#include "synth/song_walk.h"
#include "synth/unit_kinds.h"

namespace synth {

namespace validation {

// The rules between units and of whole programs; each kind's own parameter
// rules are its check().
struct ProgramRules {
    const Song& song;
    // The record words that the units of the current program write, checked
    // against the program's length at its end.
    int written_word[UNITS_PER_VOICE] = {};
    int writer[UNITS_PER_VOICE] = {};
    std::uint8_t writer_code[UNITS_PER_VOICE] = {};
    int writers = 0;

    constexpr SongCheck unit(const WalkedUnit& u) {
        const auto broken = [&u](Finding f) { return fault(u.program, u.position, u.code, f); };
        // The voice-off check reads the state of the envelope in slot 0.
        if (u.position == 0 && u.program < VOICE_COUNT && u.code != Envelope::traits.code)
            return broken(finding("an instrument program must begin with an envelope"));
        if (const Finding f = u.kind->check(u.bytes)) return broken(f);
        if (u.lines.count > 0) {
            const long end = u.lines.time_index + u.lines.count;
            if (end > static_cast<long>(song.delay_times.size()))
                return broken(finding("time_index + count = ", end, " reaches beyond the delay_times table"));
            for (int i = 0; i < u.lines.count; ++i) {
                if (song.delay_times[u.lines.time_index + i] < 1)
                    return broken(finding("a delay line needs a length of at least 1 sample (delay_times entry ",
                                          u.lines.time_index + i, " is 0)"));
            }
            // Its DC blocker takes the record after its last line.
            if (u.first_line + u.lines.count + 1 > DELAY_POOL_RECORDS)
                return broken(finding("the delay-line pool holds ", DELAY_POOL_RECORDS,
                                      " records, fewer than the lines plus one"));
        }
        if (u.depth + u.stack.room > STACK_CAPACITY)
            return broken(finding("stack depth plus this unit's working room is ", u.depth + u.stack.room,
                                  ", more than the stack's 8 values"));
        if (u.depth < u.stack.takes)
            return broken(finding("the unit needs ", u.stack.takes, " values on the stack"));
        if (const int word = u.kind->record_word(u.bytes); word >= 0) {
            written_word[writers] = word;
            writer[writers] = u.position;
            writer_code[writers] = u.code;
            ++writers;
        }
        return SongCheck{};
    }

    constexpr SongCheck program_end(const WalkedProgram& p) {
        if (p.depth != 0)
            return fault(p.program, p.units, 0,
                         finding("the stack must be empty at the program's end, but ", p.depth, " value(s) remain"));
        if (p.program < VOICE_COUNT && p.units == 0)
            return fault(p.program, 0, 0, finding("an instrument program must begin with an envelope"));
        for (int i = 0; i < writers; ++i) {
            if (written_word[i] / 8 >= p.units)
                return fault(p.program, writer[i], writer_code[i],
                             finding("destination ", written_word[i], " lies outside the program's own units"));
        }
        writers = 0;
        return SongCheck{};
    }
};

}  // namespace validation

constexpr SongCheck validate_song(const Song& song) {
    validation::ProgramRules rules{song};
    if (const SongCheck check = walk_song(song, rules); !check.ok) return check;

    const std::size_t pattern_bytes = song.patterns.size();
    if (pattern_bytes == 0 || pattern_bytes % ROWS_PER_PATTERN != 0 ||
        pattern_bytes / ROWS_PER_PATTERN > static_cast<std::size_t>(MAX_PATTERNS))
        return fault(-1, -1, 0,
                     finding("the patterns table must hold 1 to 256 patterns of 16 rows (it has ",
                             static_cast<long>(pattern_bytes), " bytes)"));
    if (song.pattern_lists.size() != VOICE_COUNT * PATTERNS_PER_TRACK)
        return fault(-1, -1, 0,
                     finding("the pattern lists must hold 7 lists of 94 entries (they hold ",
                             static_cast<long>(song.pattern_lists.size()), ")"));
    const std::size_t pattern_count = pattern_bytes / ROWS_PER_PATTERN;
    for (std::size_t i = 0; i < song.pattern_lists.size(); ++i) {
        if (song.pattern_lists[i] >= pattern_count) {
            SongCheck check = fault(-1, -1, 0, finding("names pattern ", song.pattern_lists[i], ", which does not exist"));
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
