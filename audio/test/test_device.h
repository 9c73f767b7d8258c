// The test backend of the audio platform: real threads (the render thread
// runs for real), and a device that only records when and with how many
// rendered frames it was started. It models a device that reads the buffer
// by itself, as the native one does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace audio::test {

struct DeviceRecord {
    std::vector<std::string> calls;              // "thread", "device"
    std::uint32_t published_at_device_start = 0;  // frames rendered when the device started
    std::chrono::steady_clock::time_point device_start;
};

extern DeviceRecord device_record;

}  // namespace audio::test
