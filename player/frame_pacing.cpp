/*
 * Keeps the time the next frame is due, from which the caller learns how long to wait before it
 * reports a frame begun.
 */
#include "player/frame_pacing.h"

#include <cmath>

namespace player {

FramePacing make_frame_pacing(double frames_per_second) {
    FramePacing pacing = {};
    if (frames_per_second > 0) pacing.interval_ns = static_cast<std::uint64_t>(std::llround(1e9 / frames_per_second));
    return pacing;
}

std::uint64_t pacing_wait_ns(const FramePacing& pacing, std::uint64_t now_ns) {
    // The last test also keeps the unsigned subtraction below from wrapping.
    if (pacing.interval_ns == 0 || !pacing.started || now_ns >= pacing.next_due_ns) return 0;
    return pacing.next_due_ns - now_ns;
}

void pacing_frame_begun(FramePacing& pacing, std::uint64_t now_ns) {
    if (pacing.interval_ns == 0) return;
    const std::uint64_t due = pacing.started ? pacing.next_due_ns : now_ns;
    pacing.started = true;
    // With interval 16, a frame due at 100 but begun at 103 puts the next at 116, not 119.
    pacing.next_due_ns = due + pacing.interval_ns;
    // Behind by an interval or more: from this frame on.
    if (pacing.next_due_ns <= now_ns) pacing.next_due_ns = now_ns + pacing.interval_ns;
}

}  // namespace player
