#include "capture/video/video_capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "render/render.h"
#include "synth/song.h"
#include "synth/synth.h"
#include "synth/validate.h"

namespace capture {
namespace {

constexpr std::uint32_t SOUND_CHUNK_FRAMES = 4096;

struct SoundOutcome {
    bool done = false;
    std::string error;
};

// Renders the song into a buffer of the whole song, as the synthesizer
// writes each frame at its own place and only runs forward from frame 0,
// and feeds the encoder frames `first` to `end` as they are ready. Past the
// song's end the intro's buffer holds zeros, and so does this. Closes `fd`
// when done, as the encoder may be waiting for the sound's end before it
// takes more of the picture.
void render_sound(std::uint64_t first, std::uint64_t end, int fd, const std::atomic<bool>& stop,
                  SoundOutcome& outcome) {
    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        outcome.error = synth::describe(synth::validate_song(synth::builtin_song));
        return;
    }
    const std::uint64_t song_end = synth::SONG_FRAMES;
    std::vector<float> song(first < song_end ? std::size_t{synth::SONG_FRAMES} * 2 : 0);
    const std::vector<float> silence(std::size_t{SOUND_CHUNK_FRAMES} * 2, 0.0f);
    for (std::uint64_t position = first; position < end;) {
        if (stop.load(std::memory_order_relaxed)) return;
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(SOUND_CHUNK_FRAMES, end - position));
        const float* samples = silence.data();
        std::uint32_t ready = count;
        if (position < song_end) {
            while (synth->frames_rendered < position + 1) {
                if (stop.load(std::memory_order_relaxed)) return;
                synth::synth_render_next(*synth, song.data() + 2 * std::size_t{synth->frames_rendered},
                                         SOUND_CHUNK_FRAMES);
            }
            samples = song.data() + 2 * position;
            ready = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, synth->frames_rendered - position));
        }
        int error_number = 0;
        if (!encoder_feed(fd, samples, std::size_t{ready} * 8, error_number)) {
            outcome.error = std::string("cannot hand the sound to the encoder: ") + std::strerror(error_number);
            return;
        }
        position += ready;
    }
    outcome.done = true;
}

void feed_sound(std::uint64_t first, std::uint64_t end, int fd, const std::atomic<bool>& stop,
                SoundOutcome& outcome) {
    render_sound(first, end, fd, stop, outcome);
    close(fd);
}

// SIGPIPE held back in the calling thread (and the threads it starts) while
// the encoder is fed: an encoder that quits is reported, not fatal.
class BrokenPipeHeldBack {
public:
    BrokenPipeHeldBack() {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_);
    }
    ~BrokenPipeHeldBack() {
        // A SIGPIPE raised by a failed write is still pending: take it, or it
        // would end the process when unblocked.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        const timespec no_wait{};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeHeldBack(const BrokenPipeHeldBack&) = delete;
    BrokenPipeHeldBack& operator=(const BrokenPipeHeldBack&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

std::uint32_t video_frame_count(const VideoRequest& request) {
    const long long span = (request.to_microseconds - request.from_microseconds) * request.fps;
    return span <= 0 ? 0 : static_cast<std::uint32_t>((span + 999999) / 1000000);
}

std::int32_t video_frame_milliseconds(const VideoRequest& request, std::uint32_t frame) {
    // round(from / 1000 + frame x 1000 / fps) in whole numbers: halves go up.
    const long long twice_numerator = 2 * (request.from_microseconds * request.fps + frame * 1000000LL);
    const long long denominator = 2000LL * request.fps;
    return static_cast<std::int32_t>((twice_numerator + denominator / 2) / denominator);
}

std::uint64_t sound_frame_at(long long microseconds) {
    return static_cast<std::uint64_t>((microseconds * 2 * synth::SAMPLE_RATE + 1000000) / 2000000);
}

bool capture_video(const VideoRequest& request, const render::HeadlessContext& context,
                   const std::string& encoder_program, int output_fd, bool seekable_output, VideoProgress progress,
                   std::string& error) {
    EncoderSettings settings;
    settings.container = request.container;
    settings.width = request.width;
    settings.height = request.height;
    settings.fps = request.fps;
    settings.seekable_output = seekable_output;
    const BrokenPipeHeldBack held_back;
    Encoder encoder;
    if (!encoder_start(encoder, encoder_program, settings, output_fd, error)) return false;

    std::atomic<bool> stop_sound{false};
    SoundOutcome sound;
    std::thread sound_thread(feed_sound, sound_frame_at(request.from_microseconds),
                             sound_frame_at(request.to_microseconds), encoder.audio_fd, std::cref(stop_sound),
                             std::ref(sound));
    encoder.audio_fd = -1;  // the sound's thread closes it

    // Frame k is drawn while frame k - 1 goes to the encoder; only then is
    // frame k read back, into the buffer the encoder has just taken.
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t total = video_frame_count(request);
    std::vector<std::uint8_t> pixels(std::size_t(request.width) * std::size_t(request.height) * 4);
    std::string feed_error;
    for (std::uint32_t frame = 0; frame <= total && feed_error.empty(); ++frame) {
        if (frame < total) {
            render::draw_frame(video_frame_milliseconds(request, frame));
            render::headless_start_drawing();
        }
        int error_number = 0;
        if (frame > 0 && !encoder_feed_flipped(encoder.video_fd, pixels.data(), std::size_t(request.width) * 4,
                                               request.height, error_number)) {
            feed_error = std::string("cannot hand the picture to the encoder: ") + std::strerror(error_number);
            break;
        }
        if (frame < total) {
            render::headless_read_rgba_bottom_up(context, pixels.data());
            if (progress) {
                progress(frame + 1, total,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
        }
    }
    if (!feed_error.empty()) stop_sound.store(true, std::memory_order_relaxed);
    sound_thread.join();
    if (!encoder_finish(encoder, error)) return false;
    // The encoder ended well; a failure of ours stands.
    if (!feed_error.empty()) {
        error = feed_error;
        return false;
    }
    if (!sound.done) {
        error = sound.error;
        return false;
    }
    return true;
}

}  // namespace capture
