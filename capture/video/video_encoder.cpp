#include "capture/video/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capture {
namespace {

constexpr char PROGRAM_NAME[] = "ffmpeg";

// The descriptors the encoder finds its inputs and output on.
constexpr int VIDEO_INPUT = 3;
constexpr int AUDIO_INPUT = 4;
constexpr int CONTAINER_OUTPUT = 5;

// A pipe holds 64 KiB by default; a deeper one lets the sound run further
// ahead of the picture without either side waiting. Where the system allows
// less, the default serves.
constexpr int PIPE_BYTES = 1 << 20;

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

void close_if_open(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The last lines the encoder wrote on its standard error, joined by "; ".
std::string encoder_words(int log_fd) {
    if (log_fd < 0) return "";
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    lseek(log_fd, 0, SEEK_SET);
    while ((got = read(log_fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    std::string words;
    const std::size_t keep = 4;
    for (std::size_t i = lines.size() > keep ? lines.size() - keep : 0; i < lines.size(); ++i) {
        if (!words.empty()) words += "; ";
        words += lines[i];
    }
    return words;
}

}  // namespace

const char* const ENCODER_MISSING =
    "the video encoder 'ffmpeg' is not installed (not found on PATH); on Debian or Ubuntu install it with\n"
    "  sudo apt-get install ffmpeg\n"
    "(or run scripts/setup, which installs everything the project uses)";

std::string find_encoder() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry means the current folder, as the shell takes it.
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + PROGRAM_NAME;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> encoder_arguments(const EncoderSettings& settings) {
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    std::vector<std::string> args = {
        "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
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
        "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
    };
    const std::string output = settings.seekable_output ? "file:/dev/fd/" + std::to_string(CONTAINER_OUTPUT)
                                                        : "pipe:" + std::to_string(CONTAINER_OUTPUT);
    if (settings.container == VideoContainer::mp4) {
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k", "-movflags",
                                 settings.seekable_output ? "+faststart" : "frag_keyframe+empty_moov+default_base_moof",
                                 "-f", "mp4"});
    } else {
        args.insert(args.end(), {"-c:a", "flac", "-f", "matroska"});
    }
    args.insert(args.end(), {"-y", output});
    return args;
}

bool encoder_start(Encoder& encoder, const std::string& program, const EncoderSettings& settings, int output_fd,
                   std::string& error) {
    encoder = Encoder{};
    int video_pipe[2] = {-1, -1};
    int audio_pipe[2] = {-1, -1};
    if (pipe2(video_pipe, O_CLOEXEC) != 0 || pipe2(audio_pipe, O_CLOEXEC) != 0) {
        error = std::string("cannot make pipes to the encoder: ") + std::strerror(errno);
        for (int fd : {video_pipe[0], video_pipe[1], audio_pipe[0], audio_pipe[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    fcntl(video_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
    fcntl(audio_pipe[1], F_SETPIPE_SZ, PIPE_BYTES);
    encoder.log_fd = memfd_create("encoder-log", MFD_CLOEXEC);

    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<std::string> words = encoder_arguments(settings);
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();

    // Interrupts wait until the child has let go of intro-capture's
    // handlers, which would otherwise remove intro-capture's files from the
    // child and leave intro-capture writing on.
    sigset_t interrupts;
    sigset_t previous_mask;
    sigemptyset(&interrupts);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&interrupts, signal_number);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous_mask);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
        // Killed when intro-capture ends, however it ends; and if it has
        // ended already, at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // A process group of its own: Ctrl-C at the terminal goes to
        // intro-capture alone, which removes its files and takes the encoder
        // with it, rather than to an encoder that would finish the file.
        setpgid(0, 0);
        // Out of the way of the numbers they are about to take.
        const int sources[] = {video_pipe[0], audio_pipe[0], output_fd,
                               encoder.log_fd >= 0 ? encoder.log_fd : null_fd, null_fd};
        int moved[5];
        for (int i = 0; i < 5; ++i) {
            moved[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10);
            if (moved[i] < 0) _exit(127);
        }
        if (dup2(moved[0], VIDEO_INPUT) < 0 || dup2(moved[1], AUDIO_INPUT) < 0 ||
            dup2(moved[2], CONTAINER_OUTPUT) < 0 || dup2(moved[3], STDERR_FILENO) < 0 ||
            dup2(moved[4], STDIN_FILENO) < 0 || dup2(moved[4], STDOUT_FILENO) < 0)
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    close(video_pipe[0]);
    close(audio_pipe[0]);
    if (null_fd >= 0) close(null_fd);
    if (pid < 0) {
        close(video_pipe[1]);
        close(audio_pipe[1]);
        close_if_open(encoder.log_fd);
        error = std::string("cannot start the encoder: ") + std::strerror(fork_error);
        return false;
    }
    encoder.pid = pid;
    encoder.video_fd = video_pipe[1];
    encoder.audio_fd = audio_pipe[1];
    return true;
}

bool encoder_feed(int fd, const void* bytes, std::size_t size, int& error_number) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error_number = errno;
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool encoder_feed_flipped(int fd, const std::uint8_t* bottom_up, std::size_t row_bytes, int rows,
                          int& error_number) {
    constexpr int ROWS_PER_CALL = 256;  // well within the system's limit on pieces per call
    iovec pieces[ROWS_PER_CALL];
    for (int top = 0; top < rows; top += ROWS_PER_CALL) {
        const int count = std::min(ROWS_PER_CALL, rows - top);
        for (int i = 0; i < count; ++i) {
            pieces[i].iov_base = const_cast<std::uint8_t*>(bottom_up + std::size_t(rows - 1 - (top + i)) * row_bytes);
            pieces[i].iov_len = row_bytes;
        }
        iovec* next = pieces;
        int left = count;
        while (left > 0) {
            ssize_t written = writev(fd, next, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                error_number = errno;
                return false;
            }
            // Past the pieces written whole, into the one written in part.
            while (left > 0 && static_cast<std::size_t>(written) >= next->iov_len) {
                written -= static_cast<ssize_t>(next->iov_len);
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + written;
                next->iov_len -= static_cast<std::size_t>(written);
            }
        }
    }
    return true;
}

bool encoder_finish(Encoder& encoder, std::string& error) {
    close_if_open(encoder.video_fd);
    close_if_open(encoder.audio_fd);
    int status = 0;
    while (waitpid(encoder.pid, &status, 0) < 0 && errno == EINTR) {
    }
    encoder.pid = -1;
    bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!done) {
        const std::string words = encoder_words(encoder.log_fd);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && words.empty()) {
            error = "the encoder 'ffmpeg' could not be started";
        } else if (WIFSIGNALED(status)) {
            error = "the encoder 'ffmpeg' was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                    strsignal(WTERMSIG(status)) + ")";
        } else {
            error = "the encoder 'ffmpeg' failed";
        }
        if (!words.empty()) error += ": " + words;
    }
    close_if_open(encoder.log_fd);
    return done;
}

void encoder_stop(Encoder& encoder) {
    close_if_open(encoder.video_fd);
    close_if_open(encoder.audio_fd);
    if (encoder.pid > 0) {
        kill(encoder.pid, SIGKILL);
        while (waitpid(encoder.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    encoder.pid = -1;
    close_if_open(encoder.log_fd);
}

}  // namespace capture
