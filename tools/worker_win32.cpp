// Platform code (Windows): worker.h on Windows threads.
#include <windows.h>

#include <new>

#include "tools/worker.h"

namespace tools {
namespace {

// Runs a job on a Windows thread. The Worker keeps the thread handle until worker_wait closes it,
// while the heap record just carries function and argument to the new thread, which frees it.
struct Job {
    void (*run)(void*);
    void* argument;
};

DWORD WINAPI run_job(LPVOID job) {
    // Copied because the record is deleted before the job runs.
    const Job to_run = *static_cast<Job*>(job);
    delete static_cast<Job*>(job);
    to_run.run(to_run.argument);
    return 0;
}

}  // namespace

bool worker_start(Worker& worker, void (*job)(void*), void* argument) {
    auto* started = new (std::nothrow) Job{job, argument};
    if (started == nullptr) return false;
    HANDLE thread = CreateThread(nullptr, 0, run_job, started, 0, nullptr);
    if (thread == nullptr) {
        // No thread exists to free the record, so it is freed here.
        delete started;
        return false;
    }
    worker.thread = thread;
    return true;
}

void worker_wait(Worker& worker) {
    if (worker.thread == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(worker.thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(worker.thread));
    worker.thread = nullptr;
}

}  // namespace tools
