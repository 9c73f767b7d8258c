// The video encoder: the ffmpeg program in a process of its own, fed raw
// frames and raw sound through two pipes and writing the container to a
// descriptor it inherits. Being a separate process, it encodes on its own
// threads while the scene is drawn, it can be missing without keeping
// intro-capture from starting, and it can be stopped at any moment without
// leaving anything of itself in this process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

enum class VideoContainer { mp4, mkv };

struct EncoderSettings {
    VideoContainer container = VideoContainer::mp4;
    int width = 1920;
    int height = 1080;
    int fps = 60;
    // A regular file can be sought in: an MP4 then gets its index at the
    // front. A stream (a pipe, a device) gets a fragmented MP4 instead, which
    // needs no seeking; Matroska needs none either way.
    bool seekable_output = true;
};

struct Encoder {
    int pid = -1;
    int video_fd = -1;  // raw 8-bit RGBA frames, top row first
    int audio_fd = -1;  // interleaved 32-bit float stereo frames at 44100 Hz
    int log_fd = -1;    // the encoder's standard error, kept in memory for the message on failure
};

// What the user is told when the encoder program is not installed.
extern const char* const ENCODER_MISSING;

// The encoder program found on PATH, or "" when there is none.
std::string find_encoder();

// The encoder's command line, without the program's name: raw frames on
// descriptor 3, raw sound on 4, the container written to 5.
std::vector<std::string> encoder_arguments(const EncoderSettings& settings);

// Starts `program` writing the container to `output_fd`. The encoder gets no
// terminal signals of its own (Ctrl-C reaches intro-capture, which decides)
// and is killed by the kernel if intro-capture ends in any way before it, so
// that an interrupted capture never leaves it running. On failure returns
// false with a message in `error`.
bool encoder_start(Encoder& encoder, const std::string& program, const EncoderSettings& settings, int output_fd,
                   std::string& error);

// Writes all of `bytes` to one of the encoder's inputs. Returns false with
// the system's error number when the encoder no longer reads (it has ended:
// encoder_finish tells why). Call with SIGPIPE blocked in the calling thread,
// so that a vanished reader is an error here rather than the end of the
// process.
bool encoder_feed(int fd, const void* bytes, std::size_t size, int& error_number);

// Writes a picture whose rows are stored bottom row first (as GL reads
// them) to the encoder's picture input, top row first: the rows are handed
// over in reverse order, which costs nothing, where flipping inside the
// encoder costs it a good part of a frame's encoding time. Errors as for
// encoder_feed.
bool encoder_feed_flipped(int fd, const std::uint8_t* bottom_up, std::size_t row_bytes, int rows,
                          int& error_number);

// Closes the encoder's inputs, so that it writes the rest of the container,
// and waits for it. Returns false with the encoder's own words in `error`
// when it failed.
bool encoder_finish(Encoder& encoder, std::string& error);

// Stops the encoder at once and waits for it: after a failure elsewhere.
void encoder_stop(Encoder& encoder);

}  // namespace capture
