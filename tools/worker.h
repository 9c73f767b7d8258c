// A second thread for one job at a time: the song's captures write one chunk
// while the next is rendered. Each platform starts threads its own way (the
// Windows compiler's thread model has no std::thread): worker.cpp for POSIX
// threads, worker_win32.cpp for Windows.
#pragma once

namespace tools {

struct Worker {
    void* thread = nullptr;  // the platform's handle of the running job's thread; null when none runs
};

// Runs job(argument) on a thread of its own. Returns false, having started
// nothing, when the system gives no thread: the caller then does the job
// itself.
bool worker_start(Worker& worker, void (*job)(void*), void* argument);

// Waits until the job started last has ended; returns at once when none was.
void worker_wait(Worker& worker);

}  // namespace tools
