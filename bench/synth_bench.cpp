// Prints how fast the synthesizer renders: the whole song (frames per second
// and the ratio to real time, median of several runs) and the first tick,
// which is all that playback waits for before the song starts.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/pooled_render.h"
#include "bench/bench_stats.h"
#include "synth/fast_path/fast_path.h"
#include "synth/song.h"
#include "synth/synth.h"

using bench::Clock;
using bench::median;
using bench::seconds_since;

namespace {

// The whole song on one thread and on a pool of `threads` in turn, each
// run on a fresh machine, in calls of a pattern as intro-capture makes
// them: medians of each and their ratio.
int compare_pooled(int threads, int runs) {
    // Two floats for each frame of the song, allocated once and shared by both ways. The vector
    // zero-fills it here, so the first run is not charged for that.
    std::vector<float> buffer(std::size_t{synth::SONG_FRAMES} * 2);
    auto render = std::make_unique<audio::PooledRender>();
    auto pool = std::make_unique<audio::RenderPool>();
    std::string reason;
    // A pool that comes up short is reported, not fatal: the runs go on, and the results print
    // pool->threads instead of the number asked for.
    if (!audio::render_pool_start(*pool, threads, reason))
        std::fprintf(stderr, "synth-bench: %d threads asked, %d started: %s\n", threads, pool->threads, reason.c_str());
    // Declared after the pool, so it is destroyed first, while the pool it refers to still exists.
    const audio::RenderPoolStop stop_pool{*pool};
    constexpr std::uint32_t CALL_FRAMES = 16 * synth::TICK_LENGTH;
    std::vector<double> alone, pooled, alone_cpu, pooled_cpu;
    for (int run = 0; run < runs; ++run) {
        // Both ways take a turn within each run, so a slow spell of the machine tends to touch
        // both medians instead of only one.
        for (const bool on_pool : {false, true}) {
            auto machine = std::make_unique<synth::Synth>();
            synth::synth_load(*machine, synth::builtin_song);
            // On POSIX systems clock() adds up the processor time of all the process's threads, so
            // the pool's work counts too; Clock gives the elapsed time.
            const std::clock_t cpu_start = std::clock();
            const auto start = Clock::now();
            // The pooled way calls until it gets false, each time writing where the machine has
            // got to: at frames_rendered = 1000 the next sample goes to float 2000, as a frame is
            // two floats. The single thread renders the song in one call.
            if (on_pool)
                while (audio::pooled_render_next(*pool, *render, *machine,
                                                 buffer.data() + 2 * std::size_t{machine->frames_rendered}, CALL_FRAMES)) {
                }
            else
                synth::synth_render_next(*machine, buffer.data(), synth::SONG_FRAMES);
            (on_pool ? pooled : alone).push_back(seconds_since(start));
            (on_pool ? pooled_cpu : alone_cpu).push_back(double(std::clock() - cpu_start) / CLOCKS_PER_SEC);
        }
        std::fprintf(stderr, "run %d: one thread %.3f s, %d threads %.3f s\n", run + 1, alone.back(), pool->threads,
                     pooled.back());
    }
    std::printf("whole song on one thread: %.3f s (median of %d runs)\n", median(alone), runs);
    std::printf("whole song on %d threads: %.3f s (median of %d runs, taken in turn)\n", pool->threads, median(pooled),
                runs);
    // The ratio of the two medians, not the median of each run's ratio: 2.0 s alone and 0.5 s
    // pooled give 4.00 x.
    std::printf("speed-up: %.2f x\n", median(alone) / median(pooled));
    // On a busy machine the threads wait for processors: what they spend
    // says more than how long they took.
    std::printf("processor time: %.3f s on one thread, %.3f s on %d threads (medians)\n", median(alone_cpu),
                median(pooled_cpu), pool->threads);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: synth-bench [--general] [RUNS [FRAMES]]\n"
            "       synth-bench --pooled [THREADS [RUNS]]\n"
            "Renders the built-in song RUNS times (default 5) and prints the median time, frames per second\n"
            "and the ratio to real time, then the time to the first tick. FRAMES renders only the song's\n"
            "first frames (for counting instructions under a profiler). --general renders through the\n"
            "general interpreter instead of the built-in song's fast path. --pooled renders the song on one\n"
            "thread and on THREADS (default: every processor) in turn, RUNS times each (default 7), and\n"
            "prints the medians and the speed-up.\n");
        return 0;
    }
    // A count that is not a number reads as 0 and is raised to 1, so there is at least one thread
    // and one run to take a median of.
    if (argc > 1 && std::strcmp(argv[1], "--pooled") == 0)
        return compare_pooled(argc > 2 ? std::max(1, std::atoi(argv[2])) : audio::render_threads_available(),
                              argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
    const synth::RenderPath path =
        argc > 1 && std::strcmp(argv[1], "--general") == 0 ? synth::RenderPath::general : synth::RenderPath::fastest;
    // Drops the flag so that RUNS and FRAMES are found at the same places with or without it: in
    // "--general 3 4800", argv[1] becomes "3" and argv[2] "4800".
    if (path == synth::RenderPath::general) {
        --argc;
        ++argv;
    }
    const int song_runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Capped at the song's length, which is what the buffer below has room for.
    const std::uint32_t frames =
        argc > 2 ? std::min<std::uint32_t>(std::strtoul(argv[2], nullptr, 10), synth::SONG_FRAMES) : synth::SONG_FRAMES;
    // With a shorter FRAMES the first-tick runs are left out, so a profiler does not count them;
    // first_tick then stays empty, and main returns before taking its median.
    const int tick_runs = frames == synth::SONG_FRAMES ? 51 : 0;
    std::vector<float> buffer(std::size_t{synth::SONG_FRAMES} * 2);
    const double song_seconds = synth::SONG_FRAMES / double(synth::SAMPLE_RATE);

    std::vector<double> first_tick;
    for (int run = 0; run < tick_runs; ++run) {
        // Rendering moves a machine forward, so each run needs a new one to meet the first tick
        // again. Making and loading it stays outside the timed part.
        auto machine = std::make_unique<synth::Synth>();
        synth::synth_load(*machine, synth::builtin_song, path);
        const auto start = Clock::now();
        synth::synth_render_next(*machine, buffer.data(), synth::TICK_LENGTH);
        first_tick.push_back(seconds_since(start));
    }

    std::vector<double> whole;
    for (int run = 0; run < song_runs; ++run) {
        auto machine = std::make_unique<synth::Synth>();
        synth::synth_load(*machine, synth::builtin_song, path);
        const auto start = Clock::now();
        synth::synth_render_next(*machine, buffer.data(), frames);
        whole.push_back(seconds_since(start));
        // Progress goes to standard error, which leaves standard output to the results.
        std::fprintf(stderr, "run %d: %.3f s\n", run + 1, whole.back());
    }

    const double song_time = median(whole);
    // The figures further down are for the whole song, so a partial render ends here.
    if (frames != synth::SONG_FRAMES) {
        std::printf("first %u frames: %.3f s (median of %d runs)\n", frames, song_time, song_runs);
        return 0;
    }
    std::printf("whole song: %u frames in %.3f s (median of %d runs, min %.3f s)\n", synth::SONG_FRAMES, song_time,
                song_runs, *std::min_element(whole.begin(), whole.end()));
    // Song length over render time: 200 s of music rendered in 2 s is 100.0 x real time.
    std::printf("  %.0f frames per second, %.1f x real time (%.2f s of music)\n", synth::SONG_FRAMES / song_time,
                song_seconds / song_time, song_seconds);
    if (path == synth::RenderPath::fastest)
        std::printf("fast path compiled for: %s (chosen from the processor's feature bits)\n", synth::fast_path_level());
    std::printf("first tick: %u frames in %.3f ms (median of %d fresh machines)\n", synth::TICK_LENGTH,
                median(first_tick) * 1e3, tick_runs);
    return 0;
}
