// The options that say how a video's pictures are drawn and kept, read the
// same way by video, by frame (motion blur) and by join (from the records
// of the parts, which keep them). Each reader returns "" or what is wrong,
// for a usage error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "capture/commands/command.h"
#include "capture/video/video_capture.h"

namespace capture {

// --fps, --size, --supersample, --motion-blur, --shutter, --codec, --crf,
// --chroma, --depth, --from and --to.
std::string read_video_options(const Arguments& arguments, VideoRequest& request);

// --fps N.
std::string read_frame_rate(const Arguments& arguments, VideoRequest& request);

// --motion-blur N and --shutter DEGREES, at the request's frame rate.
std::string read_motion_blur(const Arguments& arguments, VideoRequest& request);

// The options read_video_options reads, as a part's record keeps them
// (names without dashes, in a fixed order), so that every part of a video
// can be held to the same.
std::vector<std::pair<std::string, std::string>> video_settings(const VideoRequest& request);

// The same settings as options, to be read by read_video_options.
Arguments settings_as_options(const std::vector<std::pair<std::string, std::string>>& settings);

// The extension of the name's last part, in lower case ("" when it has
// none).
std::string output_extension(const std::string& name);

// The container of a whole video: from the name's extension (.mp4, .mkv, in
// any case), or from --format mp4|mkv where the name has none (standard
// output, a FIFO, a device).
std::string read_output_container(const std::string& target, const Arguments& arguments, VideoContainer& container);

// How long the encoder may make no progress: a minute, or what the
// environment variable INTRO_CAPTURE_ENCODER_TIMEOUT says. Returns "" or
// what is wrong with it.
std::string read_patience(Patience& patience);

// What the report of a video says of its pictures and sound: "H.264 and
// AAC, crf 20", "FFV1 (lossless) and FLAC", "H.264 4:4:4 10-bit, crf 18".
std::string coding_note(const PictureCoding& coding);
std::string coding_and_sound_note(const VideoRequest& request);
// ", motion-blurred (8 sub-frames over a 180 degree shutter at 60 fps)",
// or "".
std::string motion_blur_note(const VideoRequest& request);

// Whole microseconds as seconds, without trailing zeros: "12.5".
std::string seconds_text(long long microseconds);

}  // namespace capture
