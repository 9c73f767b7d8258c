// The intro as a video with its sound, drawn and rendered deterministically
// rather than in real time: frame k shows the scene at the millisecond
// round(from + k / fps), and the sound is the intro's own samples from
// sample round(from x 44100) on, so that picture and sound keep in step over
// any length.
#pragma once

#include <cstdint>
#include <string>

#include "render/headless_context.h"
#include "capture/video/video_encoder.h"

namespace capture {

// The song's length, 7,307,936 frames at 44100 Hz, in whole microseconds.
inline constexpr long long SONG_MICROSECONDS = 165712834;
// The latest moment a frame may show: the intro's clock is a signed 32-bit
// count of milliseconds.
inline constexpr long long MAX_VIDEO_MICROSECONDS = 2147483000000LL;

struct VideoRequest {
    VideoContainer container = VideoContainer::mp4;
    int fps = 60;
    int width = 1920;
    int height = 1080;
    long long from_microseconds = 0;
    long long to_microseconds = SONG_MICROSECONDS;  // may go past the song: the sound is then silence
};

// Frames from `from` up to, not including, `to`: ceil((to - from) x fps).
std::uint32_t video_frame_count(const VideoRequest& request);

// The time frame k shows, in the intro's milliseconds.
std::int32_t video_frame_milliseconds(const VideoRequest& request, std::uint32_t frame);

// The sound frame (44100 per second) that plays at `microseconds`.
std::uint64_t sound_frame_at(long long microseconds);

// Called after each frame is read back, from the drawing thread.
using VideoProgress = void (*)(std::uint32_t done, std::uint32_t total, double seconds_so_far);

// Draws every frame of `request` in `context` (open, current, of the
// request's size, with the intro's program built), renders the sound, and
// has `encoder_program` encode both into `output_fd`. Drawing, reading back,
// rendering the sound and encoding overlap: the next frame is drawn while
// the last one is handed to the encoder, which encodes in its own process,
// and the sound is rendered on a thread of its own. Returns false with a
// message in `error` after stopping the encoder; what it wrote to
// `output_fd` is then to be thrown away.
bool capture_video(const VideoRequest& request, const render::HeadlessContext& context,
                   const std::string& encoder_program, int output_fd, bool seekable_output, VideoProgress progress,
                   std::string& error);

}  // namespace capture
