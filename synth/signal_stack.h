// The signal stack through which the units of one program pass samples.
// Values keep double precision; a stereo pair has the left channel on top.
#pragma once

#include "synth/song_format.h"

namespace synth {

struct SignalStack {
    double value[STACK_CAPACITY];
    int depth;

    void push(double v) { value[depth++] = v; }
    double pop() { return value[--depth]; }
    double& top() { return value[depth - 1]; }
    double& below(int n) { return value[depth - 1 - n]; }
};

}  // namespace synth
