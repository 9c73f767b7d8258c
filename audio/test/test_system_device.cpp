/*
 * Plays the part of the system's sound device without a thread of its own. Opening remembers where
 * the caller's config is, and a pull runs that config's feed on the calling thread, stamped with
 * the clock the test has set. Closing forgets the config, after which pulls return nothing.
 */
#include "audio/test/test_system_device.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/device.h"

namespace audio {
namespace test {

bool system_device_refuses = false;
std::atomic<std::uint64_t> device_clock{0};

namespace {
const DeviceConfig* open_config = nullptr;
}  // namespace

bool system_device_running() {
    return open_config != nullptr;
}

std::vector<float> system_device_pull(std::uint32_t frame_count) {
    if (!open_config) return {};
    std::vector<float> frames(std::size_t{frame_count} * open_config->channels);
    open_config->feed(open_config->state, frames.data(), frame_count, device_clock.load());
    return frames;
}

}  // namespace test

bool system_device_open(const DeviceConfig& config, std::uintptr_t& handle, std::string& reason) {
    if (test::system_device_refuses) {
        reason = "the test device refuses";
        return false;
    }
    // Keeps the address, not a copy: the config must outlive the open device. A second open
    // replaces the first.
    test::open_config = &config;
    handle = 1;
    return true;
}

void system_device_close(std::uintptr_t) {
    test::open_config = nullptr;
}

std::uint64_t device_clock_ns() {
    return test::device_clock.load();
}

void sleep_device_clock(std::uint64_t ns) {
    // The clock is the test's: it does not move with sleeping, so a look
    // every millisecond at most.
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<std::uint64_t>(ns, 1'000'000)));
}

}  // namespace audio
