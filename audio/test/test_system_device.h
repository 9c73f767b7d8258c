// The test backend's device that asks for every frame: nothing plays by
// itself; a test pulls frames when it likes, at a time it chooses, and gets
// what the feed made of them. Its clock is the test's to set.
#pragma once

#include <cstdint>
#include <vector>

namespace audio::test {

// Starts failing feed_device_start (as a machine without sound does) while true.
extern bool feed_device_refuses;

// What device_clock_ns() answers.
extern std::uint64_t feed_clock_ns;

// Whether a feed is started.
bool feed_device_running();

// Calls the started feed for `frame_count` frames at feed_clock_ns and
// returns them (interleaved stereo); empty when no feed is started.
std::vector<float> feed_device_pull(std::uint32_t frame_count);

}  // namespace audio::test
