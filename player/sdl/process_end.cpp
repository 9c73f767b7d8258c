// The ending of the player's process, on POSIX: the stop signals taken by a
// watcher thread, and the process ended at once, by a code or by a signal,
// with no file of the player's left half-written; and the new files written
// whole.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "command_line/exit_code.h"
#include "player/platform.h"

namespace player {
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> signal_taken{0};
// Set by the first caller of end_by_signal: a second one, the watcher's last
// resort meeting the main thread's own end, says nothing more.
std::atomic<bool> ending_by_signal{false};

// The temporary file being written, if any: removed by whoever ends the
// process meanwhile (a fixed buffer, so that ending allocates nothing).
char unfinished_file[PATH_MAX];
std::atomic<bool> file_unfinished{false};

void remove_unfinished_file() {
    if (file_unfinished.exchange(false)) unlink(unfinished_file);
}

std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace

void watch_stop_signals(const char* program, int last_resort_ms) {
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal_number : STOP_SIGNALS) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler != SIG_IGN) sigaddset(&watched, signal_number);  // e.g. SIGHUP under nohup
    }
    // Blocked here, and so in every thread started from now on: only the
    // watcher's sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    std::thread([watched, program, last_resort_ms] {
        int signal_number = 0;
        if (sigwait(&watched, &signal_number) != 0) return;
        signal_taken.store(signal_number);
        wake_event_wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(last_resort_ms));
        end_by_signal(program, signal_number);
    }).detach();
}

int stop_signal_taken() {
    return signal_taken.load();
}

void end_process_now(int code) {
    remove_unfinished_file();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void end_by_signal(const char* program, int signal_number) {
    if (ending_by_signal.exchange(true)) {
        for (;;) pause();
    }
    remove_unfinished_file();
    std::fprintf(stderr, "%s: stopped by %s\n", program, signal_name(signal_number));
    std::fflush(stdout);
    std::fflush(stderr);
    // By the signal's own default action, so that the parent sees how the
    // process ended; it is blocked in every thread, so unblocked here.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    _exit(command_line::exit_code_for_signal(signal_number));  // not reached: the signal ends the process
}

int write_new_file(const std::vector<std::string>& names, WriteContent write, const void* content,
                   std::string& error) {
    if (names.empty()) return -1;
    const std::string folder = folder_of(names.front());
    // One writer at a time (the drawing thread), and the process id keeps
    // two players in one folder apart.
    std::snprintf(unfinished_file, sizeof unfinished_file, "%s/.intro-player-%ld.part", folder.c_str(),
                  static_cast<long>(getpid()));
    const int fd = open(unfinished_file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno);
        return -1;
    }
    file_unfinished.store(true);
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        error = std::string("cannot write: ") + std::strerror(errno);
        close(fd);
        remove_unfinished_file();
        return -1;
    }
    bool complete = write(stream, content, error);
    if (complete && (std::fflush(stream) != 0 || fsync(fd) != 0)) {
        error = std::string("cannot write: ") + std::strerror(errno);
        complete = false;
    }
    if (std::fclose(stream) != 0 && complete) {
        error = std::string("cannot write: ") + std::strerror(errno);
        complete = false;
    }
    int taken = -1;
    // A link is made only under a name that is free, where a rename would
    // replace what is there.
    for (std::size_t i = 0; complete && taken < 0 && i < names.size(); ++i) {
        if (link(unfinished_file, names[i].c_str()) == 0)
            taken = static_cast<int>(i);
        else if (errno != EEXIST) {
            error = "cannot name it " + names[i] + ": " + std::strerror(errno);
            complete = false;
        }
    }
    if (complete && taken < 0) error = "every name from " + names.front() + " to " + names.back() + " is taken";
    remove_unfinished_file();
    return taken;
}

}  // namespace player
