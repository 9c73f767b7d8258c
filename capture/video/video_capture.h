// The intro as a video with its sound, drawn and rendered deterministically
// rather than in real time: frame k shows the scene at the millisecond
// round(from + k / fps), and the sound is the intro's own samples from
// sample round(from x 44100) on, as long as the picture lasts, so that
// picture and sound keep in step over any length.
#pragma once

#include <cstdint>
#include <string>

#include "render/render.h"
#include "synth/synth.h"
#include "render/headless_scene.h"
#include "capture/video/video_encoder.h"

namespace capture {

// The song's length in whole microseconds (165,712,834).
inline constexpr long long SONG_MICROSECONDS =
    static_cast<long long>(synth::SONG_FRAMES) * 1000000 / synth::SAMPLE_RATE;
// The latest moment a frame may show: the intro's clock is a signed 32-bit
// count of milliseconds.
inline constexpr long long MAX_VIDEO_MICROSECONDS = 2147483000000LL;

struct VideoRequest {
    VideoContainer container = VideoContainer::mp4;
    int fps = 60;
    int width = render::SCENE_WIDTH;
    int height = render::SCENE_HEIGHT;
    int supersample = 1;  // samples along each side of a pixel
    int crf = DEFAULT_CRF;
    long long from_microseconds = 0;
    long long to_microseconds = SONG_MICROSECONDS;  // may go past the song: the sound is then silence
};

// Frames from `from` up to, not including, `to`: ceil((to - from) x fps).
std::uint32_t video_frame_count(const VideoRequest& request);

// The time frame k shows, in the intro's milliseconds.
std::int32_t video_frame_milliseconds(const VideoRequest& request, std::uint32_t frame);

// The sound frame (44100 per second) that plays at `microseconds`.
std::uint64_t sound_frame_at(long long microseconds);

// The sound frames the video holds: from sound_frame_at(from) for as long as
// its frames last (frame count / fps), so that there is sound under every
// frame, however short the video.
std::uint64_t video_sound_frames(const VideoRequest& request);

// Called after each frame is read back, from the drawing thread.
using VideoProgress = void (*)(std::uint32_t done, std::uint32_t total, double seconds_so_far);

// Where the video goes.
struct VideoOutput {
    int fd = -1;
    // A file: the encoder writes into it, seeking as it needs, and it is
    // read back once the encoder has ended. Otherwise a stream: the
    // encoder's output is copied into it here, every write checked.
    bool is_file = false;
    std::string label;  // what messages call it: "'intro.mp4'", "standard output"
};

// Draws every frame of `request` in `scene` (open, of the request's size and
// supersampling), renders the sound, and
// has the encoder of `tools` encode both into `output`. Drawing, reading
// back, rendering the sound and encoding overlap: the next frame is drawn
// while the last one is handed to the encoder, which encodes in its own
// process, and the sound is rendered on a thread of its own. Every wait on
// the encoder is watched with `patience`.
//
// Success means every byte reached the output: the encoder ended well, and
// a file is on its disk and reads back (with the prober of `tools`) with
// every frame and the sound; a stream took every byte the encoder wrote.
// Otherwise returns false with a message in `error` after stopping the
// encoder; what it wrote is then to be thrown away. A reader of a stream
// that goes away ends the process by SIGPIPE, as for any other output.
bool capture_video(const VideoRequest& request, render::HeadlessScene& scene, const VideoTools& tools,
                   const VideoOutput& output, Patience patience, VideoProgress progress, std::string& error);

}  // namespace capture
