// Prints how long a frame of the scene takes to draw and read back at
// 640x360, 1920x1080 and 3840x2160, each plain and supersampled 2 x 2, and
// at the two larger sizes motion-blurred (8 sub-frames, the most a 180
// degree shutter at 60 fps takes), headless through the same calls the
// capture tools make, and what that comes to for a capture of the whole
// song at 60 frames per second.
//
// A frame's cost depends on the moment of the song (how far the rays march),
// so each size is timed at moments spread evenly over the song: the median
// of a few runs at each moment, then the mean of those over the moments
// stands for the whole song. Beside the wall-clock time it prints the
// processor time (this process's threads, the driver's drawing threads among
// them), which other load on a shared machine disturbs much less, and the
// whole song at that processor time spread over all cores: what a software
// driver such as llvmpipe, which draws on every core, takes on an otherwise
// idle machine. The ratio to the plain frame is taken on processor time.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_stats.h"
#include "render/headless_scene.h"

namespace {

using bench::Clock;
using bench::median;
using bench::seconds_since;

constexpr int SONG_MS = 165710;
constexpr int CAPTURE_FPS = 60;
// Frames of a 60 fps capture from 0 up to the song's end.
constexpr int SONG_FRAMES = SONG_MS * CAPTURE_FPS / 1000 + 1;

// Processor time used so far by all of this process's threads.
double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

struct Case {
    int width;
    int height;
    int supersample;
    int motion_blur;  // sub-frames
};

constexpr Case CASES[] = {
    {640, 360, 1, 1},   {640, 360, 2, 1},   {1920, 1080, 1, 1}, {1920, 1080, 2, 1},
    {1920, 1080, 1, 8}, {3840, 2160, 1, 1}, {3840, 2160, 2, 1}, {3840, 2160, 1, 8},
};

// The sub-frames of a blurred frame at `mm`: 1000 / 60 x 180 / 360 ms of
// shutter spread over `count` of them, as intro-capture's --motion-blur
// takes them at 60 fps.
std::vector<std::int32_t> exposure(int mm, int count) {
    std::vector<std::int32_t> times;
    for (int i = 0; i < count; ++i) times.push_back(mm + (i * 1000 + 60 * count) / (120 * count));
    return times;
}

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: draw-bench [--runs N] [--moments N] [--width W]\n"
                 "Times drawing one frame of the scene and reading it back, headless, at\n"
                 "640x360, 1920x1080 and 3840x2160 (or only the width W), plain, supersampled\n"
                 "2x2 and (the larger two) motion-blurred over 8 sub-frames, at N moments\n"
                 "spread evenly over the song, and prints the time per frame (median of the\n"
                 "runs at each moment, then the mean over the moments) and what a capture of\n"
                 "the whole song at 60 fps (%d frames) comes to; beside them the processor\n"
                 "time per frame, and the whole song at that time spread over all cores (a\n"
                 "software driver on an idle machine). Defaults: 3 runs, 6 moments.\n",
                 SONG_FRAMES);
}

std::string duration_text(double seconds) {
    char text[64];
    const long whole = static_cast<long>(seconds + 0.5);
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld h %02ld min", whole / 3600, whole % 3600 / 60);
    } else if (whole >= 60) {
        std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int moments = 6;
    int only_width = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc || (arg != "--runs" && arg != "--moments" && arg != "--width")) {
            usage(stderr);
            return 2;
        }
        const int value = std::atoi(argv[++i]);
        if (value < 1) {
            usage(stderr);
            return 2;
        }
        (arg == "--runs" ? runs : arg == "--moments" ? moments : only_width) = value;
    }

    // The target is sized anew for each case.
    render::HeadlessScene scene;
    std::string error;
    if (!render::headless_scene_open(scene, 16, 16, 1, error)) {
        std::fprintf(stderr, "draw-bench: %s\n", error.c_str());
        return 1;
    }

    std::printf("draw-bench: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("one frame drawn and read back, headless; median of %d runs at each of %d moments, mean over them\n",
                runs, moments);
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("whole song: %d frames (60 fps) as measured, and at the processor time spread over %ld idle cores\n\n",
                SONG_FRAMES, cores);
    std::printf("%-10s %-11s %10s %19s %12s %9s   %-16s %s\n", "size", "samples", "per frame", "moments (min-max)",
                "processor", "vs plain", "whole song", "on idle cores");

    double plain_processor = 0;
    for (const Case& c : CASES) {
        if (only_width != 0 && c.width != only_width) continue;
        char samples[32] = "1";
        if (c.supersample > 1) std::snprintf(samples, sizeof samples, "%dx%d", c.supersample, c.supersample);
        if (c.motion_blur > 1) std::snprintf(samples, sizeof samples, "blur %d", c.motion_blur);
        scene.supersample = c.supersample;
        if (!render::headless_scene_resize(scene, c.width, c.height, error)) {
            std::printf("%4dx%-5d %-12s %s\n", c.width, c.height, samples, error.c_str());
            continue;
        }
        std::vector<std::uint8_t> rgba(std::size_t(c.width) * std::size_t(c.height) * 4);
        // One frame untimed: the driver's first draw at a size sets things up.
        render::headless_scene_draw(scene, 0, rgba.data());

        double mean = 0;
        double processor_mean = 0;  // all threads' processor time
        double fastest = 1e30;
        double slowest = 0;
        for (int moment = 0; moment < moments; ++moment) {
            // The middle of each of `moments` equal parts of the song.
            const int mm = static_cast<int>((moment + 0.5) * SONG_MS / moments);
            std::vector<double> times;
            std::vector<double> processor_times;
            for (int run = 0; run < runs; ++run) {
                const std::vector<std::int32_t> times_drawn = exposure(mm, c.motion_blur);
                const double processor_start = processor_seconds();
                const Clock::time_point start = Clock::now();
                render::draw_scene_rgba(scene.scene, scene.target, times_drawn, c.supersample, scene.sums,
                                        rgba.data());
                times.push_back(seconds_since(start));
                processor_times.push_back(processor_seconds() - processor_start);
            }
            const double at_moment = median(times);
            mean += at_moment / moments;
            processor_mean += median(processor_times) / moments;
            fastest = std::min(fastest, at_moment);
            slowest = std::max(slowest, at_moment);
        }
        if (c.supersample == 1 && c.motion_blur == 1) plain_processor = processor_mean;

        char range[48];
        std::snprintf(range, sizeof range, "%.3f-%.3f s", fastest, slowest);
        char ratio[16] = "";
        if ((c.supersample > 1 || c.motion_blur > 1) && plain_processor > 0) {
            std::snprintf(ratio, sizeof ratio, "%.2fx", processor_mean / plain_processor);
        }
        std::printf("%4dx%-5d %-11s %8.3f s %19s %10.3f s %9s   %-16s %s\n", c.width, c.height, samples, mean,
                    range, processor_mean, ratio, duration_text(mean * SONG_FRAMES).c_str(),
                    duration_text(processor_mean / double(cores) * SONG_FRAMES).c_str());
        std::fflush(stdout);
    }
    render::headless_scene_close(scene);
    return 0;
}
