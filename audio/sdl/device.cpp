// Platform code (SDL2 audio): the system's device that asks for every frame.
#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "audio/device.h"

namespace audio {
namespace {

void SDLCALL fill_from_feed(void* userdata, Uint8* stream, int length) {
    const DeviceConfig& config = *static_cast<const DeviceConfig*>(userdata);
    const std::uint32_t frame_bytes = config.channels * sizeof(float);
    config.feed(config.state, reinterpret_cast<float*>(stream), static_cast<std::uint32_t>(length) / frame_bytes,
                device_clock_ns());
}

}  // namespace

bool system_device_open(const DeviceConfig& config, std::uintptr_t& handle, std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(config.rate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(config.channels);
    wanted.samples = static_cast<Uint16>(config.frames_per_callback);
    wanted.callback = fill_from_feed;
    wanted.userdata = const_cast<DeviceConfig*>(&config);
    // No changes allowed: SDL converts to whatever the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    handle = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void system_device_close(std::uintptr_t handle) {
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(handle));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint64_t device_clock_ns() {
    // The monotonic clock is read in user space on Linux (no system call),
    // so the device's thread may read it.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void sleep_device_clock(std::uint64_t ns) {
    // Whole milliseconds, rounded up: the caller is never woken early for
    // nothing, and a call at most a millisecond late is within a device's
    // own jitter.
    SDL_Delay(static_cast<Uint32>(std::min<std::uint64_t>((ns + 999'999) / 1'000'000, 1000)));
}

}  // namespace audio
