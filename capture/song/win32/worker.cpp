// Platform code (Windows): worker.h on Windows threads.
#include <windows.h>

#include <new>

#include "capture/song/worker.h"

namespace capture {
namespace {

struct WorkerState {
    HANDLE thread = nullptr;
    HANDLE job_ready = nullptr;  // set for each job handed over, and once to end
    HANDLE job_done = nullptr;   // set when a job has ended
    void (*job)(void*) = nullptr;  // nullptr: end the thread
    void* argument = nullptr;
};

// The thread's loop: job and argument are read only after job_ready is taken, and job_done is set
// only after the job returns, so the two threads never use these fields at the same time.
DWORD WINAPI serve(LPVOID worker_state) {
    auto& state = *static_cast<WorkerState*>(worker_state);
    for (;;) {
        WaitForSingleObject(state.job_ready, INFINITE);
        if (state.job == nullptr) return 0;
        state.job(state.argument);
        SetEvent(state.job_done);
    }
}

// Leaves the thread handle alone: it is called either when no thread was made or after worker_end
// has closed it.
void release(WorkerState* state) {
    if (state->job_done != nullptr) CloseHandle(state->job_done);
    if (state->job_ready != nullptr) CloseHandle(state->job_ready);
    delete state;
}

WorkerState* started_state() {
    auto* state = new (std::nothrow) WorkerState;
    if (state == nullptr) return nullptr;
    // Auto-reset events: each wait takes one signal.
    state->job_ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    state->job_done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (state->job_ready != nullptr && state->job_done != nullptr)
        state->thread = CreateThread(nullptr, 0, serve, state, 0, nullptr);
    // The thread stays null when either event could not be made, so this one test covers all three
    // failures.
    if (state->thread == nullptr) {
        release(state);
        return nullptr;
    }
    return state;
}

}  // namespace

bool worker_start(Worker& worker, void (*job)(void*), void* argument) {
    if (worker.state == nullptr) worker.state = started_state();
    if (worker.state == nullptr) return false;
    auto& state = *static_cast<WorkerState*>(worker.state);
    // Both fields must be in place before SetEvent, which lets the thread read them.
    state.job = job;
    state.argument = argument;
    SetEvent(state.job_ready);
    worker.busy = true;
    return true;
}

void worker_wait(Worker& worker) {
    // job_done gives one signal per job, so a second wait for the same job would never return;
    // busy prevents it.
    if (!worker.busy) return;
    WaitForSingleObject(static_cast<WorkerState*>(worker.state)->job_done, INFINITE);
    worker.busy = false;
}

void worker_end(Worker& worker) {
    // The running job's signal is taken before job is replaced by the null that ends the thread.
    worker_wait(worker);
    if (worker.state == nullptr) return;
    auto* state = static_cast<WorkerState*>(worker.state);
    state->job = nullptr;
    SetEvent(state->job_ready);
    // The thread still uses the state until it returns, so the state is freed only after this
    // wait.
    WaitForSingleObject(state->thread, INFINITE);
    CloseHandle(state->thread);
    release(state);
    // Makes a second call return at once, as when write_song_wavs ends the worker itself and
    // WorkerEnd then does so again.
    worker.state = nullptr;
}

}  // namespace capture
