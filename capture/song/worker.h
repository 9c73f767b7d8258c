// A second thread that does one job at a time: the song's captures write
// one chunk while the next is rendered. The thread is started with the
// first job and kept for the next ones, since starting a thread per chunk
// costs more than writing the chunk. Each platform makes threads its own
// way (the Windows compiler's thread model has no std::thread):
// posix/worker.cpp on POSIX threads, win32/worker.cpp on Windows threads.
#pragma once

namespace capture {

struct Worker {
    void* state = nullptr;  // the platform's thread and signals; none until the first job
    bool busy = false;      // a job was handed over and not yet waited for
};

// Hands job(argument) to the worker's thread, starting that thread the first
// time. The previous job must have been waited for. Returns false, having
// handed over nothing, when the system gives no thread: the caller then
// does the job itself.
bool worker_start(Worker& worker, void (*job)(void*), void* argument);

// Waits until the job handed over last has ended; returns at once if none is
// running. What the job wrote is then the caller's to read.
void worker_wait(Worker& worker);

// Waits for the job, then ends the thread.
void worker_end(Worker& worker);

}  // namespace capture
