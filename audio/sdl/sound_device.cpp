// Platform code (SDL2 threads), and the intro's device: the device that asks
// for every frame (sdl/device.cpp), fed straight from the sound buffer.
#include <SDL.h>

#include "audio/device.h"
#include "audio/platform.h"
#include "synth/synth.h"

namespace audio {
namespace {

constexpr std::uint32_t DEVICE_BUFFER_FRAMES = 2048;  // 46 ms

// Never stopped: the end of the process ends it.
Device intro_device;

void feed_playback(void* playback, float* out, std::uint32_t frame_count, std::uint64_t) {
    play_frames(*static_cast<Playback*>(playback), out, frame_count);
}

int SDLCALL run_thread(void* data) {
    const Thread& thread = *static_cast<Thread*>(data);
    return thread.entry(thread.argument);
}

}  // namespace

// The callback copies only what the render thread has published, so the
// device may start at once.
const bool DEVICE_READS_BUFFER_ITSELF = false;

bool thread_start(Thread& thread, ThreadEnd end, const char* name, int (*entry)(void*), void* argument,
                  std::string& reason) {
    thread.entry = entry;
    thread.argument = argument;
    SDL_Thread* started = SDL_CreateThread(run_thread, name, &thread);
    if (started == nullptr) {
        reason = SDL_GetError();
        return false;
    }
    if (end == ThreadEnd::runs_free) {
        SDL_DetachThread(started);
    } else {
        thread.handle = started;
    }
    return true;
}

void thread_join(Thread& thread) {
    if (thread.handle == nullptr) return;
    SDL_WaitThread(static_cast<SDL_Thread*>(thread.handle), nullptr);
    thread.handle = nullptr;
}

void sleep_briefly() {
    SDL_Delay(1);
}

bool sound_device_start(Playback* playback, std::string& reason) {
    return device_start(intro_device, {synth::SAMPLE_RATE, CHANNELS, DEVICE_BUFFER_FRAMES, feed_playback, playback},
                        reason);
}

PlaybackReport sound_device_report(const Playback* playback) {
    PlaybackReport report = {};
    if (intro_device.kind != DeviceKind::system) return report;
    report.device_open = true;
    report.position = playback->position.load(std::memory_order_relaxed);
    report.late_frames = playback->late_frames.load(std::memory_order_relaxed);
    return report;
}

}  // namespace audio
