// The test backend's system device that asks for every frame: nothing plays
// by itself; a test pulls frames when it likes, at a time it chooses, and
// gets what the feed made of them. The device clock is the test's to set.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace audio::test {

// Makes system_device_open fail (as a machine without sound does) while true.
extern bool system_device_refuses;

// What device_clock_ns() answers, on any thread.
extern std::atomic<std::uint64_t> device_clock;

// Whether a system device is open.
bool system_device_running();

// Calls the open device's feed for `frame_count` frames at the device clock
// and returns them (interleaved stereo); empty when none is open.
std::vector<float> system_device_pull(std::uint32_t frame_count);

}  // namespace audio::test
