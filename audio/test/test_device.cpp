/*
 * Runs the platform's threads on std::thread and, in place of opening a sound device, logs each
 * start in device_record along with the frames published by then.
 */
#include "audio/test/test_device.h"

#include <thread>

#include "audio/platform.h"

namespace audio {
namespace test {
DeviceRecord device_record;
}

// Makes sound_start wait for DEVICE_START_LEAD frames before it calls sound_device_start.
const bool DEVICE_READS_BUFFER_ITSELF = true;

namespace {

int run_thread(Thread* thread) {
    return thread->entry(thread->argument);
}

}  // namespace

bool thread_start(Thread& thread, ThreadEnd end, const char*, int (*entry)(void*), void* argument, std::string&) {
    test::device_record.calls.push_back("thread");
    thread.entry = entry;
    thread.argument = argument;
    // A detached thread leaves the handle unset, and thread_join passes over a null one. Either
    // way the thread reads `thread` through a pointer, so it must outlive that read.
    if (end == ThreadEnd::runs_free) {
        std::thread(run_thread, &thread).detach();
    } else {
        thread.handle = new std::thread(run_thread, &thread);
    }
    return true;
}

void thread_join(Thread& thread) {
    if (thread.handle == nullptr) return;
    auto* running = static_cast<std::thread*>(thread.handle);
    running->join();
    delete running;
    thread.handle = nullptr;
}

void sleep_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool sound_device_start(Playback* playback, std::string&) {
    test::device_record.calls.push_back("device");
    // Pairs with the release store in render_next.
    test::device_record.published_at_device_start = playback->frames_published->load(std::memory_order_acquire);
    test::device_record.device_start = std::chrono::steady_clock::now();
    return true;
}

PlaybackReport sound_device_report(const Playback*) {
    return PlaybackReport{true, 0, 0, 0};
}

}  // namespace audio
