#include "audio/render_pool.h"

#include <algorithm>
#include <cstdlib>

namespace audio {
namespace {

// A helper looks for the next step this many times before it gives way,
// and gives way this many times before it sleeps: steps follow one another
// within microseconds while a song renders, and waking a sleeper costs
// far more than that.
constexpr int SPINS = 2000;
constexpr int GIVE_WAYS = 50;

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Runs the jobs of the current step that no other thread has claimed, in
// the order of thread `seat`: 0 from the first on, 1 from the last back,
// others from their share of the list on, round to where they began.
void run_jobs(RenderPool& pool, int seat) {
    const int count = pool.job_count;
    const int start = seat == 1 ? count - 1 : seat * count / pool.threads;
    const int stride = seat == 1 ? count - 1 : 1;  // one back, modulo count
    for (int i = 0, index = start; i < count; ++i, index = (index + stride) % count) {
        if (pool.claimed[index].load(std::memory_order_relaxed) ||
            pool.claimed[index].exchange(true, std::memory_order_relaxed))
            continue;
        pool.job(pool.work, index);
        pool.jobs_done.fetch_add(1, std::memory_order_release);
    }
}

// Whether a step other than `last` is out, or the pool is ending.
bool something_new(const RenderPool& pool, std::uint32_t last) {
    const std::uint32_t step = pool.step.load(std::memory_order_seq_cst);
    return pool.ending.load(std::memory_order_relaxed) || (step % 2 == 0 && step != last);
}

// Waits until something_new: spinning, then giving way, then asleep.
void wait_for_news(RenderPool& pool, std::uint32_t last) {
    for (int i = 0; i < SPINS; ++i) {
        if (something_new(pool, last)) return;
        pause_briefly();
    }
    for (int i = 0; i < GIVE_WAYS; ++i) {
        if (something_new(pool, last)) return;
        pool_give_way();
    }
    for (;;) {
        // Counted before the last look: the caller that puts out a step
        // after that look sees the count and wakes this helper.
        pool.sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (something_new(pool, last)) return;  // a wake may still come: the next wait then returns at once
        pool_semaphore_wait(pool.wake);
        if (something_new(pool, last)) return;
    }
}

int serve(void* seat_pointer) {
    const RenderPool::Seat& seat = *static_cast<const RenderPool::Seat*>(seat_pointer);
    RenderPool& pool = *seat.pool;
    std::uint32_t last = pool.step.load(std::memory_order_acquire);
    for (;;) {
        wait_for_news(pool, last);
        if (pool.ending.load(std::memory_order_acquire)) return 0;
        const std::uint32_t step = pool.step.load(std::memory_order_seq_cst);
        pool.in_step.fetch_add(1, std::memory_order_seq_cst);
        // The caller may have begun the next step since: look again.
        if (pool.step.load(std::memory_order_seq_cst) == step && step % 2 == 0) {
            run_jobs(pool, seat.number);
            last = step;
        }
        pool.in_step.fetch_sub(1, std::memory_order_release);
    }
}

}  // namespace

int render_threads_available() {
    // INTRO_RENDER_THREADS caps them (1: the song on one thread, as the
    // intro renders it; a benchmark's baseline); anything else is ignored.
    int threads = usable_processors();
    if (const char* asked = std::getenv("INTRO_RENDER_THREADS")) {
        char* end = nullptr;
        const long cap = std::strtol(asked, &end, 10);
        if (end != asked && *end == '\0' && cap >= 1) threads = static_cast<int>(std::min<long>(cap, threads));
    }
    return std::clamp(threads, 1, MAX_RENDER_THREADS);
}

bool render_pool_start(RenderPool& pool, int threads, std::string& reason) {
    pool.threads = 1;
    threads = std::clamp(threads, 1, MAX_RENDER_THREADS);
    if (threads == 1) return true;
    if (!pool_semaphore_open(pool.wake, reason)) return false;
    for (int i = 0; i + 1 < threads; ++i) {
        pool.seat[i] = {&pool, i + 1};
        if (!pool_thread_start(pool.helper[i], serve, &pool.seat[i], reason)) return false;
        ++pool.threads;
    }
    return true;
}

void render_pool_stop(RenderPool& pool) {
    if (pool.threads > 1) {
        pool.ending.store(true, std::memory_order_seq_cst);
        pool_semaphore_post(pool.wake, pool.threads - 1);
        for (int i = 0; i + 1 < pool.threads; ++i) pool_thread_join(pool.helper[i]);
    }
    pool_semaphore_close(pool.wake);
    pool.threads = 1;
    pool.step.store(0, std::memory_order_relaxed);
    pool.sleepers.store(0, std::memory_order_relaxed);
    pool.ending.store(false, std::memory_order_relaxed);
}

void render_pool_run(RenderPool& pool, int job_count, void (*job)(void* work, int index), void* work) {
    if (pool.threads == 1) {
        for (int i = 0; i < job_count; ++i) job(work, i);
        return;
    }
    const std::uint32_t step = pool.step.load(std::memory_order_relaxed);
    // Odd while the step is written; a helper still in the last one (which
    // had no job left for it) leaves first.
    pool.step.store(step + 1, std::memory_order_seq_cst);
    // (It may have been put aside by the system just then: give way.)
    for (int i = 0; pool.in_step.load(std::memory_order_seq_cst) != 0; ++i) {
        if (i < SPINS)
            pause_briefly();
        else
            pool_give_way();
    }
    pool.job = job;
    pool.work = work;
    pool.job_count = job_count;
    for (int i = 0; i < job_count; ++i) pool.claimed[i].store(false, std::memory_order_relaxed);
    pool.jobs_done.store(0, std::memory_order_relaxed);
    pool.step.store(step + 2, std::memory_order_seq_cst);
    if (const int sleeping = pool.sleepers.exchange(0, std::memory_order_seq_cst); sleeping > 0)
        pool_semaphore_post(pool.wake, sleeping);
    run_jobs(pool, 0);
    for (int i = 0; pool.jobs_done.load(std::memory_order_acquire) < job_count; ++i) {
        if (i < SPINS)
            pause_briefly();
        else
            pool_give_way();
    }
}

}  // namespace audio
