// The formats of the song tables: unit codes, their parameter counts and
// stack needs, and a view of one song's five tables.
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
inline constexpr std::uint32_t DELAY_LINE_CAPACITY = 65536;  // longest line, in samples

enum UnitKind : std::uint8_t {
    END_OF_PROGRAM = 0,
    ENVELOPE = 1,
    OSCILLATOR = 2,
    FILTER = 3,
    DISTORTION = 4,
    DELAY = 5,
    STACK_OP = 6,
    STORE = 7,
    PAN = 8,
    OUTPUT = 9,
    ACCUMULATE = 10,
};
inline constexpr int UNIT_KIND_COUNT = 11;

struct UnitKindInfo {
    const char* name;
    std::uint8_t parameter_bytes;  // bytes taken from the value stream at every run
    std::uint8_t room;             // most values held above the depth at which it is called
    std::int8_t takes;             // values taken from the stack (stack_op: by operation)
    std::int8_t leaves;
};

inline constexpr UnitKindInfo UNIT_KINDS[UNIT_KIND_COUNT] = {
    {"end", 0, 0, 0, 0},
    {"envelope", 5, 4, 0, 1},
    {"oscillator", 7, 4, 0, 1},
    {"filter", 3, 2, 1, 1},
    {"distortion", 2, 3, 1, 1},
    {"delay", 6, 3, 1, 1},
    {"stack_op", 1, 1, 0, 0},
    {"store", 2, 1, 1, 1},
    {"pan", 0, 1, 1, 2},
    {"output", 2, 3, 2, 0},
    {"accumulate", 1, 2, 0, 2},
};

enum StackOperation : std::uint8_t {
    OP_DROP = 1,
    OP_ADD = 2,
    OP_MULTIPLY = 3,
    OP_DUPLICATE = 4,
    OP_EXCHANGE = 5,
    OP_ADD_KEEP = 6,
    OP_MULTIPLY_KEEP = 7,
    OP_ADD_PAIRS = 8,
};

// Values taken and left by each stack operation (index = operation code).
// drop needs only the value it removes.
inline constexpr std::int8_t STACK_OP_TAKES[9] = {0, 1, 2, 2, 1, 2, 2, 2, 4};
inline constexpr std::int8_t STACK_OP_LEAVES[9] = {0, 0, 1, 1, 2, 2, 2, 2, 2};

// Oscillator flag bits.
inline constexpr std::uint8_t WAVE_SINE = 0x01;
inline constexpr std::uint8_t WAVE_TRIANGLE_SAW = 0x02;
inline constexpr std::uint8_t WAVE_PULSE = 0x04;
inline constexpr std::uint8_t WAVE_NOISE = 0x08;
inline constexpr std::uint8_t WAVE_BITS = 0x0F;
inline constexpr std::uint8_t OSC_LFO = 0x10;

// Filter type bits, summed when several are set.
inline constexpr std::uint8_t FILTER_LOW = 0x01;
inline constexpr std::uint8_t FILTER_HIGH = 0x02;
inline constexpr std::uint8_t FILTER_BAND = 0x04;
inline constexpr std::uint8_t FILTER_PEAK = 0x08;

// accumulate sources: bytes counted back from the main pair to the pair read.
inline constexpr std::uint8_t SOURCE_MAIN = 0;
inline constexpr std::uint8_t SOURCE_AUX = 8;

// One song: eight programs of unit codes (each ended by 0), their parameter
// bytes, the patterns of 16 rows, seven pattern lists of 94 entries and the
// delay lengths in samples.
struct Song {
    std::span<const std::uint8_t> programs;
    std::span<const std::uint8_t> values;
    std::span<const std::uint8_t> patterns;
    std::span<const std::uint8_t> pattern_lists;
    std::span<const std::uint16_t> delay_times;
};

}  // namespace synth
