// The device's start and stop over the test backend, whose clock the test
// sets: a system device that will not open gives way to the null device,
// which calls the feed at a device's pace (exactly, on the test's clock)
// and plays nothing; a stop closes or joins, and no call comes after it.
#include "audio/device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/test/test_system_device.h"

namespace audio {
namespace {

constexpr std::uint64_t MS = 1'000'000;
constexpr std::uint64_t SECOND = 1000 * MS;
constexpr std::uint32_t RATE = 44100;
constexpr std::uint32_t CALL_FRAMES = RATE / 100;  // a call every 10 ms exactly

// What the feed saw, on the device's thread.
struct FeedLog {
    std::uint64_t origin_ns;
    std::atomic<std::uint32_t> calls{0};
    std::atomic<bool> all_on_time{true};   // the k-th call timed at origin + k calls' length
    std::atomic<bool> all_unheard{true};   // no frames asked of it
};

void log_call(void* state, float* out, std::uint32_t frame_count, std::uint64_t now_ns) {
    FeedLog& log = *static_cast<FeedLog*>(state);
    const std::uint32_t call = log.calls.load(std::memory_order_relaxed);
    if (frame_count != CALL_FRAMES || now_ns != log.origin_ns + call * 10 * MS) log.all_on_time = false;
    if (out != nullptr) log.all_unheard = false;
    log.calls.store(call + 1, std::memory_order_release);
}

// Waits (in real time, boundedly) for the count of calls to reach `calls`,
// then a little longer to see that no more come while the clock stands.
std::uint32_t calls_settled_at(const FeedLog& log, std::uint32_t calls) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log.calls.load(std::memory_order_acquire) < calls && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return log.calls.load(std::memory_order_acquire);
}

TEST(Device, AStartThatFailsFallsBackToTheNullDeviceWhichKeepsTime) {
    test::system_device_refuses = true;
    test::device_clock = 5 * SECOND;
    FeedLog log;
    log.origin_ns = 5 * SECOND;
    Device device = {};
    std::string reason;
    ASSERT_TRUE(device_start_or_null(device, {RATE, 2, CALL_FRAMES, log_call, &log}, reason));
    EXPECT_EQ(device.kind, DeviceKind::null);
    EXPECT_EQ(reason, "the test device refuses");

    // Its first call comes at once, as a device asks for its first frames;
    // then one for each call's length of time, asking ahead: after t of
    // time, t x RATE frames and the call that starts then.
    EXPECT_EQ(calls_settled_at(log, 1), 1u);
    test::device_clock = 6 * SECOND;
    EXPECT_EQ(calls_settled_at(log, 101), 101u);
    test::device_clock = 7 * SECOND + 255 * MS;  // calls at 0, 10 ms, ..., 2.25 s
    EXPECT_EQ(calls_settled_at(log, 226), 226u);

    device_stop(device);
    EXPECT_EQ(device.kind, DeviceKind::none);
    test::device_clock = 60 * SECOND;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.calls.load(), 226u) << "a call after the stop";
    EXPECT_TRUE(log.all_on_time);
    EXPECT_TRUE(log.all_unheard);
    device_stop(device);  // a second stop finds nothing running
    test::system_device_refuses = false;
}

void write_call_number(void* state, float* out, std::uint32_t frame_count, std::uint64_t) {
    int& calls = *static_cast<int*>(state);
    ++calls;
    for (std::uint32_t k = 0; k < 2 * frame_count; ++k) out[k] = float(calls);
}

TEST(Device, TheSystemDeviceIsFedThroughItsConfigUntilStopped) {
    int calls = 0;
    Device device = {};
    std::string reason;
    ASSERT_TRUE(device_start(device, {RATE, 2, 256, write_call_number, &calls}, reason)) << reason;
    EXPECT_EQ(device.kind, DeviceKind::system);
    EXPECT_EQ(test::system_device_pull(3), (std::vector<float>(6, 1.0f)));
    EXPECT_EQ(test::system_device_pull(2), (std::vector<float>(4, 2.0f)));
    device_stop(device);
    EXPECT_FALSE(test::system_device_running());
    EXPECT_EQ(device.kind, DeviceKind::none);

    // A config no device can play is refused, and nothing starts.
    EXPECT_FALSE(device_start_or_null(device, {RATE, 2, 0, write_call_number, &calls}, reason));
    EXPECT_EQ(device.kind, DeviceKind::none);
    EXPECT_FALSE(test::system_device_running());
}

}  // namespace
}  // namespace audio
