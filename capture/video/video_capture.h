// The intro as a video with its sound, drawn and rendered deterministically
// rather than in real time: frame k shows the scene at the millisecond
// round(from + k / fps), and the sound is the intro's own samples from
// sample round(from x 44100) on, as long as the picture lasts, so that
// picture and sound keep in step over any length.
//
// A video can also be made in parts, each drawing its share of the frames
// (on any machine: the frames are a function of their time alone) with no
// sound; the parts are then joined by copying their pictures, and the
// sound of the whole is rendered and encoded once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/headless_scene.h"
#include "render/render.h"
#include "synth/synth.h"
#include "capture/video/video_encoder.h"

namespace capture {

// The song's length in whole microseconds (165,712,834).
inline constexpr long long SONG_MICROSECONDS =
    static_cast<long long>(synth::SONG_FRAMES) * 1000000 / synth::SAMPLE_RATE;
// The latest moment a frame may show: the intro's clock is a signed 32-bit
// count of milliseconds.
inline constexpr long long MAX_VIDEO_MICROSECONDS = 2147483000000LL;

// The most sub-frames a motion-blurred frame averages.
inline constexpr int MAX_MOTION_BLUR = 64;
// A film camera's usual shutter: open half of each frame's time.
inline constexpr int DEFAULT_SHUTTER_DEGREES = 180;

// The moment a part's canary frame shows: where the scene is finest.
inline constexpr std::int32_t CANARY_MILLISECONDS = 60000;

struct VideoRequest {
    VideoContainer container = VideoContainer::mp4;
    int fps = 60;
    int width = render::SCENE_WIDTH;
    int height = render::SCENE_HEIGHT;
    int supersample = 1;  // samples along each side of a pixel
    PictureCoding coding;
    // Each frame the average, as light, of `motion_blur` sub-frames spread
    // over the time the shutter is open: shutter_degrees / 360 of a frame.
    int motion_blur = 1;
    int shutter_degrees = DEFAULT_SHUTTER_DEGREES;
    long long from_microseconds = 0;
    long long to_microseconds = SONG_MICROSECONDS;  // may go past the song: the sound is then silence
    // A part draws frames first_frame to first_frame + part_frames - 1 of
    // the whole range, with no sound.
    bool part = false;
    std::uint32_t first_frame = 0;
    std::uint32_t part_frames = 0;
};

// Frames from `from` up to, not including, `to`: ceil((to - from) x fps).
// The whole range's, for a part too.
std::uint32_t video_frame_count(const VideoRequest& request);

// The frames this request draws: the whole range, or a part's share.
std::uint32_t drawn_frame_count(const VideoRequest& request);

// The time frame k of the whole range shows, in the intro's milliseconds.
std::int32_t video_frame_milliseconds(const VideoRequest& request, std::uint32_t frame);

// The times of the sub-frames of frame k: round(from x 1000 + k x 1000 /
// fps + i x shutter / motion_blur) for i = 0 to motion_blur - 1, the
// shutter opening at the frame's own time and staying open
// shutter_degrees / 360 x 1000 / fps ms. Writes motion_blur times.
void exposure_milliseconds(const VideoRequest& request, std::uint32_t frame, std::int32_t* times);

// The most sub-frames at `fps` with a shutter of `shutter_degrees` that
// show different moments: the scene's clock counts whole milliseconds, so
// sub-frames must be at least one apart (180 degrees at 60 fps: 8).
int max_motion_blur(int fps, int shutter_degrees);

// The sound frame (44100 per second) that plays at `microseconds`.
std::uint64_t sound_frame_at(long long microseconds);

// The sound frames the video holds: from sound_frame_at(from) for as long as
// its frames last (frame count / fps), so that there is sound under every
// frame, however short the video.
std::uint64_t video_sound_frames(const VideoRequest& request);

// Draws the frame (its every sub-frame and sample) into `rgba`, top row
// first; `scene` is open at the request's size and supersampling.
void draw_video_frame(const VideoRequest& request, render::HeadlessScene& scene, std::uint32_t frame, std::uint8_t* rgba);

// The md5 of the canary: the frame at CANARY_MILLISECONDS drawn as the
// request draws its frames (size, samples, motion blur, scene). Two hosts
// whose GL draws differently give different canaries.
std::string canary_digest(const VideoRequest& request, render::HeadlessScene& scene);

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
// supersampling), renders the sound (not for a part), and
// has the encoder of `tools` encode both into `output`. Drawing, reading
// back, rendering the sound and encoding overlap: the next frame is drawn
// while the last one is handed to the encoder, which encodes in its own
// process, and the sound is rendered on a thread of its own. Every wait on
// the encoder is watched with `patience`. With `frame_digests`, the md5 of
// each frame as drawn (RGBA, top row first) is added to it in order.
//
// Success means every byte reached the output: the encoder ended well, and
// a file is on its disk and reads back (with the prober of `tools`) with
// every frame and the sound; a stream took every byte the encoder wrote.
// Otherwise returns false with a message in `error` after stopping the
// encoder; what it wrote is then to be thrown away. A reader of a stream
// that goes away ends the process by SIGPIPE, as for any other output.
bool capture_video(const VideoRequest& request, render::HeadlessScene& scene, const VideoTools& tools,
                   const VideoOutput& output, Patience patience, VideoProgress progress,
                   std::vector<std::string>* frame_digests, std::string& error);

// Joins `parts` (open files, in order, together holding every frame of
// `request`'s whole range) into `output`: their pictures copied as they are
// with `copy_pictures`, or encoded once as `request.coding` says, and the
// sound of the whole range rendered and encoded once. Success and failure
// as for capture_video.
bool join_video(const VideoRequest& request, const JoinedParts& parts, bool copy_pictures, const VideoTools& tools,
                const VideoOutput& output, Patience patience, std::string& error);

// The microseconds from the video's start to frame `frame`'s time, exactly
// (rounded to the microsecond): where a part starting there belongs.
long long frame_start_microseconds(const VideoRequest& request, std::uint32_t frame);

}  // namespace capture
