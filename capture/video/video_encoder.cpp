#include "capture/video/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capture {
namespace {

constexpr char ENCODER_NAME[] = "ffmpeg";
constexpr char PROBER_NAME[] = "ffprobe";

// The descriptors the encoder finds its inputs and output on.
constexpr int VIDEO_INPUT = 3;
constexpr int AUDIO_INPUT = 4;
constexpr int CONTAINER_OUTPUT = 5;
constexpr int PARTS_FROM = 6;

// A pipe holds 64 KiB by default; a deeper one lets the sound run further
// ahead of the picture without either side waiting. Where the system allows
// less, the default serves.
constexpr int PIPE_BYTES = 1 << 20;

}  // namespace

bool find_video_tools(VideoTools& tools, std::string& error) {
    tools.encoder = find_program(ENCODER_NAME);
    tools.prober = find_program(PROBER_NAME);
    if (!tools.encoder.empty() && !tools.prober.empty()) return true;
    error = tools.encoder.empty() ? "the video encoder 'ffmpeg' is not installed (not found on PATH)"
                                  : "the video prober 'ffprobe', which reads a finished video back, is not installed "
                                    "(not found on PATH)";
    error +=
        "; on Debian or Ubuntu install both with\n"
        "  sudo apt-get install ffmpeg\n"
        "(or run scripts/setup, which installs everything the project uses)";
    return false;
}

namespace {

// The pictures' encoding: H.264 converted and tagged as HD video is, so
// that players show what was drawn, with the quickest preset (where the
// scene is drawn in software, drawing keeps every core busy and whatever
// the encoder takes is added to the capture's time; the price is a larger
// file for the same quality), which also makes no B-frames, so that every
// frame's time is its decoding order; or FFV1 keeping RGBA as it is.
std::vector<std::string> picture_arguments(const PictureCoding& coding) {
    if (coding.codec == VideoCodec::ffv1) {
        // Every frame a key frame and every slice checked: a damaged frame
        // is found and lost alone, and any frame starts a part.
        return {"-pix_fmt", "bgra", "-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1",
                "-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-colorspace", "rgb"};
    }
    std::string format = coding.chroma == 444 ? "yuv444p" : "yuv420p";
    if (coding.depth == 10) format += "10le";
    return {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=" + format,
            "-c:v", "libx264", "-preset", "ultrafast", "-crf", std::to_string(coding.crf),
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
}

// The list of joined parts the concat reader takes, with each part's exact
// length: the parts' own lengths leave out the last frame's.
std::string parts_list(const JoinedParts& parts) {
    std::string list = "ffconcat version 1.0\n";
    for (std::size_t i = 0; i < parts.fds.size(); ++i) {
        char duration[48];
        std::snprintf(duration, sizeof duration, "%lld.%06lld", parts.microseconds[i] / 1000000,
                      parts.microseconds[i] % 1000000);
        list += "file 'file:/dev/fd/" + std::to_string(PARTS_FROM + static_cast<int>(i)) + "'\nduration " +
                duration + "\n";
    }
    return list;
}

}  // namespace

std::vector<std::string> encoder_arguments(const EncoderSettings& settings) {
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    std::vector<std::string> args = {
        // -xerror: a failure to write the container's end (a full disk) is
        // an error that ends the encoder with status 1, not a warning.
        "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-xerror",
    };
    if (settings.from_parts) {
        // The parts, one after the other, as one stream.
        args.insert(args.end(), {"-f", "concat", "-safe", "0", "-i", "file:/dev/fd/" + std::to_string(VIDEO_INPUT)});
    } else {
        // The picture: frames exactly as read back, one per 1/fps second.
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", size, "-framerate",
                                 std::to_string(settings.fps), "-thread_queue_size", "64", "-i",
                                 "pipe:" + std::to_string(VIDEO_INPUT)});
    }
    if (settings.with_sound) {
        // The sound: the song's own samples from the first frame's moment.
        args.insert(args.end(), {"-f", "f32le", "-ar", "44100", "-ac", "2", "-thread_queue_size", "1024", "-i",
                                 "pipe:" + std::to_string(AUDIO_INPUT), "-map", "0:v", "-map", "1:a"});
    } else {
        args.insert(args.end(), {"-map", "0:v"});
    }
    if (settings.copy_pictures) {
        args.insert(args.end(), {"-c:v", "copy"});
    } else {
        const std::vector<std::string> picture = picture_arguments(settings.coding);
        args.insert(args.end(), picture.begin(), picture.end());
    }
    const std::string output = settings.seekable_output ? "file:/dev/fd/" + std::to_string(CONTAINER_OUTPUT)
                                                        : "pipe:" + std::to_string(CONTAINER_OUTPUT);
    if (settings.container == VideoContainer::mp4) {
        // A fragmented MP4 writes its header (moov) once the first fragment
        // is cut (delay_moov), not before any frame (empty_moov): only then
        // does it know the AAC encoder's priming, which it records in an
        // edit list as the file does. Written before, it cannot, and the
        // muxer shifts every stream by the priming (1024 samples, 23 ms):
        // the first frame then lasts 0.040 s and one second of video 1.023 s.
        if (settings.with_sound) args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k"});
        args.insert(args.end(), {"-movflags",
                                 settings.seekable_output ? "+faststart" : "+frag_keyframe+delay_moov+default_base_moof",
                                 "-f", "mp4"});
    } else if (settings.container == VideoContainer::mkv) {
        if (settings.with_sound) args.insert(args.end(), {"-c:a", "flac"});
        args.insert(args.end(), {"-f", "matroska"});
    } else {
        args.insert(args.end(), {"-f", "nut"});
    }
    args.insert(args.end(), {"-y", output});
    return args;
}

bool encoder_version(const std::string& program, Patience patience, std::string& version, std::string& error) {
    ProcessPlan plan;
    plan.words = {program, "-version"};
    std::string output;
    std::string words;
    const std::string what = std::string("the encoder '") + ENCODER_NAME + "'";
    const int status = run_to_end(plan, what, patience, output, words, error);
    if (status < 0) return false;
    // "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) ...": the copyright is
    // not the version.
    version = output.substr(0, output.find('\n'));
    version = version.substr(0, version.find(" Copyright"));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !version.empty()) return true;
    error = what + " does not say its version" + (words.empty() ? "" : ": " + words);
    return false;
}

bool encoder_start(Encoder& encoder, const std::string& program, const EncoderSettings& settings, int file_fd,
                   const JoinedParts* parts, std::string& error) {
    encoder = Encoder{};
    encoder.program = program;
    int video_pipe[2] = {-1, -1};
    int audio_pipe[2] = {-1, -1};
    int output_pipe[2] = {-1, -1};
    int list_fd = -1;
    const auto close_pipes = [&] {
        for (int* end : {&video_pipe[0], &video_pipe[1], &audio_pipe[0], &audio_pipe[1], &output_pipe[0],
                         &output_pipe[1], &list_fd})
            close_if_open(*end);
    };
    if ((!parts && pipe2(video_pipe, O_CLOEXEC) != 0) || (settings.with_sound && pipe2(audio_pipe, O_CLOEXEC) != 0) ||
        (file_fd < 0 && pipe2(output_pipe, O_CLOEXEC) != 0)) {
        error = std::string("cannot make pipes to the encoder: ") + std::strerror(errno);
        close_pipes();
        return false;
    }
    if (parts) {
        // The list is a file of its own, which the encoder reads from its
        // start: it names the parts by the descriptors handed over, so that
        // the encoder reads the very files that were checked.
        const std::string list = parts_list(*parts);
        list_fd = memfd_create("joined-parts", MFD_CLOEXEC);
        if (list_fd < 0 || write(list_fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) {
            error = std::string("cannot list the parts for the encoder: ") + std::strerror(errno);
            close_pipes();
            return false;
        }
    }
    for (int end : {video_pipe[1], audio_pipe[1]}) {
        if (end < 0) continue;
        fcntl(end, F_SETPIPE_SZ, PIPE_BYTES);
        // Our ends never block: a wait on the encoder is a watched one.
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    if (file_fd < 0) fcntl(output_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
    encoder.log_fd = memfd_create("encoder-log", MFD_CLOEXEC);

    ProcessPlan plan;
    plan.words = encoder_arguments(settings);
    plan.words.insert(plan.words.begin(), program);
    plan.inherited = {parts ? list_fd : video_pipe[0], audio_pipe[0], file_fd >= 0 ? file_fd : output_pipe[1]};
    if (parts) plan.inherited.insert(plan.inherited.end(), parts->fds.begin(), parts->fds.end());
    plan.standard_error = encoder.log_fd;
    const int pid = start_process(plan, std::string("the encoder '") + ENCODER_NAME + "'", error);
    close_if_open(video_pipe[0]);
    close_if_open(audio_pipe[0]);
    close_if_open(output_pipe[1]);
    close_if_open(list_fd);
    if (pid < 0) {
        close_pipes();
        close_if_open(encoder.log_fd);
        return false;
    }
    encoder.pid = pid;
    encoder.video_fd = video_pipe[1];
    encoder.audio_fd = audio_pipe[1];
    encoder.output_fd = output_pipe[0];
    return true;
}

bool encoder_feed(int fd, const void* bytes, std::size_t size, ProcessWatch& watch, bool judges, int& error_number) {
    iovec whole{const_cast<void*>(bytes), size};
    return write_pieces(fd, &whole, size > 0 ? 1 : 0, watch, judges, error_number);
}

bool encoder_feed_flipped(int fd, const std::uint8_t* bottom_up, std::size_t row_bytes, int rows,
                          ProcessWatch& watch, int& error_number) {
    constexpr int ROWS_PER_CALL = 256;  // well within the system's limit on pieces per call
    iovec pieces[ROWS_PER_CALL];
    for (int top = 0; top < rows; top += ROWS_PER_CALL) {
        const int count = std::min(ROWS_PER_CALL, rows - top);
        for (int i = 0; i < count; ++i) {
            pieces[i].iov_base = const_cast<std::uint8_t*>(bottom_up + std::size_t(rows - 1 - (top + i)) * row_bytes);
            pieces[i].iov_len = row_bytes;
        }
        if (!write_pieces(fd, pieces, count, watch, true, error_number)) return false;
    }
    return true;
}

bool encoder_finish(Encoder& encoder, ProcessWatch& watch, std::string& error) {
    close_if_open(encoder.video_fd);
    close_if_open(encoder.audio_fd);
    const int status = wait_watched(encoder.pid, watch);
    encoder.pid = -1;
    const bool done = !watch.stopped() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!done) {
        const std::string name = std::string("the encoder '") + ENCODER_NAME + "'";
        const std::string words = process_words(encoder.log_fd);
        if (watch.gave_up()) {
            error = watch.gave_up_message();
        } else if (watch.stopped()) {
            error = name + " was stopped";
        } else if (WIFSIGNALED(status)) {
            error = name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                    strsignal(WTERMSIG(status)) + ")";
        } else {
            error = name + " failed";
        }
        if (!words.empty()) error += ": " + words;
    }
    close_if_open(encoder.log_fd);
    return done;
}

bool probe_video_file(const std::string& prober, int file_fd, std::uint32_t frames, std::uint64_t min_sound_packets,
                      Patience patience, std::string& error) {
    ProcessPlan plan;
    plan.words = {prober,          "-v",   "error", "-count_packets", "-show_entries", "stream=codec_type,nb_read_packets",
                  "-of", "csv=p=0", "file:/dev/fd/3"};
    plan.inherited = {file_fd};
    std::string found;
    std::string words;
    const int status = run_to_end(plan, std::string("the prober '") + PROBER_NAME + "'", patience, found, words, error);
    if (status < 0) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "what the encoder wrote does not read back as a video" + (words.empty() ? "" : ": " + words);
        return false;
    }
    // One line per stream: "video,240", "audio,190".
    long long video_packets = -1;
    long long sound_packets = -1;
    std::size_t start = 0;
    while (start < found.size()) {
        std::size_t end = found.find('\n', start);
        if (end == std::string::npos) end = found.size();
        const std::string line = found.substr(start, end - start);
        const auto comma = line.find(',');
        if (comma != std::string::npos) {
            const long long count = std::atoll(line.c_str() + comma + 1);
            if (line.compare(0, comma, "video") == 0) video_packets = count;
            if (line.compare(0, comma, "audio") == 0) sound_packets = count;
        }
        start = end + 1;
    }
    // Without sound expected (a part), there must be none.
    const bool sound_right = min_sound_packets == 0 ? sound_packets < 0
                                                    : sound_packets >= static_cast<long long>(min_sound_packets);
    if (video_packets == static_cast<long long>(frames) && sound_right) return true;
    std::string sound_found;
    if (sound_packets < 0) {
        sound_found = "no sound";
    } else if (min_sound_packets == 0) {
        sound_found = "sound where none was expected";
    } else {
        sound_found = std::to_string(sound_packets) + " pieces of sound (at least " +
                      std::to_string(min_sound_packets) + " expected)";
    }
    error = "what the encoder wrote reads back with " +
            (video_packets < 0 ? std::string("no picture") : std::to_string(video_packets) + " of the " +
                                                                  std::to_string(frames) + (frames == 1 ? " frame" : " frames")) +
            " and " + sound_found + (words.empty() ? "" : ": " + words);
    return false;
}

}  // namespace capture
