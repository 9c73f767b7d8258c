// Platform code (SDL2 threads and audio).
#include <SDL.h>

#include <cstdio>

#include "audio/platform.h"
#include "synth/synth.h"

namespace audio {
namespace {

constexpr int FRAME_BYTES = CHANNELS * sizeof(float);
constexpr Uint16 DEVICE_BUFFER_FRAMES = 2048;  // 46 ms

SDL_AudioDeviceID device;

void SDLCALL fill_device_buffer(void* userdata, Uint8* stream, int length) {
    play_frames(*static_cast<Playback*>(userdata), reinterpret_cast<float*>(stream),
                static_cast<std::uint32_t>(length) / FRAME_BYTES);
}

}  // namespace

// The callback copies only what the render thread has published, so the
// device may start at once.
const bool DEVICE_READS_BUFFER_ITSELF = false;

bool start_thread(int (*entry)(void*), void* argument) {
    SDL_Thread* thread = SDL_CreateThread(entry, "synth", argument);
    if (thread == nullptr) {
        std::fprintf(stderr, "intro: cannot start the synthesizer thread (%s); the intro plays silence\n",
                     SDL_GetError());
        return false;
    }
    SDL_DetachThread(thread);
    return true;
}

void sleep_briefly() {
    SDL_Delay(1);
}

bool sound_device_start(Playback* playback) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "intro: no sound (%s); the intro runs silent\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(synth::SAMPLE_RATE);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = CHANNELS;
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = fill_device_buffer;
    wanted.userdata = playback;
    // No changes allowed: SDL converts to whatever the device takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "intro: no sound (%s); the intro runs silent\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

PlaybackReport sound_device_report(const Playback* playback) {
    PlaybackReport report = {};
    if (device == 0) return report;
    SDL_LockAudioDevice(device);
    report.device_open = true;
    report.position = playback->position;
    report.late_frames = playback->late_frames;
    SDL_UnlockAudioDevice(device);
    return report;
}

}  // namespace audio
