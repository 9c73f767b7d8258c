// Platform code (Windows threads and semaphores): pool_platform.h.
#include "audio/pool_platform.h"

#include <climits>
#include <new>
#include <string>
#include <windows.h>

namespace audio {
namespace {

// Carries both values through the single pointer CreateThread hands over; allocated because the
// new thread may read it after pool_thread_start has returned.
struct Started {
    int (*entry)(void*);
    void* argument;
};

// The new thread owns `started`: it copies the pair and frees it before the entry runs, however
// long that takes.
DWORD WINAPI run_thread(LPVOID started) {
    const Started s = *static_cast<Started*>(started);
    delete static_cast<Started*>(started);
    return static_cast<DWORD>(s.entry(s.argument));
}

std::string last_error() {
    return "Windows error " + std::to_string(GetLastError());
}

}  // namespace

bool pool_thread_start(PoolThread& thread, int (*entry)(void*), void* argument, std::string& reason) {
    auto* started = new (std::nothrow) Started{entry, argument};
    if (started == nullptr) {
        reason = "out of memory";
        return false;
    }
    HANDLE handle = CreateThread(nullptr, 0, run_thread, started, 0, nullptr);
    if (handle == nullptr) {
        // Read before the delete, since a later call may overwrite the thread's last error.
        reason = last_error();
        // No thread took it over, so it is freed here.
        delete started;
        return false;
    }
    thread.handle = handle;
    return true;
}

void pool_thread_join(PoolThread& thread) {
    if (thread.handle == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(thread.handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread.handle));
    // Makes a second join return at once instead of waiting on a closed handle.
    thread.handle = nullptr;
}

bool pool_semaphore_open(PoolSemaphore& semaphore, std::string& reason) {
    // Starts at zero, so a wait blocks until something is posted.
    HANDLE handle = CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr);
    if (handle == nullptr) {
        reason = last_error();
        return false;
    }
    semaphore.handle = handle;
    return true;
}

void pool_semaphore_close(PoolSemaphore& semaphore) {
    if (semaphore.handle == nullptr) return;
    CloseHandle(static_cast<HANDLE>(semaphore.handle));
    semaphore.handle = nullptr;
}

void pool_semaphore_post(PoolSemaphore& semaphore, int count) {
    if (count > 0) ReleaseSemaphore(static_cast<HANDLE>(semaphore.handle), count, nullptr);
}

void pool_semaphore_wait(PoolSemaphore& semaphore) {
    WaitForSingleObject(static_cast<HANDLE>(semaphore.handle), INFINITE);
}

void pool_give_way() {
    SwitchToThread();
}

int usable_processors() {
    DWORD_PTR process = 0, system = 0;
    // Counts the processors this process may run on, which can be fewer than the machine has; a
    // zero mask falls through to the system's count.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, so three.
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace audio
