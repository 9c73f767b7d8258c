// The sound device's web form, for the page's sound worklet: the player's
// playback of the song (audio/transport_playback) over a buffer of the whole
// song, which the worklet fills chunk by chunk as the synthesizer worker
// sends them. So a seek plays from its exact frame and a loop wraps
// sample-exactly by the same code as the player's device. The worklet
// instantiates this module on its own (it imports nothing) and calls it
// for every render quantum.
#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdint>

#include "audio/transport_playback.h"
#include "audio/web/context_clock.h"
#include "synth/synth.h"

namespace {

// Frames the worklet asks for at once, at most: a render quantum is 128.
constexpr std::uint32_t MOST_FRAMES = 1024;

float song[std::size_t{synth::SONG_FRAMES} * 2];
std::atomic<std::uint32_t> published{0};
audio::TransportPlayback playback;
audio::TransportRequest request;  // written by the worklet's script, then sent
audio::TransportReport report;    // the latest call's
float output[MOST_FRAMES * 2];

}  // namespace

extern "C" {

// Holds at frame 0 with nothing rendered, until a request comes.
EMSCRIPTEN_KEEPALIVE void sound_device_start() {
    published.store(0, std::memory_order_relaxed);
    audio::transport_playback_init(playback, song, synth::SONG_FRAMES, &published);
}

// Where the song's frames go, interleaved left/right, frame 0 first.
EMSCRIPTEN_KEEPALIVE float* sound_device_song() { return song; }

// Frames 0 to `frames` are in the buffer (the worker renders in order).
EMSCRIPTEN_KEEPALIVE void sound_device_publish(std::uint32_t frames) {
    published.store(frames, std::memory_order_release);
}

// The request the page sent, word for word, then sound_device_send.
EMSCRIPTEN_KEEPALIVE audio::TransportRequest* sound_device_request() { return &request; }
EMSCRIPTEN_KEEPALIVE void sound_device_send() { audio::transport_send(playback, request); }
EMSCRIPTEN_KEEPALIVE std::uint32_t sound_device_request_words() { return sizeof request / 4; }

// Plays the next `count` frames (at most 1024) into sound_device_output(),
// the first of them at the audio context's frame `context_frame`; returns
// the frames written (interleaved left/right), 0 when too many were asked.
EMSCRIPTEN_KEEPALIVE std::uint32_t sound_device_play(std::uint32_t count, double context_frame) {
    if (count > MOST_FRAMES) return 0;
    audio::play_transport_frames(playback, output, count, audio::context_frame_ns(context_frame));
    // The device's thread is this one: its report is always whole.
    audio::shared_read(playback.report, report);
    return count;
}

EMSCRIPTEN_KEEPALIVE float* sound_device_output() { return output; }

// The latest call's report, for the page to read the time by.
EMSCRIPTEN_KEEPALIVE const audio::TransportReport* sound_device_report() { return &report; }
EMSCRIPTEN_KEEPALIVE std::uint32_t sound_device_report_words() { return sizeof report / 4; }

}  // extern "C"
