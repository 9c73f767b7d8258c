// A pool of threads that runs the jobs of one step at a time: the caller
// hands over a step (a count of jobs and the function that runs job i), runs
// jobs itself beside the pool's helpers, and returns once every job has
// ended. Between steps the helpers spin a little, then give way, then sleep;
// a step locks nothing and allocates nothing. Started once, stopped (its
// threads joined) once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/pool_platform.h"

namespace audio {

inline constexpr int MAX_RENDER_THREADS = 64;
inline constexpr int MAX_STEP_JOBS = 64;

struct RenderPool {
    int threads = 1;  // the caller's and the helpers' (threads - 1 of them)
    PoolThread helper[MAX_RENDER_THREADS - 1];
    PoolSemaphore wake;  // where idle helpers sleep
    // The step: written by the caller while no helper is in one.
    void (*job)(void* work, int index) = nullptr;
    void* work = nullptr;
    int job_count = 0;
    // Even: the step of that number is out; odd: the caller is writing the
    // next. A helper counts itself in_step before it reads the step, so
    // that the caller never writes under it.
    std::atomic<std::uint32_t> step{0};
    std::atomic<int> in_step{0};
    // Job i of the step is taken once claimed[i] is set. Each thread looks
    // through the jobs in an order of its own (see render_pool_run), so that
    // a step like the one before gives each thread the jobs it had then:
    // what a job works on stays in that processor's caches.
    std::atomic<bool> claimed[MAX_STEP_JOBS] = {};
    std::atomic<int> jobs_done{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> ending{false};
    // What each helper is started with: its pool and its place among the
    // threads (the caller's is 0).
    struct Seat {
        RenderPool* pool;
        int number;
    } seat[MAX_RENDER_THREADS - 1] = {};
};

// The threads a pool would have to use every processor this process may
// use, at most MAX_RENDER_THREADS, and no more than the environment's
// INTRO_RENDER_THREADS when that is a count from 1 up.
int render_threads_available();

// Starts a pool of `threads` threads (1 to MAX_RENDER_THREADS): the caller
// and threads - 1 helpers. With 1 nothing is started. Returns false, with
// the system's reason, when a thread or the semaphore was refused: the pool
// then has what was started (pool.threads says how many) and works as well.
bool render_pool_start(RenderPool& pool, int threads, std::string& reason);

// Ends and joins the helpers; the pool is then as a fresh one.
void render_pool_stop(RenderPool& pool);

// Stops a pool on every way out of the scope that started it.
struct RenderPoolStop {
    RenderPool& pool;
    ~RenderPoolStop() { render_pool_stop(pool); }
};

// Runs job(work, 0) to job(work, job_count - 1) (at most MAX_STEP_JOBS)
// on the caller and the helpers, each once; returns when all have ended,
// what they wrote then visible to the caller (and to the next step's jobs).
// The caller takes the jobs from the first on, the first helper from the
// last back, any further helper from a place of its own on: steps listed
// alike give each thread the same jobs, except where the first two meet.
// Only one thread hands steps to a pool.
void render_pool_run(RenderPool& pool, int job_count, void (*job)(void* work, int index), void* work);

}  // namespace audio
