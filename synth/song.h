// The one song the intro plays: seven instruments, the master section, 56
// patterns, the seven pattern lists and the delay lengths. Checked when
// compiled (see song.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "synth/song_format.h"
#include "synth/unit_kinds.h"

namespace synth::song {

inline constexpr std::array<std::uint8_t, 115> instrument_programs = {
    // instrument 0
    ENVELOPE, OSCILLATOR, STACK_OP, PAN, DELAY, STACK_OP, DELAY, STACK_OP, OUTPUT, END_OF_PROGRAM,
    // instrument 1
    ENVELOPE, OSCILLATOR, DISTORTION, OSCILLATOR, STACK_OP, STORE, STORE, STACK_OP, OSCILLATOR, OSCILLATOR, FILTER, STACK_OP, STACK_OP, FILTER, STACK_OP, FILTER, STACK_OP, STACK_OP, DELAY, PAN, OUTPUT, END_OF_PROGRAM,
    // instrument 2
    ENVELOPE, STORE, OSCILLATOR, OSCILLATOR, OSCILLATOR, STORE, STORE, STACK_OP, STACK_OP, STACK_OP, FILTER, FILTER, DISTORTION, PAN, DELAY, STACK_OP, DELAY, STACK_OP, OUTPUT, END_OF_PROGRAM,
    // instrument 3
    ENVELOPE, STORE, ENVELOPE, DISTORTION, STORE, STACK_OP, OSCILLATOR, STACK_OP, PAN, OUTPUT, END_OF_PROGRAM,
    // instrument 4
    ENVELOPE, STORE, ENVELOPE, DISTORTION, STORE, STACK_OP, OSCILLATOR, OSCILLATOR, STACK_OP, STACK_OP, PAN, OUTPUT, END_OF_PROGRAM,
    // instrument 5
    ENVELOPE, OSCILLATOR, STACK_OP, PAN, DELAY, STACK_OP, DELAY, STACK_OP, OUTPUT, END_OF_PROGRAM,
    // instrument 6
    ENVELOPE, STORE, OSCILLATOR, OSCILLATOR, OSCILLATOR, STORE, STORE, STACK_OP, STACK_OP, STACK_OP, FILTER, FILTER, DISTORTION, PAN, DELAY, STACK_OP, DELAY, STACK_OP, OUTPUT, END_OF_PROGRAM,
    // master section
    ACCUMULATE, DELAY, STACK_OP, DELAY, STACK_OP, ACCUMULATE, STACK_OP, OUTPUT, END_OF_PROGRAM,
};

inline constexpr std::array<std::uint8_t, 320> instrument_values = {
    // instrument 0
    32, 80, 64, 64, 128,        //  0 envelope: attack 32, decay 80, sustain 64, release 64, gain 128
    88, 64, 0, 64, 64, 100, 2,  //  1 oscillator: transpose 88, detune 64, phase 0, color 64, shape 64, gain 100, flags 2 (triangle_saw)
    3,                          //  2 stack_op: operation 3 (multiply)
                                // 3 pan
    96, 64, 64, 64, 16, 1,      //  4 delay: pregain 96, dry 64, feedback 64, damp 64, time_index 16, count 1 (one line, entry 16 (19439 samples))
    5,                          //  5 stack_op: operation 5 (exchange)
    96, 64, 96, 64, 17, 1,      //  6 delay: pregain 96, dry 64, feedback 96, damp 64, time_index 17, count 1 (one line, entry 17 (9719 samples))
    5,                          //  7 stack_op: operation 5 (exchange)
    96, 96,                     //  8 output: gain 96, aux 96
    // instrument 1
    48, 80, 64, 64, 128,        //  0 envelope: attack 48, decay 80, sustain 64, release 64, gain 128
    64, 64, 0, 64, 64, 64, 8,   //  1 oscillator: transpose 64, detune 64, phase 0, color 64, shape 64, gain 64, flags 8 (noise)
    64, 0,                      //  2 distortion: drive 64, hold_rate 0 (takes one sample after the note-on and holds it)
    16, 64, 0, 64, 64, 128, 18, //  3 oscillator: transpose 16, detune 64, phase 0, color 64, shape 64, gain 128, flags 18 (triangle_saw, lfo)
    2,                          //  4 stack_op: operation 2 (add)
    40, 84,                     //  5 store: amount 40, destination 84 (top × −0.375 into frequency_mod (word 4) of position 10 (filter))
    58, 85,                     //  6 store: amount 58, destination 85 (top × −0.09375 into resonance_mod (word 5) of position 10 (filter))
    1,                          //  7 stack_op: operation 1 (drop)
    88, 64, 0, 64, 64, 128, 1,  //  8 oscillator: transpose 88, detune 64, phase 0, color 64, shape 64, gain 128, flags 1 (sine)
    64, 64, 64, 64, 64, 5, 8,   //  9 oscillator: transpose 64, detune 64, phase 64, color 64, shape 64, gain 5, flags 8 (noise)
    77, 24, 4,                  // 10 filter: frequency 77, resonance 24, type 4 (band)
    2,                          // 11 stack_op: operation 2 (add)
    4,                          // 12 stack_op: operation 4 (duplicate the top value)
    32, 128, 4,                 // 13 filter: frequency 32, resonance 128, type 4 (band)
    5,                          // 14 stack_op: operation 5 (exchange)
    96, 128, 4,                 // 15 filter: frequency 96, resonance 128, type 4 (band)
    2,                          // 16 stack_op: operation 2 (add)
    3,                          // 17 stack_op: operation 3 (multiply)
    64, 128, 64, 64, 16, 1,     // 18 delay: pregain 64, dry 128, feedback 64, damp 64, time_index 16, count 1 (one line, entry 16 (19439 samples))
                                // 19 pan
    64, 64,                     // 20 output: gain 64, aux 64
    // instrument 2
    32, 64, 64, 64, 64,         //  0 envelope: attack 32, decay 64, sustain 64, release 64, gain 64
    98, 2,                      //  1 store: amount 98, destination 2 (top × 0.53125 into gain_mod (word 2) of position 0 (envelope))
    64, 64, 32, 80, 64, 128, 4, //  2 oscillator: transpose 64, detune 64, phase 32, color 80, shape 64, gain 128, flags 4 (pulse)
    64, 72, 32, 96, 64, 128, 2, //  3 oscillator: transpose 64, detune 72, phase 32, color 96, shape 64, gain 128, flags 2 (triangle_saw)
    32, 64, 0, 64, 90, 128, 17, //  4 oscillator: transpose 32, detune 64, phase 0, color 64, shape 90, gain 128, flags 17 (sine, lfo)
    68, 18,                     //  5 store: amount 68, destination 18 (top × 0.0625 into detune_mod (word 2) of position 2 (oscillator))
    60, 26,                     //  6 store: amount 60, destination 26 (top × −0.0625 into detune_mod (word 2) of position 3 (oscillator))
    1,                          //  7 stack_op: operation 1 (drop)
    2,                          //  8 stack_op: operation 2 (add)
    3,                          //  9 stack_op: operation 3 (multiply)
    18, 64, 8,                  // 10 filter: frequency 18, resonance 64, type 8 (peak (low minus high))
    32, 48, 1,                  // 11 filter: frequency 32, resonance 48, type 1 (low)
    88, 128,                    // 12 distortion: drive 88, hold_rate 128 (new value at every sample)
                                // 13 pan
    64, 128, 96, 64, 17, 1,     // 14 delay: pregain 64, dry 128, feedback 96, damp 64, time_index 17, count 1 (one line, entry 17 (9719 samples))
    5,                          // 15 stack_op: operation 5 (exchange)
    64, 128, 64, 64, 16, 1,     // 16 delay: pregain 64, dry 128, feedback 64, damp 64, time_index 16, count 1 (one line, entry 16 (19439 samples))
    5,                          // 17 stack_op: operation 5 (exchange)
    64, 64,                     // 18 output: gain 64, aux 64
    // instrument 3
    0, 64, 96, 64, 128,         //  0 envelope: attack 0, decay 64, sustain 96, release 64, gain 128
    128, 2,                     //  1 store: amount 128, destination 2 (top × 1 into gain_mod (word 2) of position 0 (envelope))
    0, 70, 0, 0, 128,           //  2 envelope: attack 0, decay 70, sustain 0, release 0, gain 128
    32, 128,                    //  3 distortion: drive 32, hold_rate 128 (new value at every sample)
    80, 49,                     //  4 store: amount 80, destination 49 (top × 0.25 into transpose_mod (word 1) of position 6 (oscillator))
    1,                          //  5 stack_op: operation 1 (drop)
    46, 64, 0, 64, 64, 128, 2,  //  6 oscillator: transpose 46, detune 64, phase 0, color 64, shape 64, gain 128, flags 2 (triangle_saw)
    3,                          //  7 stack_op: operation 3 (multiply)
                                // 8 pan
    128, 0,                     //  9 output: gain 128, aux 0
    // instrument 4
    0, 75, 0, 0, 36,            //  0 envelope: attack 0, decay 75, sustain 0, release 0, gain 36
    113, 2,                     //  1 store: amount 113, destination 2 (top × 0.765625 into gain_mod (word 2) of position 0 (envelope))
    0, 70, 0, 0, 128,           //  2 envelope: attack 0, decay 70, sustain 0, release 0, gain 128
    8, 128,                     //  3 distortion: drive 8, hold_rate 128 (new value at every sample)
    76, 57,                     //  4 store: amount 76, destination 57 (top × 0.1875 into transpose_mod (word 1) of position 7 (oscillator))
    1,                          //  5 stack_op: operation 1 (drop)
    64, 64, 64, 64, 64, 128, 8, //  6 oscillator: transpose 64, detune 64, phase 64, color 64, shape 64, gain 128, flags 8 (noise)
    64, 64, 64, 64, 64, 128, 1, //  7 oscillator: transpose 64, detune 64, phase 64, color 64, shape 64, gain 128, flags 1 (sine)
    2,                          //  8 stack_op: operation 2 (add)
    3,                          //  9 stack_op: operation 3 (multiply)
                                // 10 pan
    32, 0,                      // 11 output: gain 32, aux 0
    // instrument 5
    32, 80, 64, 64, 128,        //  0 envelope: attack 32, decay 80, sustain 64, release 64, gain 128
    88, 64, 0, 128, 64, 100, 2, //  1 oscillator: transpose 88, detune 64, phase 0, color 128, shape 64, gain 100, flags 2 (triangle_saw)
    3,                          //  2 stack_op: operation 3 (multiply)
                                // 3 pan
    64, 64, 64, 64, 18, 1,      //  4 delay: pregain 64, dry 64, feedback 64, damp 64, time_index 18, count 1 (one line, entry 18 (144 samples))
    5,                          //  5 stack_op: operation 5 (exchange)
    64, 64, 64, 64, 19, 1,      //  6 delay: pregain 64, dry 64, feedback 64, damp 64, time_index 19, count 1 (one line, entry 19 (160 samples))
    5,                          //  7 stack_op: operation 5 (exchange)
    64, 64,                     //  8 output: gain 64, aux 64
    // instrument 6
    32, 64, 64, 64, 16,         //  0 envelope: attack 32, decay 64, sustain 64, release 64, gain 16
    120, 2,                     //  1 store: amount 120, destination 2 (top × 0.875 into gain_mod (word 2) of position 0 (envelope))
    64, 64, 32, 80, 64, 128, 8, //  2 oscillator: transpose 64, detune 64, phase 32, color 80, shape 64, gain 128, flags 8 (noise)
    64, 72, 32, 96, 127, 128, 8,//  3 oscillator: transpose 64, detune 72, phase 32, color 96, shape 127, gain 128, flags 8 (noise)
    32, 64, 0, 64, 90, 128, 24, //  4 oscillator: transpose 32, detune 64, phase 0, color 64, shape 90, gain 128, flags 24 (noise, lfo)
    128, 18,                    //  5 store: amount 128, destination 18 (top × 1 into detune_mod (word 2) of position 2 (oscillator))
    60, 26,                     //  6 store: amount 60, destination 26 (top × −0.0625 into detune_mod (word 2) of position 3 (oscillator))
    1,                          //  7 stack_op: operation 1 (drop)
    2,                          //  8 stack_op: operation 2 (add)
    3,                          //  9 stack_op: operation 3 (multiply)
    102, 113, 8,                // 10 filter: frequency 102, resonance 113, type 8 (peak (low minus high))
    62, 48, 1,                  // 11 filter: frequency 62, resonance 48, type 1 (low)
    88, 128,                    // 12 distortion: drive 88, hold_rate 128 (new value at every sample)
                                // 13 pan
    64, 128, 96, 64, 17, 1,     // 14 delay: pregain 64, dry 128, feedback 96, damp 64, time_index 17, count 1 (one line, entry 17 (9719 samples))
    5,                          // 15 stack_op: operation 5 (exchange)
    64, 128, 64, 64, 16, 1,     // 16 delay: pregain 64, dry 128, feedback 64, damp 64, time_index 16, count 1 (one line, entry 16 (19439 samples))
    5,                          // 17 stack_op: operation 5 (exchange)
    64, 64,                     // 18 output: gain 64, aux 64
    // master section
    8,                          //  0 accumulate: source 8 (auxiliary pair)
    40, 128, 125, 64, 0, 8,     //  1 delay: pregain 40, dry 128, feedback 125, damp 64, time_index 0, count 8 (8 lines, entries 0 to 7 (1116, 1188, 1276, 1356, 1422, 1492, 1556, 1618 samples))
    5,                          //  2 stack_op: operation 5 (exchange)
    40, 128, 125, 64, 8, 8,     //  3 delay: pregain 40, dry 128, feedback 125, damp 64, time_index 8, count 8 (8 lines, entries 8 to 15 (1140, 1212, 1300, 1380, 1446, 1516, 1580, 1642 samples))
    5,                          //  4 stack_op: operation 5 (exchange)
    0,                          //  5 accumulate: source 0 (main pair)
    8,                          //  6 stack_op: operation 8 (add pairs)
    64, 0,                      //  7 output: gain 64, aux 0
};

// Row values: 0 release, 1 hold, 2 to 127 note-on with that note.
inline constexpr std::array<std::uint8_t, 56 * ROWS_PER_PATTERN> patterns = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0
    81,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 1
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 77,  1,  // 2
    76,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 3
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 76,  1,  // 4
    79,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 72,  1,  // 5
    77,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 76,  1,  // 6
    69,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 7
     0,  0, 60,  1,  0,  0, 62,  1,  0,  0, 67,  1,  0,  0, 69,  1,  // 8
    77,  1,  0,  0,  0,  0,  0,  0, 69, 72, 74, 77, 84,  1, 76,  1,  // 9
     0,  0, 69,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 10
     0,  0, 69,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 60,  0,  // 11
    33,  0, 45,  0, 33,  0, 45,  0, 33,  0, 45,  0, 33,  0, 45,  0,  // 12
    36,  0, 48,  0, 36,  0, 48,  0, 36,  0, 48,  0, 36,  0, 48,  0,  // 13
    31,  0, 43,  0, 31,  0, 43,  0, 31,  0, 43,  0, 31,  0, 43,  0,  // 14
    33,  0, 45,  0, 33,  0, 45,  0, 33,  0, 45,  0, 33, 83, 45, 76,  // 15
    33, 57, 45,  0, 33,  0, 45,  0, 33,  0, 45,  0, 33,  0, 45,  0,  // 16
    36,  0, 48,  0, 36,  0, 48,  0, 36,  0, 48,  0, 36,  0, 48, 67,  // 17
    31, 74, 43, 86, 31,  0, 43,  0,  0, 74, 62,  0,  0,  0, 60,  0,  // 18
    81,  1, 69,  0,  0,  0,  0,  0, 64,  1,  0,  0,  0,  0,  0,  0,  // 19
     0,  0, 62,  0,  0,  0, 67,  1,  0,  0,  0,  0, 65,  1, 77,  1,  // 20
    76,  1, 69,  0,  0,  0,  0,  0, 64,  1,  0,  0,  0,  0,  0,  0,  // 21
     0,  0, 55,  0,  0,  0, 67,  0,  0,  0, 62,  0,  0,  0, 76,  0,  // 22
    81,  1, 69,  0,  0,  0,  0,  0, 64,  1,  0,  0, 84, 83, 81, 76,  // 23
    69, 57, 62,  0, 57,  0, 67,  1, 45,  0,  0,  0, 65,  1,  0,  0,  // 24
     0,  0, 69,  0,  0,  0,  0,  0, 64,  1,  0,  0,  0,  0, 64, 67,  // 25
    72, 74, 79, 86,  0,  0, 86,  0,  0, 74, 62,  0,  0,  0, 60,  0,  // 26
    57,  1,  0,  0, 64,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 27
    57,  1,  0,  0, 67,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 28
    57,  1,  0,  0, 74,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 29
    57,  1, 33,  1,  0,  0,  0,  0,  0,  0,  0,  0, 93,  1,  0,  0,  // 30
    45,  0, 60,  0, 55,  0, 57,  0,  0,  0, 45,  0,  0,  0, 45,  0,  // 31
    45,  0, 45,  0,  0, 45,  0,  0, 45,  0,  0, 43,  0,  0, 45,  0,  // 32
    48,  0, 48,  0,  0, 48,  0,  0, 48,  0,  0, 43,  0,  0, 48,  0,  // 33
    50,  0, 50,  0,  0, 50,  0,  0, 50,  0,  0, 43,  0,  0, 50,  0,  // 34
     0,  0,  0,  0,  0,  0,  0,  0, 31,  0, 43,  0, 43,  0, 55,  0,  // 35
    48,  0, 48,  0,  0, 48,  0,  0, 48,  0,  0, 36,  0,  0, 48,  0,  // 36
    43,  0, 43,  0,  0, 43,  0,  0, 43,  0,  0, 48,  0,  0, 43,  0,  // 37
    60,  0,  0,  0, 60,  0,  0,  0, 60,  0,  0,  0, 60,  0,  0,  0,  // 38
    48,  0,  0,  0,  0,  0, 48,  1, 48,  0,  0,  0,  0,  0,  0,  0,  // 39
    48,  0,  0,  0,  0,  0, 48,  1, 60,  0,  0, 60,  1,  0, 60,  1,  // 40
     0,  0,  0,  0, 48,  1,  1,  1,  1,  1,  1,  1, 48,  1,  1,  1,  // 41
     1,  1,  1,  1, 48,  1,  1,  1,  1,  1,  1,  1, 48,  1,  1,  1,  // 42
     1,  1,  1,  1, 48,  1,  1,  1,  1, 48,  1,  1, 48,  1, 48,  1,  // 43
     1,  1,  1,  1, 48,  1, 60,  1, 60, 48,  1, 60, 60, 60, 60, 60,  // 44
    60,  1,  1,  1, 48,  1,  1,  1,  1,  1,  1,  1, 48,  1,  1,  1,  // 45
     1,  1,  1,  1, 48,  1, 60, 60, 60, 48,  1, 60, 60, 60, 60, 60,  // 46
    60,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 47
     0,  0,  0,  0,  0,  0, 33,  0, 33,  1,  0,  0,  0,  0,  0,  0,  // 48
     0,  0,  0,  0,  0,  0, 33,  0, 40,  0,  0, 31,  0,  0, 36,  0,  // 49
     0,  0,  0,  0,  0,  0, 36,  0, 36,  1,  0,  0,  0,  0,  0,  0,  // 50
     0,  0,  0,  0,  0,  0, 38,  0, 38,  1,  0,  0,  0,  0,  0,  0,  // 51
     0,  0,  0,  0,  0,  0, 33,  0, 38,  0,  0, 31,  0,  0, 33,  0,  // 52
     0,  0,  0,  0,  0,  0, 33,  1, 40,  0,  0, 31,  0,  0, 36,  0,  // 53
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 69,  0,  // 54
    69,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 55
};

inline constexpr std::array<std::uint8_t, VOICE_COUNT * PATTERNS_PER_TRACK> pattern_lists = {
    // voice 0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 0 to 15
     1,  2,  3,  4,  1,  2,  3,  4,  1,  2,  3,  4,  1,  2,  3,  4,  // positions 16 to 31
     5,  6,  7,  8,  5,  6,  7,  8,  1,  2,  3,  4,  1,  2,  3,  4,  // positions 32 to 47
     1,  2,  3,  4,  1,  2,  3,  4,  5,  6,  7,  8,  5,  9,  7,  8,  // positions 48 to 63
     1,  0,  0,  0, 10, 10, 10, 11, 12, 12, 13, 14, 15, 16, 17, 18,  // positions 64 to 79
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,  0,  0,  // positions 80 to 93
    // voice 1
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,  // positions 0 to 15
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,  // positions 16 to 31
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,  // positions 32 to 47
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,  // positions 48 to 63
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,  // positions 64 to 79
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,  0,  0,  // positions 80 to 93
    // voice 2
     0,  0,  0,  0,  0,  0,  0,  0, 32, 32, 32, 32, 32, 32, 32, 32,  // positions 0 to 15
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,  // positions 16 to 31
    33, 34, 32, 32, 33, 34, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,  // positions 32 to 47
    32, 32, 32, 32, 32, 32, 32, 32, 33, 34, 32, 32, 33, 34, 32, 32,  // positions 48 to 63
    32, 32, 32, 32, 32, 32, 32, 32,  0,  0,  0,  0,  0,  0,  0, 35,  // positions 64 to 79
    32, 32, 36, 37, 32, 32, 36, 37,  0,  0,  0,  0,  0,  0,  // positions 80 to 93
    // voice 3
     0,  0,  0,  0,  0,  0,  0,  0, 38, 38, 38, 38, 38, 38, 38, 38,  // positions 0 to 15
    38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38,  // positions 16 to 31
    38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38,  // positions 32 to 47
    38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38,  // positions 48 to 63
     0,  0,  0,  0,  0,  0,  0,  0, 39, 39, 39, 39, 39, 39, 39, 40,  // positions 64 to 79
    38, 38, 38, 38, 38, 38, 38, 38,  0,  0,  0,  0,  0,  0,  // positions 80 to 93
    // voice 4
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 0 to 15
     0,  0,  0,  0,  0,  0,  0,  0, 41, 42, 42, 43, 42, 42, 42, 43,  // positions 16 to 31
    42, 42, 42, 43, 42, 42, 42, 43, 42, 42, 42, 43, 42, 42, 42, 43,  // positions 32 to 47
    42, 42, 42, 43, 42, 42, 42, 43, 42, 42, 42, 43, 42, 42, 42, 43,  // positions 48 to 63
    42, 42, 42, 43, 42, 42, 42, 43, 42, 42, 42, 43, 42, 42, 42, 44,  // positions 64 to 79
    45, 42, 42, 43, 42, 42, 42, 46, 47,  0,  0,  0,  0,  0,  // positions 80 to 93
    // voice 5
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 0 to 15
     0,  0,  0,  0,  0,  0,  0,  0, 48, 48, 48, 49, 48, 48, 48, 49,  // positions 16 to 31
    50, 51, 48, 52, 50, 51, 48, 52, 48, 48, 48, 49, 48, 48, 48, 49,  // positions 32 to 47
    48, 48, 48, 49, 48, 48, 48, 49, 50, 51, 48, 52, 50, 51, 48, 52,  // positions 48 to 63
    48, 48, 48, 49, 48, 48, 48, 49, 48, 48, 48, 49, 48, 48, 48, 53,  // positions 64 to 79
    48, 48, 48, 49, 48, 48, 48, 49,  0,  0,  0,  0,  0,  0,  // positions 80 to 93
    // voice 6
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 0 to 15
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 16 to 31
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 32 to 47
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 54,  // positions 48 to 63
    55,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 64 to 79
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // positions 80 to 93
};

// Line lengths in samples: the master section's left bank (0 to 7) and right
// bank (8 to 15, each 24 samples longer), two long echoes and two short delays.
inline constexpr std::array<std::uint16_t, 20> delay_times = {
    1116, 1188, 1276, 1356, 1422, 1492, 1556, 1618,
    1140, 1212, 1300, 1380, 1446, 1516, 1580, 1642,
    19439, 9719, 144, 160,
};

}  // namespace synth::song

namespace synth {

inline constexpr Song builtin_song = {
    song::instrument_programs, song::instrument_values, song::patterns, song::pattern_lists, song::delay_times,
};

}  // namespace synth
