#include "capture/video/video_encoder.h"

#include <algorithm>
#include <cerrno>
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

std::vector<std::string> encoder_arguments(const EncoderSettings& settings) {
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    std::vector<std::string> args = {
        // -xerror: a failure to write the container's end (a full disk) is
        // an error that ends the encoder with status 1, not a warning.
        "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-xerror",
        // The picture: frames exactly as read back, one per 1/fps second.
        "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", size, "-framerate", std::to_string(settings.fps),
        "-thread_queue_size", "64", "-i", "pipe:" + std::to_string(VIDEO_INPUT),
        // The sound: the song's own samples from the first frame's moment.
        "-f", "f32le", "-ar", "44100", "-ac", "2", "-thread_queue_size", "1024",
        "-i", "pipe:" + std::to_string(AUDIO_INPUT),
        "-map", "0:v", "-map", "1:a",
        // The colours are converted and tagged as HD video is, so that
        // players show what was drawn. The quickest preset: where the scene
        // is drawn in software, drawing keeps every core busy and whatever
        // the encoder takes is added to the capture's time; the price is a
        // larger file for the same quality.
        "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-c:v", "libx264", "-preset", "ultrafast", "-crf", std::to_string(settings.crf),
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
    };
    const std::string output = settings.seekable_output ? "file:/dev/fd/" + std::to_string(CONTAINER_OUTPUT)
                                                        : "pipe:" + std::to_string(CONTAINER_OUTPUT);
    if (settings.container == VideoContainer::mp4) {
        // A fragmented MP4 writes its header (moov) once the first fragment
        // is cut (delay_moov), not before any frame (empty_moov): only then
        // does it know the AAC encoder's priming, which it records in an
        // edit list as the file does. Written before, it cannot, and the
        // muxer shifts every stream by the priming (1024 samples, 23 ms):
        // the first frame then lasts 0.040 s and one second of video 1.023 s.
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k", "-movflags",
                                 settings.seekable_output ? "+faststart" : "+frag_keyframe+delay_moov+default_base_moof",
                                 "-f", "mp4"});
    } else {
        args.insert(args.end(), {"-c:a", "flac", "-f", "matroska"});
    }
    args.insert(args.end(), {"-y", output});
    return args;
}

bool encoder_start(Encoder& encoder, const std::string& program, const EncoderSettings& settings, int file_fd,
                   std::string& error) {
    encoder = Encoder{};
    encoder.program = program;
    int video_pipe[2] = {-1, -1};
    int audio_pipe[2] = {-1, -1};
    int output_pipe[2] = {-1, -1};
    const auto close_pipes = [&] {
        for (int* end : {&video_pipe[0], &video_pipe[1], &audio_pipe[0], &audio_pipe[1], &output_pipe[0],
                         &output_pipe[1]})
            close_if_open(*end);
    };
    if (pipe2(video_pipe, O_CLOEXEC) != 0 || pipe2(audio_pipe, O_CLOEXEC) != 0 ||
        (file_fd < 0 && pipe2(output_pipe, O_CLOEXEC) != 0)) {
        error = std::string("cannot make pipes to the encoder: ") + std::strerror(errno);
        close_pipes();
        return false;
    }
    fcntl(video_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
    fcntl(audio_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
    if (file_fd < 0) fcntl(output_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
    // Our ends never block: a wait on the encoder is a watched one.
    fcntl(video_pipe[1], F_SETFL, O_NONBLOCK);
    fcntl(audio_pipe[1], F_SETFL, O_NONBLOCK);
    encoder.log_fd = memfd_create("encoder-log", MFD_CLOEXEC);

    ProcessPlan plan;
    plan.words = encoder_arguments(settings);
    plan.words.insert(plan.words.begin(), program);
    plan.inherited = {video_pipe[0], audio_pipe[0], file_fd >= 0 ? file_fd : output_pipe[1]};
    plan.standard_error = encoder.log_fd;
    const int pid = start_process(plan, std::string("the encoder '") + ENCODER_NAME + "'", error);
    close_if_open(video_pipe[0]);
    close_if_open(audio_pipe[0]);
    close_if_open(output_pipe[1]);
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
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot read the video back: ") + std::strerror(errno);
        return false;
    }
    int log_fd = memfd_create("prober-log", MFD_CLOEXEC);
    ProcessPlan plan;
    plan.words = {prober,          "-v",   "error", "-count_packets", "-show_entries", "stream=codec_type,nb_read_packets",
                  "-of", "csv=p=0", "file:/dev/fd/3"};
    plan.inherited = {file_fd};
    plan.standard_output = report[1];
    plan.standard_error = log_fd;
    const std::string what = std::string("the prober '") + PROBER_NAME + "'";
    const int pid = start_process(plan, what, error);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        close_if_open(log_fd);
        return false;
    }
    ProcessWatch watch(pid, -1, what, patience);
    std::string found;
    for (;;) {
        pollfd readable{report[0], POLLIN, 0};
        const int ready = poll(&readable, 1, LOOK_MILLISECONDS);
        if (ready == 0) {
            if (!watch.waiting()) break;
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        found.append(buffer, static_cast<std::size_t>(got));
        watch.moved(static_cast<std::size_t>(got));
    }
    close(report[0]);
    const int status = wait_watched(pid, watch);
    const std::string words = process_words(log_fd);
    close_if_open(log_fd);
    if (watch.gave_up()) {
        error = watch.gave_up_message();
        return false;
    }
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
    if (video_packets == static_cast<long long>(frames) && sound_packets >= static_cast<long long>(min_sound_packets))
        return true;
    error = "what the encoder wrote reads back with " +
            (video_packets < 0 ? std::string("no picture") : std::to_string(video_packets) + " of the " +
                                                                  std::to_string(frames) + " frames") +
            " and " +
            (sound_packets < 0 ? std::string("no sound")
                               : std::to_string(sound_packets) + " pieces of sound (at least " +
                                     std::to_string(min_sound_packets) + " expected)") +
            (words.empty() ? "" : ": " + words);
    return false;
}

}  // namespace capture
