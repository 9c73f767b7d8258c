// Platform code (POSIX threads): worker.h where the system has them.
#include "capture/song/worker.h"

#include <atomic>
#include <ctime>
#include <new>
#include <pthread.h>

namespace capture {
namespace {

// Handing a job over wakes nothing. Waking a sleeping thread costs the
// thread that wakes it up to half a millisecond on virtual machines, as much
// as writing a chunk, and the render thread would pay it for every chunk.
// Instead the worker looks for a job every NAP, and a wait for the worker
// naps likewise: the rare wait that finds the job still running is where
// the time goes, not every handover.
constexpr long NAP_NANOSECONDS = 500'000;

enum Phase { IDLE, HANDED_OVER, DONE, ENDING };

struct WorkerState {
    pthread_t thread;
    std::atomic<int> phase{IDLE};
    void (*job)(void*) = nullptr;
    void* argument = nullptr;
};

void nap() {
    const timespec pause{0, NAP_NANOSECONDS};
    nanosleep(&pause, nullptr);
}

void* serve(void* worker_state) {
    auto& state = *static_cast<WorkerState*>(worker_state);
    for (;;) {
        const int phase = state.phase.load(std::memory_order_acquire);
        if (phase == ENDING) return nullptr;
        if (phase != HANDED_OVER) {
            nap();
            continue;
        }
        state.job(state.argument);
        state.phase.store(DONE, std::memory_order_release);
    }
}

}  // namespace

bool worker_start(Worker& worker, void (*job)(void*), void* argument) {
    if (worker.state == nullptr) {
        auto* state = new (std::nothrow) WorkerState;
        if (state == nullptr) return false;
        if (pthread_create(&state->thread, nullptr, serve, state) != 0) {
            delete state;
            return false;
        }
        worker.state = state;
    }
    auto& state = *static_cast<WorkerState*>(worker.state);
    state.job = job;
    state.argument = argument;
    state.phase.store(HANDED_OVER, std::memory_order_release);
    worker.busy = true;
    return true;
}

void worker_wait(Worker& worker) {
    if (!worker.busy) return;
    auto& state = *static_cast<WorkerState*>(worker.state);
    while (state.phase.load(std::memory_order_acquire) != DONE) nap();
    state.phase.store(IDLE, std::memory_order_relaxed);
    worker.busy = false;
}

void worker_end(Worker& worker) {
    worker_wait(worker);
    if (worker.state == nullptr) return;
    auto* state = static_cast<WorkerState*>(worker.state);
    state->phase.store(ENDING, std::memory_order_release);
    pthread_join(state->thread, nullptr);
    delete state;
    worker.state = nullptr;
}

}  // namespace capture
