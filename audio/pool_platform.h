// The render pool's platform: joined threads, a counting semaphore for an
// idle helper to sleep on, giving way to other threads, and how many
// processors this process may use. One implementation per system:
//   audio/posix/pool_platform.cpp  POSIX threads and semaphores
//   audio/win32/pool_platform.cpp  Windows threads and semaphores
// (the Windows compilers' thread model has no std::thread).
#pragma once

#include <string>

namespace audio {

// A thread of the pool; what the platform keeps of it. Null when none runs.
struct PoolThread {
    void* handle = nullptr;
};

// Starts `entry(argument)` on a new thread. Returns false, with the system's
// reason, when the system refused one.
bool pool_thread_start(PoolThread& thread, int (*entry)(void*), void* argument, std::string& reason);

// Waits for the thread to end; nothing when none runs.
void pool_thread_join(PoolThread& thread);

// A counting semaphore. Null when none is open.
struct PoolSemaphore {
    void* handle = nullptr;
};

bool pool_semaphore_open(PoolSemaphore& semaphore, std::string& reason);
void pool_semaphore_close(PoolSemaphore& semaphore);
// Adds `count` to the semaphore, waking as many waiters.
void pool_semaphore_post(PoolSemaphore& semaphore, int count);
// Takes one from the semaphore, waiting while it is 0.
void pool_semaphore_wait(PoolSemaphore& semaphore);

// Lets another thread run on this processor, if one is waiting.
void pool_give_way();

// The processors this process may run on (at least 1).
int usable_processors();

}  // namespace audio
