// The video encoder: the ffmpeg program in a process of its own, fed raw
// frames and raw sound through two pipes and writing the container either
// into the output file itself (which it may seek in) or into a pipe that
// intro-capture copies to a stream. Being a separate process, it encodes on
// its own threads while the scene is drawn, it can be missing without
// keeping intro-capture from starting, and it can be stopped at any moment
// without leaving anything of itself in this process. Its prober, ffprobe,
// reads a finished file back. Both are started and watched through
// child_process.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/video/child_process.h"

namespace capture {

// mp4: H.264 with AAC. mkv: H.264 or FFV1, with FLAC. nut: a part of a
// video, pictures only, whose container keeps each frame's exact time (a
// Matroska file rounds them to the millisecond, which a join would add up).
enum class VideoContainer { mp4, mkv, nut };

// H.264 at a constant quality for watching and uploading; FFV1, lossless
// (every frame a key frame, every slice with a checksum), for keeping and
// for parts that are encoded once joined.
enum class VideoCodec { h264, ffv1 };

// The picture's constant rate factor: the quality H.264 holds every frame
// to, 0 (lossless) to 51 (the coarsest), lower costing more bits. 20 keeps
// the scene's fine, sharp-edged structure clean with the quickest preset
// (see encoder_arguments), whose stream every player decodes; 0 makes a
// file that many players cannot decode.
inline constexpr int DEFAULT_CRF = 20;
inline constexpr int MAX_CRF = 51;

// How the pictures are stored. H.264 keeps the colour at half the
// resolution each way (4:2:0) and 8 bits a sample unless asked: 4:4:4 keeps
// the scene's fine coloured speckle, 10 bits the dark gradients without
// bands; fewer players decode either. FFV1 keeps the drawn RGBA exactly.
struct PictureCoding {
    VideoCodec codec = VideoCodec::h264;
    int crf = DEFAULT_CRF;
    int chroma = 420;  // 420 or 444
    int depth = 8;     // 8 or 10
};

// Set from the video's request (video_capture.h).
struct EncoderSettings {
    VideoContainer container = VideoContainer::mp4;
    int width = 0;
    int height = 0;
    int fps = 0;
    PictureCoding coding;
    // The pictures come as encoded parts to be joined (JoinedParts), rather
    // than drawn; they are then copied as they are, or encoded once more as
    // `coding` says.
    bool from_parts = false;
    bool copy_pictures = false;
    // A part of a video has no sound: the whole video's is added once,
    // when the parts are joined.
    bool with_sound = true;
    // A regular file can be sought in: an MP4 then gets its index at the
    // front, a Matroska file its cues. A stream (a pipe, a device) gets a
    // fragmented MP4 instead, which needs no seeking; Matroska then has no
    // cues.
    bool seekable_output = true;
};

// Parts of a video handed to the encoder as its pictures, in order: each
// an open file and the time its frames last, in microseconds from the
// video's start to the part's end minus the same for its start (so that
// each part starts exactly where its first frame is due).
struct JoinedParts {
    std::vector<int> fds;
    std::vector<long long> microseconds;
};

// The programs a video needs, found on PATH: the encoder, and the prober
// that reads a finished file back (ffmpeg and ffprobe, one package).
struct VideoTools {
    std::string encoder;
    std::string prober;
};

// Finds both; when one is missing returns false with a message that says
// how to install it.
bool find_video_tools(VideoTools& tools, std::string& error);

// The encoder's command line, without the program's name: raw frames on
// descriptor 3 (or the list of the parts there, the parts themselves from
// 6 on), raw sound on 4, the container written to 5.
std::vector<std::string> encoder_arguments(const EncoderSettings& settings);

// "ffmpeg version 5.1.9-0+deb12u1": the first line the encoder says of
// itself, which a part's record keeps. On failure returns false with the
// reason in `error`.
bool encoder_version(const std::string& program, Patience patience, std::string& version, std::string& error);

struct Encoder {
    int pid = -1;
    int video_fd = -1;   // raw 8-bit RGBA frames, top row first (non-blocking); -1 for joined parts
    int audio_fd = -1;   // interleaved 32-bit float stereo frames at 44100 Hz (non-blocking); -1 without sound
    int output_fd = -1;  // the container, to be copied to a stream; -1 when the encoder writes a file
    int log_fd = -1;     // the encoder's standard error, kept in memory for the message on failure
    std::string program;
};

// Starts `program` writing the container into `file_fd`, or into a pipe
// (Encoder::output_fd) when `file_fd` is -1; its pictures are drawn frames
// fed through Encoder::video_fd, or `parts` when given. The encoder gets no terminal
// signals of its own (Ctrl-C reaches intro-capture, which decides), has a
// process group of its own, and is killed by the kernel if intro-capture
// ends in any way before it, so that an interrupted capture never leaves it
// running. On failure (including a program that cannot be executed) returns
// false with a message naming the program and the reason.
bool encoder_start(Encoder& encoder, const std::string& program, const EncoderSettings& settings, int file_fd,
                   const JoinedParts* parts, std::string& error);

// Writes all of `bytes` to one of the encoder's inputs. Returns false with
// the system's error number when the encoder no longer reads (it has ended:
// encoder_finish tells why), or with 0 once `watch` stops. A thread that
// `judges` is one whose waiting is the encoder's doing (the picture's);
// another (the sound's, which runs ahead) only waits. Call with SIGPIPE
// blocked in the calling thread, so that a vanished reader is an error here
// rather than the end of the process.
bool encoder_feed(int fd, const void* bytes, std::size_t size, ProcessWatch& watch, bool judges, int& error_number);

// Writes a picture whose rows are stored bottom row first (as GL reads
// them) to the encoder's picture input, top row first: the rows are handed
// over in reverse order, which costs nothing, where flipping inside the
// encoder costs it a good part of a frame's encoding time. Errors as for
// encoder_feed; the caller judges.
bool encoder_feed_flipped(int fd, const std::uint8_t* bottom_up, std::size_t row_bytes, int rows,
                          ProcessWatch& watch, int& error_number);

// Closes the encoder's inputs, so that it writes the rest of the container,
// and waits for it, watched; once `watch` is stopped it is killed instead.
// Returns false with the encoder's own words in `error` when it failed.
bool encoder_finish(Encoder& encoder, ProcessWatch& watch, std::string& error);

// Reads the container in `file_fd` back with `prober` and counts its
// packets: the video stream must hold `frames` of them and the audio stream
// at least `min_sound_packets`. On failure returns false with what was
// found, or the prober's words, in `error`.
bool probe_video_file(const std::string& prober, int file_fd, std::uint32_t frames, std::uint64_t min_sound_packets,
                      Patience patience, std::string& error);

}  // namespace capture
