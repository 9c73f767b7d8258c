#include "audio/device.h"

namespace audio {
namespace {

constexpr std::uint64_t SECOND_NS = 1'000'000'000;

// When the null device's call for the frames from `frames` on is due:
// counted from the origin, so that no rounding adds up over a long run.
std::uint64_t due_ns(const Device& device, std::uint64_t frames) {
    const std::uint64_t rate = device.config.rate;
    return device.origin_ns + frames / rate * SECOND_NS + frames % rate * SECOND_NS / rate;
}

int run_null_device(void* data) {
    Device& device = *static_cast<Device*>(data);
    const DeviceConfig& config = device.config;
    while (!device.stopping.load(std::memory_order_acquire)) {
        const std::uint64_t now = device_clock_ns();
        const std::uint64_t due = due_ns(device, device.frames_fed);
        if (due > now) {
            sleep_device_clock(due - now);
            continue;
        }
        // Calls that fell due while it slept come at once, each timed as
        // it was due, so that the frames played keep up with the clock.
        config.feed(config.state, nullptr, config.frames_per_callback, due);
        device.frames_fed += config.frames_per_callback;
    }
    return 0;
}

bool config_usable(const DeviceConfig& config, std::string& reason) {
    if (config.rate != 0 && config.channels != 0 && config.frames_per_callback != 0 && config.feed) return true;
    reason = "a device needs a rate, channels, frames per call and a feed";
    return false;
}

}  // namespace

bool device_start(Device& device, const DeviceConfig& config, std::string& reason) {
    if (!config_usable(config, reason)) return false;
    device.config = config;
    if (!system_device_open(device.config, device.system, reason)) return false;
    device.kind = DeviceKind::system;
    return true;
}

bool null_device_start(Device& device, const DeviceConfig& config, std::string& reason) {
    if (!config_usable(config, reason)) return false;
    device.config = config;
    device.stopping.store(false, std::memory_order_relaxed);
    device.origin_ns = device_clock_ns();
    device.frames_fed = 0;
    if (!thread_start(device.thread, ThreadEnd::joined, "null-device", run_null_device, &device, reason)) return false;
    device.kind = DeviceKind::null;
    return true;
}

bool device_start_or_null(Device& device, const DeviceConfig& config, std::string& reason) {
    if (device_start(device, config, reason)) return true;
    std::string null_reason;
    if (null_device_start(device, config, null_reason)) return true;
    reason += "; " + null_reason;
    return false;
}

void device_stop(Device& device) {
    switch (device.kind) {
        case DeviceKind::none: return;
        case DeviceKind::system: system_device_close(device.system); break;
        case DeviceKind::null:
            device.stopping.store(true, std::memory_order_release);
            thread_join(device.thread);
            break;
    }
    device.kind = DeviceKind::none;
}

}  // namespace audio
