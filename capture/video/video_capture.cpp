#include "capture/video/video_capture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <span>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/pooled_render.h"
#include "render/render.h"
#include "synth/song.h"
#include "synth/synth.h"
#include "synth/validate.h"
#include "capture/parts/md5.h"

namespace capture {
namespace {

constexpr std::uint32_t SOUND_CHUNK_FRAMES = 4096;
// What the sound renders at a time, on every processor: a pipeline of
// stretches fills and drains once per call.
constexpr std::uint32_t SOUND_RENDER_FRAMES = 16 * synth::TICK_LENGTH;

struct SoundOutcome {
    bool done = false;
    std::string error;
};

// Renders the song on every core a stretch at a time and feeds the encoder
// frames `first` to `end` as they are ready; the song before `first` is
// rendered and dropped, as the synthesizer only runs forward from frame 0,
// and past the song's end the intro's buffer holds zeros, and so does this.
// Closes `fd` when done, as the encoder may be waiting for the sound's end
// before it takes more of the picture. The encoder waits while the sound is
// rendered: that is the capture's own work, not the encoder's hanging,
// however long a busy machine makes it. The sound runs ahead of the
// picture, so its waits to feed are not the encoder's doing either: it only
// waits, and the picture judges.
void render_sound(std::uint64_t first, std::uint64_t end, int& fd, ProcessWatch& watch, SoundOutcome& outcome) {
    // Setting up (the pool's threads) is the capture's own work too: over
    // half a second under ThreadSanitizer on a loaded machine.
    std::optional<OwnWork> setting_up;
    setting_up.emplace(watch);
    auto synth = std::make_unique<synth::Synth>();
    auto pooled = std::make_unique<audio::PooledRender>();
    audio::RenderPool pool;
    std::string ignored;  // fewer threads: slower, the same song
    audio::render_pool_start(pool, audio::render_threads_available(), ignored);
    const audio::RenderPoolStop stop_pool{pool};
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        outcome.error = synth::describe(synth::validate_song(synth::builtin_song));
        return;
    }
    const std::uint64_t song_end = synth::SONG_FRAMES;
    std::vector<float> rendered(std::size_t{SOUND_RENDER_FRAMES} * 2);
    std::uint64_t rendered_start = 0;  // the song's frames now in `rendered`
    std::uint32_t rendered_frames = 0;
    const std::vector<float> silence(std::size_t{SOUND_CHUNK_FRAMES} * 2, 0.0f);
    setting_up.reset();
    for (std::uint64_t position = first; position < end;) {
        if (watch.stopped()) return;
        const float* samples = silence.data();
        auto ready = static_cast<std::uint32_t>(std::min<std::uint64_t>(SOUND_CHUNK_FRAMES, end - position));
        if (position < song_end) {
            if (position >= rendered_start + rendered_frames) {
                // Up to a late --from the song is rendered before any of it
                // is fed: the encoder then waits on this thread's own work.
                const OwnWork rendering(watch);
                do {
                    if (watch.stopped()) return;
                    rendered_start = synth->frames_rendered;
                    rendered_frames =
                        audio::pooled_render_next(pool, *pooled, *synth, rendered.data(), SOUND_RENDER_FRAMES);
                } while (rendered_frames > 0 && position >= rendered_start + rendered_frames);
            }
            if (position < rendered_start + rendered_frames) {
                samples = rendered.data() + 2 * (position - rendered_start);
                ready = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(ready, rendered_start + rendered_frames - position));
            }
        }
        int error_number = 0;
        if (!encoder_feed(fd, samples, std::size_t{ready} * 8, watch, false, error_number)) {
            if (error_number == EPIPE) {
                outcome.error = "the encoder 'ffmpeg' ended before it had taken all the sound";
            } else if (error_number != 0) {
                outcome.error = std::string("cannot hand the sound to the encoder: ") + std::strerror(error_number);
            }
            return;
        }
        position += ready;
    }
    // The sound's end at once: giving back the pool (as long as setting it
    // up) is not for the encoder to wait on.
    close_if_open(fd);
    outcome.done = true;
}

void feed_sound(std::uint64_t first, std::uint64_t end, int fd, ProcessWatch& watch, SoundOutcome& outcome) {
    render_sound(first, end, fd, watch, outcome);
    close_if_open(fd);
}

struct CopyOutcome {
    unsigned long long bytes = 0;
    std::string error;  // a failed write to the output, in the words of any output's
};

// Copies what the encoder writes into the stream `to` until the encoder
// closes its end, every write checked. A reader of `to` that goes away ends
// the process by SIGPIPE here, silently, as it does for every other output:
// the signal is let through in this thread alone.
void copy_output(int from, int to, const std::string& label, ProcessWatch& watch, CopyOutcome& outcome) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        pollfd readable{from, POLLIN, 0};
        const int ready = poll(&readable, 1, 100);
        if (ready == 0) {
            if (watch.stopped()) break;
            continue;
        }
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the encoder has ended
        watch.moved(static_cast<std::size_t>(got));
        // A slow reader holds the copy up, not the encoder.
        const OwnWork copying(watch);
        const char* at = buffer.data();
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0) {
            const ssize_t written = write(to, at, left);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                outcome.error = "cannot write " + label + ": " + std::strerror(errno);
                break;
            }
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        if (!outcome.error.empty()) {
            watch.stop();
            break;
        }
        outcome.bytes += static_cast<unsigned long long>(got);
    }
    close(from);
}

// Whether what the encoder wrote into the file reached its disk whole:
// synced, and read back with every frame and the sound (a part has none).
bool check_file(const VideoRequest& request, bool with_sound, const VideoTools& tools, const VideoOutput& output,
                Patience patience, std::string& error) {
    struct stat written {};
    if (fstat(output.fd, &written) == 0 && written.st_size == 0) {
        error = "the encoder 'ffmpeg' ended without writing anything";
        return false;
    }
    if (fsync(output.fd) != 0) {
        error = "cannot write " + output.label + ": " + std::strerror(errno);
        return false;
    }
    // Whole pieces of sound: AAC takes 1024 frames a piece, FLAC at most
    // 4608 at this rate; one at least.
    const std::uint64_t piece = request.container == VideoContainer::mp4 ? 1024 : 4608;
    const std::uint64_t min_pieces =
        with_sound ? std::max<std::uint64_t>(1, video_sound_frames(request) / piece) : 0;
    return probe_video_file(tools.prober, output.fd, drawn_frame_count(request), min_pieces, patience, error);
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

std::uint32_t drawn_frame_count(const VideoRequest& request) {
    return request.part ? request.part_frames : video_frame_count(request);
}

std::int32_t video_frame_milliseconds(const VideoRequest& request, std::uint32_t frame) {
    std::int32_t time = 0;
    VideoRequest single = request;
    single.motion_blur = 1;
    exposure_milliseconds(single, frame, &time);
    return time;
}

void exposure_milliseconds(const VideoRequest& request, std::uint32_t frame, std::int32_t* times) {
    // The time of sub-frame i in microseconds is
    //   from + frame x 10^6 / fps + i x shutter x 10^6 / (360 x fps x blur),
    // rounded to the millisecond with halves going up, in whole numbers:
    // from is whole microseconds, the rest a fraction over 360 x fps x blur.
    const long long fps = request.fps;
    const long long blur = request.motion_blur;
    const long long denominator = 360 * fps * blur;
    const long long frame_micro = static_cast<long long>(frame) * 1000000;
    const long long whole = request.from_microseconds + frame_micro / fps;  // whole microseconds so far
    const long long frame_rest = frame_micro % fps;                           // and rest / fps of one
    for (long long i = 0; i < blur; ++i) {
        // whole + numerator / denominator microseconds
        long long numerator = frame_rest * 360 * blur + i * request.shutter_degrees * 1000000;
        const long long micro = whole + numerator / denominator;
        numerator %= denominator;
        // round((micro + numerator / denominator) / 1000)
        const long long millis = micro / 1000;
        const long long below = micro % 1000;
        const long long twice = 2 * (below * denominator + numerator) + 1000 * denominator;
        times[i] = static_cast<std::int32_t>(millis + twice / (2000 * denominator));
    }
}

int max_motion_blur(int fps, int shutter_degrees) {
    // Sub-frames shutter x 1000 / (360 x fps x blur) ms apart, at least 1;
    // one frame alone is always itself.
    return std::clamp<int>(shutter_degrees * 1000 / (360 * fps), 1, MAX_MOTION_BLUR);
}

std::uint64_t sound_frame_at(long long microseconds) {
    return static_cast<std::uint64_t>((microseconds * 2 * synth::SAMPLE_RATE + 1000000) / 2000000);
}

std::uint64_t video_sound_frames(const VideoRequest& request) {
    // round(frames x 44100 / fps)
    const std::uint64_t fps = static_cast<std::uint64_t>(request.fps);
    return (2 * std::uint64_t{video_frame_count(request)} * synth::SAMPLE_RATE + fps) / (2 * fps);
}

long long frame_start_microseconds(const VideoRequest& request, std::uint32_t frame) {
    // frame x 10^6 / fps from the start, rounded
    const long long fps = request.fps;
    return (2 * static_cast<long long>(frame) * 1000000 + fps) / (2 * fps);
}

void draw_video_frame(const VideoRequest& request, render::HeadlessScene& scene, std::uint32_t frame, std::uint8_t* rgba) {
    std::int32_t times[MAX_MOTION_BLUR];
    exposure_milliseconds(request, frame, times);
    render::draw_scene_rgba(scene.scene, scene.target,
                            std::span<const std::int32_t>(times, static_cast<std::size_t>(request.motion_blur)),
                            request.supersample, scene.sums, rgba);
}

std::string canary_digest(const VideoRequest& request, render::HeadlessScene& scene) {
    // The canary is the frame at its moment in a video of this rate that
    // starts there.
    VideoRequest canary = request;
    canary.from_microseconds = CANARY_MILLISECONDS * 1000LL;
    std::vector<std::uint8_t> rgba(std::size_t(request.width) * std::size_t(request.height) * 4);
    draw_video_frame(canary, scene, 0, rgba.data());
    Md5 md5;
    md5.update(rgba.data(), rgba.size());
    return md5.hex_digest();
}

namespace {

// Has the encoder started with `settings` encode into `output`: the
// pictures fed by `feed_pictures` (or taken from `parts`), the sound of the
// request's whole range rendered on a thread of its own.
bool encode(const VideoRequest& request, const EncoderSettings& settings, const VideoTools& tools,
            const VideoOutput& output, Patience patience, const JoinedParts* parts,
            const std::function<void(Encoder&, ProcessWatch&, std::string&)>& feed_pictures, std::string& error) {
    const BrokenPipeHeldBack held_back;
    Encoder encoder;
    if (!encoder_start(encoder, tools.encoder, settings, output.is_file ? output.fd : -1, parts, error)) return false;
    ProcessWatch watch(encoder.pid, output.is_file ? output.fd : -1, "the encoder 'ffmpeg'", patience);

    CopyOutcome copy;
    std::thread copier;
    if (!output.is_file) {
        copier = std::thread(copy_output, encoder.output_fd, output.fd, std::cref(output.label), std::ref(watch),
                             std::ref(copy));
        encoder.output_fd = -1;  // the copy's thread closes it
    }
    SoundOutcome sound;
    std::thread sound_thread;
    if (settings.with_sound) {
        const std::uint64_t first_sound = sound_frame_at(request.from_microseconds);
        sound_thread = std::thread(feed_sound, first_sound, first_sound + video_sound_frames(request),
                                   encoder.audio_fd, std::ref(watch), std::ref(sound));
        encoder.audio_fd = -1;  // the sound's thread closes it
    } else {
        sound.done = true;
    }

    std::string feed_error;
    if (feed_pictures) feed_pictures(encoder, watch, feed_error);
    // The encoder is waited for while the sound still goes to it; a failure
    // here stops the sound.
    const bool encoded = encoder_finish(encoder, watch, error);
    watch.stop();
    if (sound_thread.joinable()) sound_thread.join();
    if (copier.joinable()) copier.join();
    if (!copy.error.empty()) {
        error = copy.error;
        return false;
    }
    if (!encoded) return false;
    // The encoder ended well; a failure of ours stands.
    if (!feed_error.empty()) {
        error = feed_error;
        return false;
    }
    if (!sound.done) {
        error = sound.error.empty() ? "the sound was not all handed to the encoder" : sound.error;
        return false;
    }
    if (!output.is_file) {
        if (copy.bytes > 0) return true;
        error = "the encoder 'ffmpeg' ended without writing anything";
        return false;
    }
    return check_file(request, settings.with_sound, tools, output, patience, error);
}

// The md5 of a picture whose rows are stored bottom row first, as it is
// shown: top row first.
std::string digest_bottom_up(const std::uint8_t* pixels, std::size_t row_bytes, int rows) {
    Md5 md5;
    for (int row = rows - 1; row >= 0; --row) md5.update(pixels + std::size_t(row) * row_bytes, row_bytes);
    return md5.hex_digest();
}

// The encoder's settings for the request's video into `output`.
EncoderSettings encoder_settings(const VideoRequest& request, const VideoOutput& output) {
    EncoderSettings settings;
    settings.container = request.container;
    settings.width = request.width;
    settings.height = request.height;
    settings.fps = request.fps;
    settings.coding = request.coding;
    settings.seekable_output = output.is_file;
    return settings;
}

}  // namespace

bool capture_video(const VideoRequest& request, render::HeadlessScene& scene, const VideoTools& tools,
                   const VideoOutput& output, Patience patience, VideoProgress progress,
                   std::vector<std::string>* frame_digests, std::string& error) {
    EncoderSettings settings = encoder_settings(request, output);
    settings.with_sound = !request.part;

    // A plain frame k is drawn while frame k - 1 goes to the encoder; only
    // then is frame k read back (bottom row first, as GL reads), into the
    // buffer the encoder has just taken. A supersampled or blurred frame is
    // many passes, each read back: it is drawn whole once the last one is
    // taken.
    const auto feed_pictures = [&](Encoder& encoder, ProcessWatch& watch, std::string& feed_error) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint32_t total = drawn_frame_count(request);
        const std::uint32_t first = request.part ? request.first_frame : 0;
        const bool plain = scene.supersample == 1 && request.motion_blur == 1;
        const render::SceneView view = render::scene_view(request.width, request.height);
        const std::size_t row_bytes = std::size_t(request.width) * 4;
        std::vector<std::uint8_t> pixels(row_bytes * std::size_t(request.height));
        for (std::uint32_t frame = 0; frame <= total && !watch.stopped(); ++frame) {
            if (frame < total && plain) {
                render::offscreen_bind(scene.target);
                render::sized_scene_draw(scene.scene, view, video_frame_milliseconds(request, first + frame));
                render::headless_start_drawing();
            }
            int error_number = 0;
            const bool fed = frame == 0 ||
                             (plain ? encoder_feed_flipped(encoder.video_fd, pixels.data(), row_bytes, request.height,
                                                           watch, error_number)
                                    : encoder_feed(encoder.video_fd, pixels.data(), pixels.size(), watch, true,
                                                   error_number));
            if (!fed) {
                if (error_number == EPIPE) {
                    feed_error = "the encoder 'ffmpeg' ended before it had taken every frame";
                } else if (error_number != 0) {
                    feed_error = std::string("cannot hand the picture to the encoder: ") + std::strerror(error_number);
                }
                return;
            }
            if (frame < total) {
                if (plain) {
                    render::offscreen_read_rgba_bottom_up(scene.target, pixels.data());
                    if (frame_digests) frame_digests->push_back(digest_bottom_up(pixels.data(), row_bytes, request.height));
                } else {
                    draw_video_frame(request, scene, first + frame, pixels.data());
                    if (frame_digests) {
                        Md5 md5;
                        md5.update(pixels.data(), pixels.size());
                        frame_digests->push_back(md5.hex_digest());
                    }
                }
                if (progress) {
                    progress(frame + 1, total,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                }
            }
        }
    };
    return encode(request, settings, tools, output, patience, nullptr, feed_pictures, error);
}

bool join_video(const VideoRequest& request, const JoinedParts& parts, bool copy_pictures, const VideoTools& tools,
                const VideoOutput& output, Patience patience, std::string& error) {
    EncoderSettings settings = encoder_settings(request, output);
    settings.from_parts = true;
    settings.copy_pictures = copy_pictures;
    return encode(request, settings, tools, output, patience, &parts, nullptr, error);
}

}  // namespace capture
