// Figures of the intro on this machine's GL and sound path: the time from
// start to the first presented frame (the question left out), the time per
// frame at 1920x1080, and, with --playback, the late frames over the whole
// song while frames are drawn on both cores.
//
// Built on the shell's platform, so it measures whichever backend the build
// has. On X11 it needs a display; without one it starts Xvfb for itself.
// With SDL the sound goes to its "dummy" driver (paced like a device) unless
// SDL_AUDIODRIVER says otherwise.
#if !defined(_WIN32)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "render/render.h"
#include "shell/intro.h"
#include "shell/platform.h"
#include "synth/synth.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

#if defined(_WIN32)
void stop_xvfb() {}
#else
pid_t own_xvfb = 0;

// Starts Xvfb on the first free display number from 50 and points DISPLAY
// at it. Returns false when none would start.
bool start_xvfb() {
    for (int display = 50; display < 150; ++display) {
        char lock[64], socket[64], name[16], probe[96];
        std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", display);
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", display);
        if (access(lock, F_OK) == 0 || access(socket, F_OK) == 0) continue;
        std::snprintf(name, sizeof name, ":%d", display);
        char xvfb[] = "Xvfb", screen[] = "-screen", zero[] = "0", size[] = "1920x1080x24", nolisten[] = "-nolisten",
             tcp[] = "tcp", noreset[] = "-noreset";
        char* argv[] = {xvfb, name, screen, zero, size, nolisten, tcp, noreset, nullptr};
        if (posix_spawnp(&own_xvfb, "Xvfb", nullptr, nullptr, argv, environ) != 0) return false;
        std::snprintf(probe, sizeof probe, "xdpyinfo -display %s >/dev/null 2>&1", name);
        for (int attempt = 0; attempt < 150; ++attempt) {
            if (std::system(probe) == 0) {
                setenv("DISPLAY", name, 1);
                return true;
            }
            int status;
            if (waitpid(own_xvfb, &status, WNOHANG) == own_xvfb) break;  // lost the race for this number
            usleep(100000);
        }
        kill(own_xvfb, SIGTERM);
        waitpid(own_xvfb, nullptr, 0);
        own_xvfb = 0;
    }
    return false;
}

void stop_xvfb() {
    if (own_xvfb == 0) return;
    kill(own_xvfb, SIGTERM);
    waitpid(own_xvfb, nullptr, 0);
}
#endif

shell::WindowInfo window_info = shell::WINDOW_INFO_AT_START;

void present(std::int32_t elapsed) {
    render::draw_frame(elapsed);
    shell::swap_buffers(&window_info);
    glFinish();  // the frame is on the screen, not queued
}

// The time per frame, over frames drawn one after the other.
void measure_frames() {
    constexpr int FRAMES = 10;
    std::vector<double> times;
    const std::uint32_t start = shell::clock_ms();
    for (int frame = 0; frame < FRAMES; ++frame) {
        const Clock::time_point before = Clock::now();
        shell::pump_messages(&window_info);
        present(static_cast<std::int32_t>(shell::clock_ms() - start));
        times.push_back(milliseconds_since(before));
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double time : times) sum += time;
    std::printf("time per frame at %dx%d: median %.0f ms, mean %.0f ms, fastest %.0f ms, slowest %.0f ms "
                "(%d frames, %.1f frames a second)\n",
                1920, 1080, times[FRAMES / 2], sum / FRAMES, times.front(), times.back(), FRAMES,
                1000.0 * FRAMES / sum);
}

// The frame loop's passes until the song has played through and a second
// more, then the count of frames the device reached before the render
// thread had written them.
int measure_playback(std::uint32_t start) {
    const double song_seconds = double(synth::SONG_FRAMES) / synth::SAMPLE_RATE;
    std::printf("playing the whole song (%.2f s) while drawing frames...\n", song_seconds);
    std::fflush(stdout);
    const std::uint32_t end = static_cast<std::uint32_t>(song_seconds * 1000) + 1000;
    std::uint32_t render_done_ms = 0;
    for (std::uint32_t elapsed = 0; elapsed < end; elapsed = shell::clock_ms() - start) {
        if (shell::pump_messages(&window_info)) break;
        render::draw_frame(static_cast<std::int32_t>(elapsed));
        shell::swap_buffers(&window_info);
        shell::sleep_ms(1);
        if (render_done_ms == 0 && audio::frames_rendered() == synth::SONG_FRAMES)
            render_done_ms = shell::clock_ms() - start;
    }
    const audio::PlaybackReport report = audio::playback_report();
    if (!report.device_open) {
        std::printf("no sound device: nothing was played\n");
        return 1;
    }
    std::printf("device position: %u frames (%.2f s)\n", report.position, report.position / double(synth::SAMPLE_RATE));
    if (render_done_ms != 0)
        std::printf("render thread: the whole song in %.2f s while frames were drawn (%.0fx real time)\n",
                    render_done_ms / 1000.0, song_seconds * 1000.0 / render_done_ms);
    std::printf("late frames over the whole song: %u (goal 0)\n", report.late_frames);
    return report.position >= synth::SONG_FRAMES ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool playback = argc == 2 && std::strcmp(argv[1], "--playback") == 0;
    if (argc > 2 || (argc == 2 && !playback)) {
        std::fprintf(stderr, "usage: intro-bench [--playback]\n");
        return 2;
    }
#if defined(_WIN32)
    if (playback) {
        std::fprintf(stderr, "intro-bench: --playback needs a device that counts late frames (the SDL backend)\n");
        return 2;
    }
#else
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        if (!start_xvfb()) {
            std::fprintf(stderr, "intro-bench: no display, and Xvfb would not start\n");
            return 1;
        }
        std::printf("display: Xvfb %s, 1920x1080x24, started for this run\n", std::getenv("DISPLAY"));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#endif

    const Clock::time_point start = Clock::now();
    if (!shell::window_init(&window_info)) {
        shell::window_end(&window_info);
        stop_xvfb();
        return 1;
    }
    const double window_ms = milliseconds_since(start);
    if (!render::intro_init(shell::resolve_gl_function, shell::show_plain_message)) {
        std::fprintf(stderr, "intro-bench: missing GL entry point %s\n", render::missing_gl_function());
        shell::window_end(&window_info);
        stop_xvfb();
        return 1;
    }
    const double shader_ms = milliseconds_since(start) - window_ms;
    audio::sound_start();
    const double sound_ms = milliseconds_since(start) - window_ms - shader_ms;
    const std::uint32_t loop_start = shell::clock_ms();
    present(0);
    const double total_ms = milliseconds_since(start);
    std::printf("GL: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("start to first presented frame: %.0f ms (window and context %.0f ms, shader program %.0f ms, "
                "sound start %.1f ms, first frame %.0f ms)\n",
                total_ms, window_ms, shader_ms, sound_ms, total_ms - window_ms - shader_ms - sound_ms);

    int result = 0;
    if (playback)
        result = measure_playback(loop_start);
    else
        measure_frames();

    shell::window_end(&window_info);
    stop_xvfb();
    std::fflush(stdout);
    // The render thread and the device are still running: end without exit handlers.
    std::_Exit(result);
}
