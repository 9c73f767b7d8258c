// --fps N as a schedule: each frame may begin one interval after the one
// before was due to, so that the time a frame takes to draw is not added to
// the wait and N a second are met wherever drawing is faster than that. A
// frame begun more than an interval late starts the schedule again from
// itself, instead of hurrying the next ones to catch up.
#pragma once

#include <cstdint>

namespace player {

struct FramePacing {
    std::uint64_t interval_ns;  // 0: no cap
    bool started;
    std::uint64_t next_due_ns;  // when the next frame may begin
};

// A schedule of `frames_per_second` (0: frames whenever there is one to draw).
FramePacing make_frame_pacing(double frames_per_second);

// How long from `now_ns` until a frame may begin; 0 when it may now.
std::uint64_t pacing_wait_ns(const FramePacing& pacing, std::uint64_t now_ns);

// A frame begins at `now_ns`: the next is due an interval after this one was.
void pacing_frame_begun(FramePacing& pacing, std::uint64_t now_ns);

}  // namespace player
