#include "capture/video/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_line/command_line.h"

namespace capture {

using command_line::quote;

namespace {

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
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

// Waits until `fd` takes more bytes. Returns false once the watch stops, or
// when a thread that judges finds the process stuck.
bool wait_writable(int fd, ProcessWatch& watch, bool judges) {
    for (;;) {
        if (watch.stopped()) return false;
        pollfd writable{fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, LOOK_MILLISECONDS);
        if (ready != 0) return true;  // writable, or a failure that the write reports
        if (judges && !watch.waiting()) return false;
    }
}

}  // namespace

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
            if (sources[i] < 0) continue;  // that number stays closed
            moved[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, static_cast<int>(3 + count));
            if (moved[i] < 0) fail(errno);
        }
        for (std::size_t i = 0; i < count; ++i)
            if (moved[i] >= 0 && dup2(moved[i], static_cast<int>(3 + i)) < 0) fail(errno);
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

int run_to_end(ProcessPlan plan, const std::string& what, Patience patience, std::string& output, std::string& words,
               std::string& error) {
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = "cannot start " + what + ": " + std::strerror(errno);
        return -1;
    }
    int log_fd = memfd_create("process-log", MFD_CLOEXEC);
    plan.standard_output = report[1];
    plan.standard_error = log_fd;
    const int pid = start_process(plan, what, error);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        close_if_open(log_fd);
        return -1;
    }
    ProcessWatch watch(pid, -1, what, patience);
    output.clear();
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
        output.append(buffer, static_cast<std::size_t>(got));
        watch.moved(static_cast<std::size_t>(got));
    }
    close(report[0]);
    const int status = wait_watched(pid, watch);
    words = process_words(log_fd);
    close_if_open(log_fd);
    if (watch.gave_up()) {
        error = watch.gave_up_message();
        return -1;
    }
    return status;
}

void kill_group(int pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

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

std::string duration_text(std::chrono::milliseconds time) {
    char text[32];
    if (time.count() % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(time.count() / 1000));
    } else {
        std::snprintf(text, sizeof text, "%.1f s", time.count() / 1000.0);
    }
    return text;
}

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

ProcessWatch::ProcessWatch(int pid, int written_fd, std::string what, Patience patience)
    : pid_(pid),
      written_fd_(written_fd),
      what_(std::move(what)),
      patience_(patience),
      last_progress_(std::chrono::steady_clock::now()) {}

void ProcessWatch::moved(std::size_t bytes) {
    moved_.fetch_add(bytes, std::memory_order_relaxed);
}

void ProcessWatch::own_work_begins() {
    own_work_.fetch_add(1, std::memory_order_relaxed);
}

void ProcessWatch::own_work_ends() {
    own_work_done_.fetch_add(1, std::memory_order_relaxed);
    own_work_.fetch_sub(1, std::memory_order_relaxed);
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
    return what_ + " made no progress for " + duration_text(patience_.limit) +
           " (it took no input, wrote nothing and used no processor time) and was stopped";
}

bool ProcessWatch::waiting() {
    if (stopped()) return false;
    const std::lock_guard<std::mutex> lock(judging_);
    const auto now = std::chrono::steady_clock::now();
    bool progress = own_work_.load(std::memory_order_relaxed) > 0;
    const unsigned long long moved = moved_.load(std::memory_order_relaxed);
    const unsigned long long own_work_done = own_work_done_.load(std::memory_order_relaxed);
    const unsigned long long processor = processor_ticks(pid_);
    long long size = seen_size_;
    struct stat written {};
    if (written_fd_ >= 0 && fstat(written_fd_, &written) == 0) size = written.st_size;
    if (moved != seen_moved_ || own_work_done != seen_own_work_done_ || processor != seen_processor_ ||
        size != seen_size_)
        progress = true;
    seen_moved_ = moved;
    seen_own_work_done_ = own_work_done;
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
        std::fprintf(stderr, "%s%s: waiting for %s (process %d), which has made no progress for %s; "
                             "it is stopped after %s without any\n",
                     isatty(STDERR_FILENO) ? "\n" : "", patience_.speaker, what_.c_str(), pid_, duration_text(patience_.notice).c_str(),
                     duration_text(patience_.limit).c_str());
    }
    if (idle < patience_.limit) return true;
    gave_up_.store(true);
    stop_.store(true);
    kill_group(pid_);
    return false;
}

}  // namespace capture
