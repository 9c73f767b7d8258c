// The page's sound device keeps time on the audio context's clock, counted
// in its frames; the device's reports keep it in nanoseconds. Both sides of
// the page (the worklet's module and the page's own) turn one into the other
// here, so that they agree to the nanosecond.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/synth.h"

namespace audio {

// The audio context runs at the song's rate. Frames before the context
// started count as its start.
inline std::uint64_t context_frame_ns(double frame) {
    if (!(frame > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(frame * 1e9 / synth::SAMPLE_RATE));
}

}  // namespace audio
