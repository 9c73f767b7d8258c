// The one reading of a song's program and value streams. Both cursors are
// walked exactly as the machine walks them at every sample: program after
// program, each unit taking its kind's parameter bytes, the signal stack's
// depth and the delay lines counted along the way. The validator, the loader
// and the built-in song's fast path all see the song through this walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/song_format.h"
#include "synth/unit.h"
#include "synth/unit_kinds.h"

namespace synth {

// The outcome of checking a song: where a rule is broken, and which.
struct SongCheck {
    bool ok = true;
    int program = -1;       // 0..6 instruments, 7 master section; -1: not within a program
    int unit = -1;          // position within the program; -1: the program as a whole
    std::uint8_t kind = 0;  // the unit's code, when `unit` is set
    Finding broken;         // the rule, in words
    int pattern_list = -1;  // the voice whose pattern list is at fault
    int list_position = -1;
};

constexpr SongCheck fault(int program, int unit, std::uint8_t kind, Finding broken) {
    return SongCheck{false, program, unit, kind, broken};
}

// One unit as the cursors meet it.
struct WalkedUnit {
    int program;
    int position;  // in its program: the index of its slot
    std::uint8_t code;
    const KindInfo* kind;
    ParameterBytes bytes;
    StackEffect stack;
    int depth;       // values on the signal stack before it runs
    LineUse lines;   // the delay lines it runs
    int first_line;  // the pool record of its first line (and of any unit's next)
};

// One program, at its terminating 0.
struct WalkedProgram {
    int program;
    int units;
    int depth;  // values left on the stack at its end
};

// Walks the streams, calling visitor.unit(WalkedUnit) for every unit and
// visitor.program_end(WalkedProgram) at every program's end; either may stop
// the walk with a fault. The walk itself stops at streams it cannot read: a
// program stream that ends early, a code that names no kind, a program of
// more than UNITS_PER_VOICE units, parameters cut off by the value stream's
// end, and bytes that no program reads.
template <class Visitor>
constexpr SongCheck walk_song(const Song& song, Visitor& visitor) {
    std::size_t program_cursor = 0;
    std::size_t value_cursor = 0;
    int line_cursor = 0;
    for (int program = 0; program < PROGRAM_COUNT; ++program) {
        int depth = 0;
        int position = 0;
        for (;; ++position) {
            if (program_cursor >= song.programs.size())
                return fault(program, position, 0,
                             finding("the program stream ends before this program's terminating 0"));
            const std::uint8_t code = song.programs[program_cursor++];
            if (code == END_OF_PROGRAM) break;
            if (position >= UNITS_PER_VOICE)
                return fault(program, position, code, finding("a program holds at most 32 units"));
            if (code >= UNIT_KIND_COUNT || !UNIT_KINDS[code].known)
                return fault(program, position, code, finding("unit code ", code, " names no unit kind"));
            const KindInfo& kind = UNIT_KINDS[code];
            if (value_cursor + kind.parameter_bytes > song.values.size())
                return fault(program, position, code, finding("the value stream ends inside this unit's parameters"));
            const ParameterBytes bytes = song.values.subspan(value_cursor, kind.parameter_bytes);
            value_cursor += kind.parameter_bytes;

            const WalkedUnit unit{program, position, code,  &kind, bytes, kind.stack_effect(bytes),
                                  depth,   kind.lines(bytes),   line_cursor};
            if (const SongCheck check = visitor.unit(unit); !check.ok) return check;
            depth += unit.stack.leaves - unit.stack.takes;
            line_cursor += unit.lines.count;
        }
        if (const SongCheck check = visitor.program_end(WalkedProgram{program, position, depth}); !check.ok)
            return check;
    }
    if (program_cursor != song.programs.size())
        return fault(-1, -1, 0,
                     finding("the program stream has ", static_cast<long>(song.programs.size() - program_cursor),
                             " bytes after the master section's program"));
    if (value_cursor != song.values.size())
        return fault(-1, -1, 0,
                     finding("the value stream has ", static_cast<long>(song.values.size() - value_cursor),
                             " bytes that no unit reads"));
    return SongCheck{};
}

}  // namespace synth
