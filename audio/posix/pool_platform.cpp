// Platform code (POSIX threads and semaphores): pool_platform.h.
#include "audio/pool_platform.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

namespace audio {
namespace {

// Allocated by pool_thread_start and freed by pool_thread_join: it is both the new thread's
// argument and what PoolThread's handle points to.
struct Started {
    pthread_t thread;
    int (*entry)(void*);
    void* argument;
};

void* run_thread(void* started) {
    const Started& s = *static_cast<Started*>(started);
    s.entry(s.argument);
    return nullptr;
}

}  // namespace

bool pool_thread_start(PoolThread& thread, int (*entry)(void*), void* argument, std::string& reason) {
    auto* started = new (std::nothrow) Started{{}, entry, argument};
    if (started == nullptr) {
        reason = "out of memory";
        return false;
    }
    // The record is on the heap because the new thread may read it after this function has
    // returned. pthread_create returns its error number instead of setting errno.
    if (const int error = pthread_create(&started->thread, nullptr, run_thread, started); error != 0) {
        reason = std::strerror(error);
        delete started;
        return false;
    }
    // Set only on success, so a refused start leaves the handle as it was.
    thread.handle = started;
    return true;
}

void pool_thread_join(PoolThread& thread) {
    if (thread.handle == nullptr) return;
    auto* started = static_cast<Started*>(thread.handle);
    pthread_join(started->thread, nullptr);
    delete started;
    thread.handle = nullptr;
}

bool pool_semaphore_open(PoolSemaphore& semaphore, std::string& reason) {
    auto* opened = new (std::nothrow) sem_t;
    if (opened == nullptr) {
        reason = "out of memory";
        return false;
    }
    // Shared among this process's threads only, with a count of 0, so a wait before the first post
    // sleeps.
    if (sem_init(opened, 0, 0) != 0) {
        reason = std::strerror(errno);
        delete opened;
        return false;
    }
    semaphore.handle = opened;
    return true;
}

void pool_semaphore_close(PoolSemaphore& semaphore) {
    if (semaphore.handle == nullptr) return;
    auto* opened = static_cast<sem_t*>(semaphore.handle);
    sem_destroy(opened);
    delete opened;
    semaphore.handle = nullptr;
}

void pool_semaphore_post(PoolSemaphore& semaphore, int count) {
    // Each post lets one wait through, and posts are counted: after three posts with nobody
    // asleep, the next three waits return at once.
    for (int i = 0; i < count; ++i) sem_post(static_cast<sem_t*>(semaphore.handle));
}

void pool_semaphore_wait(PoolSemaphore& semaphore) {
    // A signal handler can interrupt the wait with no post taken, so only EINTR goes round again.
    while (sem_wait(static_cast<sem_t*>(semaphore.handle)) != 0 && errno == EINTR) {
    }
}

void pool_give_way() {
    sched_yield();
}

int usable_processors() {
#ifdef __linux__
    // The processors the process is allowed (taskset, a container's share),
    // not merely those the machine has.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed) > 0 ? CPU_COUNT(&allowed) : 1;
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell; the result is never below 1.
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace audio
