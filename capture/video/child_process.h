// The programs intro-capture runs (the encoder, its prober): found on PATH,
// started with pipes on chosen descriptors, fed without blocking, waited for
// and stopped. A started program runs in a process group of its own, with
// the default action for the signals intro-capture handles, and is killed
// by the kernel if intro-capture ends first, so that an interrupted capture
// never leaves it running.
//
// Every wait on such a process is watched: one that makes no progress
// (takes no input, writes nothing, uses no processor time) is said to be
// waited for after a while, and stopped after a longer one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace capture {

// How often a thread that waits on a process looks at it.
inline constexpr int LOOK_MILLISECONDS = 100;

// The program `name` found on PATH, as the shell finds it, or "".
std::string find_program(const char* name);

// Closes `fd` when it is open, and marks it closed.
void close_if_open(int& fd);

// The last lines a process wrote on its standard error (kept in `log_fd`,
// a file), joined by "; ".
std::string process_words(int log_fd);

// "10 s", "2.5 s".
std::string duration_text(std::chrono::milliseconds time);

// How long a process may make no progress: after `notice` a line on
// standard error says that it is waited for, after `limit` it is stopped.
struct Patience {
    std::chrono::milliseconds notice{std::chrono::seconds(10)};
    std::chrono::milliseconds limit{std::chrono::seconds(60)};
    const char* speaker = "intro-capture video";  // who says that it waits
};

// Watches a process that the capture waits on. Any thread may report bytes
// moved to or from it; a thread waiting on it calls waiting() every quarter
// second or so, which judges. Progress is bytes moved, the process's
// processor time, the size of the file it writes, or work of the capture's
// own under way that the process waits for (a wait it causes is not the
// process's doing, however long that work takes on a busy machine).
class ProcessWatch {
public:
    ProcessWatch(int pid, int written_fd, std::string what, Patience patience);

    void moved(std::size_t bytes);
    // Around work of the capture's own that the process may wait for (the
    // sound rendered for it, its output copied to a slow reader); see OwnWork.
    void own_work_begins();
    void own_work_ends();

    // One look while waiting on the process. Returns false once it has made
    // no progress for the limit (it is then killed, with its process group)
    // or once stop() was called.
    bool waiting();

    // Ends every wait at once, after a failure elsewhere.
    void stop();
    bool stopped() const;
    // Set when the process was stopped for making no progress.
    bool gave_up() const;
    // "the encoder 'ffmpeg' made no progress for 60 s ...", once gave_up().
    std::string gave_up_message() const;

private:
    int pid_;
    int written_fd_;  // a file the process writes, whose growth is progress; or -1
    std::string what_;
    Patience patience_;
    std::atomic<unsigned long long> moved_{0};
    std::atomic<int> own_work_{0};                    // pieces of own work under way
    std::atomic<unsigned long long> own_work_done_{0};  // and ended, so that one between two looks counts
    std::atomic<bool> stop_{false};
    std::atomic<bool> gave_up_{false};
    std::mutex judging_;
    unsigned long long seen_moved_ = 0;
    unsigned long long seen_own_work_done_ = 0;
    unsigned long long seen_processor_ = 0;
    long long seen_size_ = 0;
    std::chrono::steady_clock::time_point last_progress_;
    bool noticed_ = false;
};

// Work of the capture's own that the watched process may wait for, for as
// long as this lives.
class OwnWork {
public:
    explicit OwnWork(ProcessWatch& watch) : watch_(watch) { watch_.own_work_begins(); }
    ~OwnWork() { watch_.own_work_ends(); }
    OwnWork(const OwnWork&) = delete;
    OwnWork& operator=(const OwnWork&) = delete;

private:
    ProcessWatch& watch_;
};

// What a started process gets: its words (the program first), the
// descriptors that become its 3, 4, ... (-1 leaves that number closed), and
// its standard output and error (-1: /dev/null).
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
int start_process(const ProcessPlan& plan, const std::string& what, std::string& error);

// Runs the program of `plan` to its end, watched, keeping what it writes on
// its standard output in `output` and the last lines of its standard error
// in `words` (the plan's own standard output and error are not used).
// Returns its wait status, or -1 with the message in `error` when it could
// not be started or was stopped for making no progress.
int run_to_end(ProcessPlan plan, const std::string& what, Patience patience, std::string& output, std::string& words,
               std::string& error);

// Kills the process and its group.
void kill_group(int pid);

// Waits for the process to end, watched. Returns its wait status; a process
// the watch stops is killed first.
int wait_watched(int pid, ProcessWatch& watch);

// Writes all of `pieces` (which it uses up) to the non-blocking `fd`,
// waiting, watched, while the reader takes nothing. Returns false with the
// system's error number when the reader is gone, or with 0 once `watch`
// stops. A thread that `judges` is one whose waiting is the process's doing;
// another only waits. Call with SIGPIPE blocked in the calling thread, so
// that a vanished reader is an error here rather than the end of the
// process.
bool write_pieces(int fd, iovec* pieces, int count, ProcessWatch& watch, bool judges, int& error_number);

}  // namespace capture
