#include "audio/test/test_system_device.h"

#include "audio/device.h"

namespace audio {
namespace test {

bool feed_device_refuses = false;
std::uint64_t feed_clock_ns = 0;

namespace {
FeedFrames started_feed = nullptr;
void* started_state = nullptr;
}  // namespace

bool feed_device_running() {
    return started_feed != nullptr;
}

std::vector<float> feed_device_pull(std::uint32_t frame_count) {
    if (!started_feed) return {};
    std::vector<float> frames(std::size_t{frame_count} * 2);
    started_feed(started_state, frames.data(), frame_count, feed_clock_ns);
    return frames;
}

}  // namespace test

bool feed_device_start(FeedFrames feed, void* state, std::string& error) {
    if (test::feed_device_refuses) {
        error = "the test device refuses";
        return false;
    }
    test::started_feed = feed;
    test::started_state = state;
    return true;
}

void feed_device_stop() {
    test::started_feed = nullptr;
    test::started_state = nullptr;
}

std::uint64_t device_clock_ns() {
    return test::feed_clock_ns;
}

}  // namespace audio
