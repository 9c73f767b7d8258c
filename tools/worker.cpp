// Platform code (POSIX threads): worker.h where the system has them.
#include "tools/worker.h"

#include <new>
#include <pthread.h>

namespace tools {
namespace {

// Runs a job on a POSIX thread through a heap record of thread id, function and argument.
// worker_start leaves the record in the Worker; worker_wait joins the thread and frees it, so wait
// before starting another job on the same Worker.
struct Job {
    pthread_t thread;
    void (*run)(void*);
    void* argument;
};

void* run_job(void* job) {
    static_cast<Job*>(job)->run(static_cast<Job*>(job)->argument);
    return nullptr;
}

}  // namespace

bool worker_start(Worker& worker, void (*job)(void*), void* argument) {
    auto* started = new (std::nothrow) Job{{}, job, argument};
    if (started == nullptr) return false;
    if (pthread_create(&started->thread, nullptr, run_job, started) != 0) {
        delete started;
        return false;
    }
    worker.thread = started;
    return true;
}

void worker_wait(Worker& worker) {
    if (worker.thread == nullptr) return;
    auto* job = static_cast<Job*>(worker.thread);
    // The new thread reads the record, so the join must precede the delete.
    pthread_join(job->thread, nullptr);
    delete job;
    worker.thread = nullptr;
}

}  // namespace tools
