// Prints what `intro-capture video` costs beside drawing the same frames
// alone: both times (medians over runs, taken alternately so that other
// load on the machine falls on both alike) and their ratio, at 1920x1080 and
// 640x360. Drawing alone is each frame drawn to the end; a capture is the
// whole of it: the encoder started and finished, the sound rendered from the
// song's start, every frame drawn, read back and encoded into a file, and
// the file synced and read back to check it.
// Beside the wall-clock times it prints the processor time (this process's
// threads, the driver's among them, and the encoder's process), which other
// load on a shared machine disturbs much less.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_stats.h"
#include "render/render.h"
#include "render/headless_scene.h"
#include "capture/video/video_capture.h"

namespace {

using bench::Clock;
using bench::median;
using bench::seconds_since;

// Processor time used so far by this process and by its children that have
// been waited for.
double processor_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec * 1e-6;
    }
    return total;
}

struct Case {
    int width;
    int height;
    int frames;
};

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: capture-bench [--runs N] [--frames-1080 N] [--frames-360 N]\n"
                 "Times drawing N frames alone and capturing the same N frames as an MP4\n"
                 "(60 fps from the song's start), alternately, and prints the medians and\n"
                 "their ratio, in wall-clock and in processor time. Defaults: 5 runs, 60 frames\n"
                 "at 1920x1080, 240 at 640x360.\n");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    Case cases[] = {{1920, 1080, 60}, {640, 360, 240}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            usage(stderr);
            return 2;
        }
        const int value = std::atoi(argv[++i]);
        if (value < 1 || (arg != "--runs" && arg != "--frames-1080" && arg != "--frames-360")) {
            usage(stderr);
            return 2;
        }
        (arg == "--runs" ? runs : arg == "--frames-1080" ? cases[0].frames : cases[1].frames) = value;
    }
    capture::VideoTools tools;
    std::string error;
    if (!capture::find_video_tools(tools, error)) {
        std::fprintf(stderr, "capture-bench: %s\n", error.c_str());
        return 1;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    std::string output_name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/capture-bench-XXXXXX";
    const int output_fd = mkstemp(output_name.data());
    if (output_fd < 0) {
        std::perror("capture-bench: a file to capture into");
        return 1;
    }
    unlink(output_name.c_str());

    std::printf("capture cost beside drawing alone, medians of %d runs taken alternately\n", runs);
    for (const Case& c : cases) {
        render::HeadlessScene scene;
        if (!render::headless_scene_open(scene, c.width, c.height, 1, error)) {
            std::fprintf(stderr, "capture-bench: %s\n", error.c_str());
            return 1;
        }
        capture::VideoRequest request;
        request.width = c.width;
        request.height = c.height;
        request.fps = 60;
        // From the start, so that the sound rendered is only what is
        // captured, as in a capture of the whole intro; the scene costs
        // about the same to draw at any moment.
        request.from_microseconds = 0;
        request.to_microseconds = request.from_microseconds + c.frames * 1000000LL / request.fps;
        const std::uint32_t frames = capture::video_frame_count(request);
        // The first draw compiles the shader's variants in the driver.
        const render::SceneView view = render::scene_view(c.width, c.height);
        render::offscreen_bind(scene.target);
        render::sized_scene_draw(scene.scene, view, video_frame_milliseconds(request, 0));
        glFinish();

        std::vector<double> drawing;
        std::vector<double> capturing;
        std::vector<double> drawing_processor;
        std::vector<double> capturing_processor;
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            double processor_start = processor_seconds();
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                render::sized_scene_draw(scene.scene, view, capture::video_frame_milliseconds(request, frame));
                glFinish();
            }
            drawing.push_back(seconds_since(start));
            drawing_processor.push_back(processor_seconds() - processor_start);

            if (ftruncate(output_fd, 0) != 0 || lseek(output_fd, 0, SEEK_SET) != 0) {
                std::perror("capture-bench: emptying the output");
                return 1;
            }
            start = Clock::now();
            processor_start = processor_seconds();
            // The capture as intro-capture makes it: into a file, read back.
            const capture::VideoOutput output{output_fd, true, "the benchmark's file"};
            if (!capture::capture_video(request, scene, tools, output, capture::Patience{}, nullptr, nullptr, error)) {
                std::fprintf(stderr, "capture-bench: %s\n", error.c_str());
                return 1;
            }
            capturing.push_back(seconds_since(start));
            capturing_processor.push_back(processor_seconds() - processor_start);
            std::fprintf(stderr, "%dx%d run %d: drawing %.3f s (processor %.3f s), capture %.3f s (processor %.3f s)\n",
                         c.width, c.height, run + 1, drawing.back(), drawing_processor.back(), capturing.back(),
                         capturing_processor.back());
        }
        render::headless_scene_close(scene);
        const double draw_time = median(drawing);
        const double capture_time = median(capturing);
        std::printf("%dx%d, %u frames: drawing %.3f s (%.1f ms a frame), capture %.3f s (%.1f ms a frame), "
                    "ratio %.3f\n",
                    c.width, c.height, frames, draw_time, draw_time * 1e3 / frames, capture_time,
                    capture_time * 1e3 / frames, capture_time / draw_time);
        const double draw_processor = median(drawing_processor);
        const double capture_processor = median(capturing_processor);
        std::printf("  processor time: drawing %.3f s, capture %.3f s, ratio %.3f\n", draw_processor,
                    capture_processor, capture_processor / draw_processor);
    }
    close(output_fd);
    return 0;
}
