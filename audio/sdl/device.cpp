// Platform code (SDL2 audio): the device that asks for every frame.
#include <SDL.h>

#include <chrono>

#include "audio/device.h"
#include "synth/synth.h"

namespace audio {
namespace {

// 23 ms: how far the device's position can run ahead of what is heard, and
// how long a seek takes to be heard.
constexpr Uint16 FEED_BUFFER_FRAMES = 1024;
constexpr int FEED_FRAME_BYTES = 2 * sizeof(float);

struct Feed {
    FeedFrames feed;
    void* state;
};
Feed feed_target;
SDL_AudioDeviceID feed_device;

void SDLCALL fill_from_feed(void* userdata, Uint8* stream, int length) {
    const Feed& target = *static_cast<Feed*>(userdata);
    target.feed(target.state, reinterpret_cast<float*>(stream), static_cast<std::uint32_t>(length) / FEED_FRAME_BYTES,
                device_clock_ns());
}

}  // namespace

bool feed_device_start(FeedFrames feed, void* state, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    feed_target = {feed, state};
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(synth::SAMPLE_RATE);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = FEED_BUFFER_FRAMES;
    wanted.callback = fill_from_feed;
    wanted.userdata = &feed_target;
    // No changes allowed: SDL converts to whatever the device takes.
    feed_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (feed_device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(feed_device, 0);
    return true;
}

void feed_device_stop() {
    if (feed_device == 0) return;
    SDL_CloseAudioDevice(feed_device);
    feed_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint64_t device_clock_ns() {
    // The monotonic clock is read in user space on Linux (no system call),
    // so the device's thread may read it.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace audio
