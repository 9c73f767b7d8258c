#include "audio/test/test_device.h"

#include <thread>

#include "audio/platform.h"

namespace audio {
namespace test {
DeviceRecord device_record;
}

const bool DEVICE_READS_BUFFER_ITSELF = true;

bool start_thread(int (*entry)(void*), void* argument) {
    test::device_record.calls.push_back("thread");
    std::thread(entry, argument).detach();
    return true;
}

void sleep_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool sound_device_start(Playback* playback) {
    test::device_record.calls.push_back("device");
    test::device_record.published_at_device_start = playback->frames_published->load(std::memory_order_acquire);
    test::device_record.device_start = std::chrono::steady_clock::now();
    return true;
}

PlaybackReport sound_device_report(const Playback*) {
    return PlaybackReport{true, 0, 0, 0};
}

}  // namespace audio
