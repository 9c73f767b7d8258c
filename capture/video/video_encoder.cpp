#include "capture/video/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_line/command_line.h"

namespace capture {

using command_line::quote;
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

// How often a thread that waits on a process looks at it.
constexpr int LOOK_MILLISECONDS = 100;

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program `name` found on PATH, as the shell finds it, or "".
std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry means the current folder, as the shell takes it.
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

void close_if_open(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The last lines a process wrote on its standard error, joined by "; ".
std::string process_words(int log_fd) {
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
    // The processes name the output file as it was handed to them.
    const std::string handed_over = "file:/dev/fd/";
    for (auto at = words.find(handed_over); at != std::string::npos; at = words.find(handed_over, at)) {
        std::size_t end = at + handed_over.size();
        while (end < words.size() && words[end] >= '0' && words[end] <= '9') ++end;
        words.replace(at, end - at, "the output");
    }
    return words;
}

// The processor time a process and its waited-for children have used, in
// clock ticks, from /proc; 0 when it cannot be read.
unsigned long long processor_ticks(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    // The fields after the name (which may hold anything, so the last ')'):
    // utime, stime, cutime and cstime are the 12th to 15th.
    const char* at = std::strrchr(text, ')');
    if (at == nullptr) return 0;
    unsigned long long total = 0;
    for (int field = 1; field <= 15 && *at != '\0'; ++field) {
        while (*at != '\0' && *at != ' ') ++at;
        while (*at == ' ') ++at;
        if (field >= 12) total += std::strtoull(at, nullptr, 10);
    }
    return total;
}

// What a started process gets: its words (the program first), the
// descriptors that become its 3, 4, ..., and its standard output and error
// (-1: /dev/null).
struct ProcessPlan {
    std::vector<std::string> words;
    std::vector<int> inherited;
    int standard_output = -1;
    int standard_error = -1;
};

// Starts the process in a group of its own, with the default action for
// every signal intro-capture handles, killed by the kernel if intro-capture
// ends first. Returns its process id, or -1 with a message in `error` that
// names `what` (with the program's path) and the reason it could not start.
int start_process(const ProcessPlan& plan, const std::string& what, std::string& error) {
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<std::string> words = plan.words;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<int> sources = plan.inherited;  // then standard input, output, error
    sources.push_back(null_fd);
    sources.push_back(plan.standard_output >= 0 ? plan.standard_output : null_fd);
    sources.push_back(plan.standard_error >= 0 ? plan.standard_error : null_fd);
    std::vector<int> moved(sources.size(), -1);
    const std::size_t count = plan.inherited.size();
    // Told by the child why exec failed; closed by a successful exec.
    int exec_status[2] = {-1, -1};
    if (pipe2(exec_status, O_CLOEXEC) != 0) {
        error = "cannot start " + what + ": " + std::strerror(errno);
        if (null_fd >= 0) close(null_fd);
        return -1;
    }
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
        const auto fail = [&](int error_number) {
            if (write(exec_status[1], &error_number, sizeof error_number) < 0) _exit(127);
            _exit(127);
        };
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
        // Killed when intro-capture ends, however it ends; and if it has
        // ended already, at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // A process group of its own: Ctrl-C at the terminal goes to
        // intro-capture alone, which removes its files and takes the process
        // with it, rather than to an encoder that would finish the file; and
        // the whole group can be stopped at once.
        setpgid(0, 0);
        // Out of the way of the numbers they are about to take.
        for (std::size_t i = 0; i < sources.size(); ++i) {
            moved[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10);
            if (moved[i] < 0) fail(errno);
        }
        for (std::size_t i = 0; i < count; ++i)
            if (dup2(moved[i], static_cast<int>(3 + i)) < 0) fail(errno);
        if (dup2(moved[count], STDIN_FILENO) < 0 || dup2(moved[count + 1], STDOUT_FILENO) < 0 ||
            dup2(moved[count + 2], STDERR_FILENO) < 0)
            fail(errno);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        fail(errno);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    close(exec_status[1]);
    if (null_fd >= 0) close(null_fd);
    if (pid < 0) {
        close(exec_status[0]);
        error = "cannot start " + what + ": " + std::strerror(fork_error);
        return -1;
    }
    int exec_error = 0;
    ssize_t got = 0;
    while ((got = read(exec_status[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    close(exec_status[0]);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = "cannot start " + what + " (" + quote(words.front()) + "): " + std::strerror(exec_error);
        return -1;
    }
    return pid;
}

void kill_group(int pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Waits for the process to end, watched. Returns its wait status; a process
// the watch stops is killed first.
int wait_watched(int pid, ProcessWatch& watch) {
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return status;
        if (ended == 0 && !watch.waiting()) break;
        if (ended == 0) usleep(LOOK_MILLISECONDS * 1000);
    }
    kill_group(pid);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string seconds_text(std::chrono::milliseconds time) {
    char text[32];
    if (time.count() % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(time.count() / 1000));
    } else {
        std::snprintf(text, sizeof text, "%.1f s", time.count() / 1000.0);
    }
    return text;
}

// Waits until `fd` takes more bytes. Returns false once the watch stops, or
// when a thread that judges finds the encoder stuck.
bool wait_writable(int fd, ProcessWatch& watch, bool judges) {
    for (;;) {
        if (watch.stopped()) return false;
        pollfd writable{fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, LOOK_MILLISECONDS);
        if (ready != 0) return true;  // writable, or a failure that the write reports
        if (judges && !watch.waiting()) return false;
    }
}

// Writes all of `pieces` (which it uses up) to the non-blocking `fd`,
// waiting, watched, while the reader takes nothing. Errors as for
// encoder_feed.
bool write_pieces(int fd, iovec* pieces, int count, ProcessWatch& watch, bool judges, int& error_number) {
    while (count > 0) {
        ssize_t written = writev(fd, pieces, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) {
                error_number = errno;
                return false;
            }
            if (!wait_writable(fd, watch, judges)) {
                error_number = 0;
                return false;
            }
            continue;
        }
        watch.moved(static_cast<std::size_t>(written));
        // Past the pieces written whole, into the one written in part.
        while (count > 0 && static_cast<std::size_t>(written) >= pieces->iov_len) {
            written -= static_cast<ssize_t>(pieces->iov_len);
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + written;
            pieces->iov_len -= static_cast<std::size_t>(written);
        }
    }
    return true;
}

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

ProcessWatch::ProcessWatch(int pid, int written_fd, std::string what, Patience patience)
    : pid_(pid),
      written_fd_(written_fd),
      what_(std::move(what)),
      patience_(patience),
      last_progress_(std::chrono::steady_clock::now()) {}

void ProcessWatch::moved(std::size_t bytes) {
    moved_.fetch_add(bytes, std::memory_order_relaxed);
}

void ProcessWatch::set_output_busy(bool busy) {
    output_busy_.store(busy, std::memory_order_relaxed);
}

void ProcessWatch::worked() {
    worked_.fetch_add(1, std::memory_order_relaxed);
}

void ProcessWatch::stop() {
    stop_.store(true);
}

bool ProcessWatch::stopped() const {
    return stop_.load();
}

bool ProcessWatch::gave_up() const {
    return gave_up_.load();
}

std::string ProcessWatch::gave_up_message() const {
    return what_ + " made no progress for " + seconds_text(patience_.limit) +
           " (it took no input, wrote nothing and used no processor time) and was stopped";
}

bool ProcessWatch::waiting() {
    if (stopped()) return false;
    const std::lock_guard<std::mutex> lock(judging_);
    const auto now = std::chrono::steady_clock::now();
    bool progress = output_busy_.load(std::memory_order_relaxed);
    const unsigned long long moved = moved_.load(std::memory_order_relaxed);
    const unsigned long long worked = worked_.load(std::memory_order_relaxed);
    const unsigned long long processor = processor_ticks(pid_);
    long long size = seen_size_;
    struct stat written {};
    if (written_fd_ >= 0 && fstat(written_fd_, &written) == 0) size = written.st_size;
    if (moved != seen_moved_ || worked != seen_worked_ || processor != seen_processor_ || size != seen_size_)
        progress = true;
    seen_moved_ = moved;
    seen_worked_ = worked;
    seen_processor_ = processor;
    seen_size_ = size;
    if (progress) {
        last_progress_ = now;
        noticed_ = false;
        return true;
    }
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_progress_);
    if (!noticed_ && idle >= patience_.notice) {
        noticed_ = true;
        // Below a progress line that may be showing.
        std::fprintf(stderr, "%sintro-capture video: waiting for %s (process %d), which has made no progress for %s; "
                             "it is stopped after %s without any\n",
                     isatty(STDERR_FILENO) ? "\n" : "", what_.c_str(), pid_, seconds_text(patience_.notice).c_str(),
                     seconds_text(patience_.limit).c_str());
    }
    if (idle < patience_.limit) return true;
    gave_up_.store(true);
    stop_.store(true);
    kill_group(pid_);
    return false;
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
