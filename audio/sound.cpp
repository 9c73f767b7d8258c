// Platform code (SDL2 audio).
#include "audio/sound.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <type_traits>

#include "audio/render_thread.h"
#include "synth/synth.h"

namespace audio {

float sound_buffer[std::size_t{PLAYBACK_FRAMES} * CHANNELS];

namespace {

constexpr int FRAME_BYTES = CHANNELS * sizeof(float);
constexpr Uint16 DEVICE_BUFFER_FRAMES = 2048;  // 46 ms

// The render thread and the device's thread keep using these until the
// process ends, so none of them may have a destructor that could run first.
synth::Synth synth_state;  // 8 MB, zero-filled storage: keep it out of the executable's data
std::atomic<std::uint32_t> frames_published;
RenderJob render_job = {&synth_state, sound_buffer, &frames_published};
Playback playback = {sound_buffer, PLAYBACK_FRAMES, synth::SONG_FRAMES, &frames_published, 0, 0, 0};
SDL_AudioDeviceID device;

static_assert(std::is_trivially_destructible_v<synth::Synth>);
static_assert(std::is_trivially_destructible_v<std::atomic<std::uint32_t>>);
static_assert(std::is_trivially_destructible_v<RenderJob>);
static_assert(std::is_trivially_destructible_v<Playback>);
static_assert(PLAYBACK_FRAMES >= synth::SONG_FRAMES);

void SDLCALL fill_device_buffer(void* userdata, Uint8* stream, int length) {
    play_frames(*static_cast<Playback*>(userdata), reinterpret_cast<float*>(stream),
                static_cast<std::uint32_t>(length) / FRAME_BYTES);
}

}  // namespace

void sound_start() {
    // The thread first: the device starts reading at once and must find
    // the render thread already at work.
    start_render_thread(&render_job);

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "intro: no sound (%s); the intro runs silent\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(synth::SAMPLE_RATE);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = CHANNELS;
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = fill_device_buffer;
    wanted.userdata = &playback;
    // No changes allowed: SDL converts to whatever the device takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "intro: no sound (%s); the intro runs silent\n", SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(device, 0);
}

PlaybackReport playback_report() {
    PlaybackReport report = {};
    report.frames_published = frames_published.load(std::memory_order_acquire);
    if (device == 0) return report;
    SDL_LockAudioDevice(device);
    report.device_open = 1;
    report.position = playback.position;
    report.late_frames = playback.late_frames;
    SDL_UnlockAudioDevice(device);
    return report;
}

}  // namespace audio
