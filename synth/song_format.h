// The formats of the song tables and the machine's fixed sizes. The unit
// kinds that programs name are in unit_kinds.h.
#pragma once

#include <cstdint>
#include <span>

namespace synth {

inline constexpr int VOICE_COUNT = 7;
inline constexpr int UNITS_PER_VOICE = 32;
inline constexpr int PROGRAM_COUNT = VOICE_COUNT + 1;  // the instruments, then the master section
inline constexpr std::uint32_t ROWS_PER_PATTERN = 16;
inline constexpr std::uint32_t PATTERNS_PER_TRACK = 94;
inline constexpr int MAX_PATTERNS = 256;  // a pattern index is one byte
inline constexpr int STACK_CAPACITY = 8;
inline constexpr int DELAY_POOL_RECORDS = 32;  // the built-in song needs 26
inline constexpr std::uint32_t DELAY_LINE_CAPACITY = 65536;  // a line's longest ring; a 16-bit length always fits

// The code that ends a program in the program stream.
inline constexpr std::uint8_t END_OF_PROGRAM = 0;

// One song: eight programs of unit codes (each ended by END_OF_PROGRAM), the
// parameter bytes of their units in the same order, the patterns of 16 rows,
// seven pattern lists of 94 entries and the delay lengths in samples.
struct Song {
    std::span<const std::uint8_t> programs;
    std::span<const std::uint8_t> values;
    std::span<const std::uint8_t> patterns;
    std::span<const std::uint8_t> pattern_lists;
    std::span<const std::uint16_t> delay_times;
};

}  // namespace synth
