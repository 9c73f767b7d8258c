// Figures of intro-player on this machine's GL and sound path:
//   - frames a second at 1280x720 with --scale 1, 0.5 and 0.25;
//   - over a minute of play, the largest gap between the time a frame shows
//     and where the sound device is when that frame is presented;
//   - from a key press (Right, at a random moment) to the first frame
//     presented at the new time, against the time a frame takes to draw;
//   - from the scene's file saved to the first frame drawn with it;
//   - the frames a second that --fps 10, 30 and 60 give a scene cheap
//     enough to allow them.
//
// Drives the player's own passes (player_start, player_step) on its SDL2
// backend, on a drawing thread of its own while the main thread takes the
// window's events, as intro-player does. Needs a display; without one it
// starts Xvfb for itself. The sound goes to SDL's "dummy" driver (paced like
// a device) unless SDL_AUDIODRIVER says otherwise.
#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/device.h"
#include "bench/bench_stats.h"
#include "bench/own_display.h"
#include "player/player.h"
#include "player/scene_gl.h"
#include "render/scene_shader.h"

namespace {

constexpr double NS_PER_MS = 1e6;

// Every call of the device: when it came, where it started, how far it played.
struct DeviceCall {
    std::uint64_t time_ns;
    std::uint32_t position;
    std::uint32_t advanced;
    audio::Loop loop;
};
constexpr std::size_t MAX_CALLS = 1 << 16;
DeviceCall device_calls[MAX_CALLS];
std::atomic<std::size_t> device_call_count{0};

struct FeedState {
    audio::TransportPlayback* playback;
};
FeedState feed_state;

// The player's feed, noting each call: no lock, no allocation.
void noting_feed(void* state, float* out, std::uint32_t frame_count, std::uint64_t now_ns) {
    audio::TransportPlayback& playback = *static_cast<FeedState*>(state)->playback;
    audio::play_transport_frames(playback, out, frame_count, now_ns);
    audio::TransportReport report;
    if (!audio::shared_read(playback.report, report)) return;
    const std::size_t index = device_call_count.load(std::memory_order_relaxed);
    if (index >= MAX_CALLS) return;
    device_calls[index] = {now_ns, report.position, report.advanced, report.loop};
    device_call_count.store(index + 1, std::memory_order_release);
}

// Where the device was at `t`: between the two calls around it, at the
// pace it actually kept from one to the next.
bool device_position_at(std::uint64_t t, std::size_t calls, double& position) {
    const DeviceCall* after = std::upper_bound(device_calls, device_calls + calls, t,
                                               [](std::uint64_t time, const DeviceCall& call) { return time < call.time_ns; });
    if (after == device_calls || after == device_calls + calls) return false;
    const DeviceCall& before = after[-1];
    if (before.advanced == 0 || after->time_ns <= before.time_ns) return false;  // held: no pace to follow
    const double fraction = double(t - before.time_ns) / double(after->time_ns - before.time_ns);
    position = before.position + fraction * before.advanced;
    return true;
}

player::PlayerSound sound;
player::Player the_player;

void push_right_key() {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_RIGHT;
    event.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    event.key.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}

// One frame drawn whole, or in pieces sized by the cost of a pixel as the
// player draws every frame (each finished before the next), and presented;
// its time in ms. `pieces` counts them.
double draw_frame_ms(player::Player& p, std::int32_t ms, double scale, bool in_pieces, int& pieces) {
    int width = 0, height = 0;
    player::drawable_size(p.screen.window, width, height);
    const auto start = bench::Clock::now();
    const player::ScenePicture picture = player::scene_picture(width, height, scale);
    pieces = 0;
    if (in_pieces) {
        player::FramePieces frame;
        player::pieces_begin(frame, picture.width, picture.height);
        while (!player::pieces_done(frame)) {
            const player::PieceRect piece = player::next_piece(frame, p.screen.cost, player::PIECE_BUDGET_NS);
            const auto piece_start = bench::Clock::now();
            player::draw_scene_piece(ms, picture, piece);
            player::finish_drawing();
            player::cost_measured(p.screen.cost, piece, std::uint64_t(bench::seconds_since(piece_start) * 1e9));
            ++pieces;
        }
    } else {
        player::draw_scene_piece(ms, picture, {0, 0, picture.width, picture.height});
        player::finish_drawing();
        pieces = 1;
    }
    player::present_scene(picture, width, height);
    player::swap_buffers(p.screen.window);
    player::finish_drawing();
    return bench::seconds_since(start) * 1000;
}

// Frames a second at the window's size, drawn one after the other; and
// what drawing in pieces costs.
void measure_scales(player::Player& p) {
    int width = 0, height = 0, pieces = 0;
    player::drawable_size(p.screen.window, width, height);
    for (int frame = 0; frame < 2; ++frame) draw_frame_ms(p, 33000, 1, false, pieces);  // warming up
    for (double scale : {1.0, 0.5, 0.25}) {
        std::vector<double> ms;
        for (int frame = 0; frame < 10; ++frame) ms.push_back(draw_frame_ms(p, 33000 + 17 * frame, scale, false, pieces));
        const double median = bench::median(ms);
        std::printf("frames at %dx%d, --scale %.2g: median %.1f ms, %.1f frames a second (%zu frames)\n", width, height,
                    scale, median, 1000 / median, ms.size());
    }
    // Whole and in pieces, alternately, so that both see the same load.
    std::vector<double> whole, in_pieces, ratios, piece_counts;
    for (int frame = 0; frame < 20; ++frame) {
        whole.push_back(draw_frame_ms(p, 33000 + 17 * frame, 1, false, pieces));
        in_pieces.push_back(draw_frame_ms(p, 33000 + 17 * frame, 1, true, pieces));
        piece_counts.push_back(pieces);
        ratios.push_back(in_pieces.back() / whole.back());
    }
    std::printf("a frame at --scale 1 in pieces of about %.0f ms (as the player draws every frame; median %.0f "
                "pieces): median %.1f ms against %.1f ms whole; median ratio of neighbours x%.3f\n",
                player::PIECE_BUDGET_NS / NS_PER_MS, bench::median(piece_counts), bench::median(in_pieces),
                bench::median(whole), bench::median(ratios));
}

struct Presented {
    std::uint64_t presented_ns;
    std::uint64_t sampled_ns;
    std::uint32_t position;
    double draw_ms;
};

Presented latest_frame(const player::Player& p) {
    const player::FrameMeasures& measures = p.measures;
    const player::RecentTimes& draws = measures.draw_times;
    return {measures.presented_ns, measures.sampled_ns, measures.shown_position,
            draws.ns[(draws.next + player::RecentTimes::SIZE - 1) % player::RecentTimes::SIZE] / NS_PER_MS};
}

double largest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// Play without a press: how far each frame's time is from the sound when
// the frame is presented.
int measure_sync(player::Player& p, double seconds) {
    std::printf("playing %.0f s at %dx%d, --scale %.2g...\n", seconds, p.options.width, p.options.height,
                p.options.scale);
    std::fflush(stdout);
    std::vector<Presented> frames;
    const std::size_t first_call = device_call_count.load(std::memory_order_acquire);
    const std::uint64_t end = audio::device_clock_ns() + std::uint64_t(seconds * 1e9);
    std::uint64_t presented = p.measures.frames_presented;
    while (audio::device_clock_ns() < end && player::player_step(p)) {
        if (p.measures.frames_presented == presented) continue;
        presented = p.measures.frames_presented;
        frames.push_back(latest_frame(p));
    }
    const std::size_t calls = device_call_count.load(std::memory_order_acquire);
    std::vector<double> gaps_ms, sampled_gaps_ms, intervals_ms, draw_ms;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Presented& frame = frames[i];
        draw_ms.push_back(frame.draw_ms);
        if (i > 0) intervals_ms.push_back((frame.presented_ns - frames[i - 1].presented_ns) / NS_PER_MS);
        double device = 0;
        if (frame.sampled_ns < device_calls[first_call].time_ns || !device_position_at(frame.presented_ns, calls, device))
            continue;
        gaps_ms.push_back(std::fabs(frame.position - device) * 1000 / synth::SAMPLE_RATE);
        if (device_position_at(frame.sampled_ns, calls, device))
            sampled_gaps_ms.push_back(std::fabs(frame.position - device) * 1000 / synth::SAMPLE_RATE);
    }
    if (gaps_ms.size() < 2 || sampled_gaps_ms.empty()) {
        std::printf("too few frames measured (%zu, %zu device calls)\n", frames.size(), calls);
        return 1;
    }
    const double interval = bench::median(intervals_ms);
    std::printf("frames: %zu, median interval %.1f ms (%.1f a second), median draw %.1f ms; device calls: %zu\n",
                frames.size(), interval, 1000 / interval, bench::median(draw_ms), calls - first_call);
    std::printf("a frame's time against the sound when the frame is presented: median %.2f ms, 95th percentile "
                "%.2f ms, largest %.2f ms (goal: under one frame interval, %.1f ms; a frame that takes longer than the "
                "ones before it is late by the difference)\n",
                bench::median(gaps_ms), bench::percentile(gaps_ms, 0.95), largest(gaps_ms), interval);
    std::printf("  (against the sound when its time was taken: median %.2f ms, largest %.2f ms: the lead the player "
                "gives a frame for its drawing)\n",
                bench::median(sampled_gaps_ms), largest(sampled_gaps_ms));
    return 0;
}

// Right pressed at random moments while the song plays: the time from the
// press to the first frame presented at the new time.
int measure_presses(player::Player& p, int presses) {
    std::printf("pressing Right %d times at random moments while playing...\n", presses);
    std::fflush(stdout);
    std::vector<double> press_to_frame_ms, read_to_frame_ms, draw_ms;
    std::atomic<std::uint64_t> pushed_ns{0};
    std::atomic<bool> stop{false};
    // Presses from another thread, so that they fall anywhere in a frame.
    std::thread presser([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause_ms(300, 900);
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
            std::uint64_t none = 0;
            if (!stop.load() && pushed_ns.compare_exchange_strong(none, audio::device_clock_ns())) push_right_key();
        }
    });
    std::uint32_t moves = p.timing.transport.move_serial;
    while (static_cast<int>(press_to_frame_ms.size()) < presses) {
        // Playing, a pass reads the keys first and then draws: a press it
        // read, it shows in the frame it presents.
        const std::uint64_t pass_start = audio::device_clock_ns();
        if (!player::player_step(p)) break;
        if (p.timing.transport.move_serial == moves) continue;
        moves = p.timing.transport.move_serial;
        press_to_frame_ms.push_back((p.measures.presented_ns - pushed_ns.load()) / NS_PER_MS);
        read_to_frame_ms.push_back((p.measures.presented_ns - pass_start) / NS_PER_MS);
        draw_ms.push_back(latest_frame(p).draw_ms);
        pushed_ns.store(0);
    }
    stop.store(true);
    presser.join();
    if (press_to_frame_ms.empty()) return 1;
    const double draw = bench::median(draw_ms);
    std::printf("press to the first frame at the new time: median %.1f ms, largest %.1f ms over %zu presses "
                "(goal: within one frame's draw time, median %.1f ms: %.2f draws)\n",
                bench::median(press_to_frame_ms), largest(press_to_frame_ms), press_to_frame_ms.size(), draw,
                bench::median(press_to_frame_ms) / draw);
    std::printf("  from the press being read: median %.1f ms, largest %.1f ms (%.2f draws); before that, the band "
                "of rows being drawn when the key came\n",
                bench::median(read_to_frame_ms), largest(read_to_frame_ms), bench::median(read_to_frame_ms) / draw);
    return 0;
}

// The scene's file saved again while the song plays (the same scene, with
// another comment at its end): the time from the save to the first frame
// presented with the program built from it.
int measure_reloads(player::Player& p, const std::string& file, int saves) {
    std::printf("saving the scene's file %d times at random moments while playing...\n", saves);
    std::fflush(stdout);
    std::vector<double> save_to_frame_ms;
    std::mt19937 random(54321);
    std::uniform_int_distribution<int> pause_ms(300, 900);
    for (int save = 0; save < saves; ++save) {
        // Play on for a while, then save as an editor does: beside it, renamed over it.
        const std::uint64_t resume = audio::device_clock_ns() + std::uint64_t(pause_ms(random)) * 1'000'000;
        while (audio::device_clock_ns() < resume && player::player_step(p)) {
        }
        const std::string beside = file + ".new";
        std::FILE* out = std::fopen(beside.c_str(), "wb");
        if (!out) return 1;
        std::fprintf(out, "%s\n// saved %d\n", render::scene_shader, save);
        std::fclose(out);
        const std::uint64_t saved = audio::device_clock_ns();
        if (std::rename(beside.c_str(), file.c_str()) != 0) return 1;
        const std::uint32_t built = p.source.builds;
        const std::uint64_t presented = p.measures.frames_presented;
        while (player::player_step(p)) {
            // The frame that built the program drew with it, or the next one does.
            if (p.source.builds != built && p.measures.frames_presented != presented && p.measures.presented_ns > saved)
                break;
        }
        save_to_frame_ms.push_back((p.measures.presented_ns - saved) / NS_PER_MS);
    }
    std::printf("file saved to the first frame with its scene: median %.0f ms, largest %.0f ms over %zu saves "
                "(goal: within a second; the file is looked at every %.0f ms)\n",
                bench::median(save_to_frame_ms), largest(save_to_frame_ms), save_to_frame_ms.size(),
                player::WATCH_INTERVAL_NS / NS_PER_MS);
    return 0;
}

// A scene of one colour, drawn in a moment: --fps N is then met or not by
// the player's pacing alone.
int measure_fps_caps(player::Player& p, const std::string& file) {
    std::FILE* out = std::fopen((file + ".new").c_str(), "wb");
    if (!out) return 1;
    std::fputs("void main()\n{\n    gl_FragColor = vec4(0.2, 0.6, 1.0, 1.0);\n}\n", out);
    std::fclose(out);
    if (std::rename((file + ".new").c_str(), file.c_str()) != 0) return 1;
    const std::uint32_t built = p.source.builds;
    while (p.source.builds == built && player::player_step(p)) {
    }
    for (double fps : {0.0, 10.0, 30.0, 60.0}) {
        p.timing.pacing = player::make_frame_pacing(fps);
        constexpr double SECONDS = 4;
        const std::uint64_t first = p.measures.frames_presented;
        const std::uint64_t start = audio::device_clock_ns();
        const std::uint64_t end = start + std::uint64_t(SECONDS * 1e9);
        while (audio::device_clock_ns() < end && player::player_step(p)) {
        }
        const double seconds = double(audio::device_clock_ns() - start) / 1e9;
        const double rate = double(p.measures.frames_presented - first) / seconds;
        if (fps == 0) {
            std::printf("a one-colour scene without --fps: %.1f frames a second over %.1f s\n", rate, seconds);
        } else {
            std::printf("--fps %.0f with a one-colour scene: %.1f frames a second over %.1f s\n", fps, rate, seconds);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0 && std::atof(argv[2]) > 0) {
        seconds = std::atof(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: player-bench [--seconds N]   (N seconds of play, default 60)\n");
        return 2;
    }
    if (!bench::ensure_display("player-bench")) return 1;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);

    // The scene from a file holding the built-in text, so that saving it
    // again can be timed.
    char folder[] = "/tmp/player-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string scene_file = std::string(folder) + "/scene.glsl";
    std::FILE* scene = std::fopen(scene_file.c_str(), "wb");
    if (!scene) return 1;
    std::fputs(render::scene_shader, scene);
    std::fclose(scene);

    player::PlayerOptions options;
    options.at_given = true;
    options.at_frame = 10 * synth::SAMPLE_RATE;
    options.shader_file = scene_file;
    options.scale_automatic = false;  // the figures are at --scale 1, as before the automatic scale
    feed_state.playback = &sound.playback;
    the_player.sound.feed = noting_feed;
    the_player.sound.feed_state = &feed_state;
    if (player::player_start(the_player, sound, options) != player::EXIT_OK) {
        bench::stop_xvfb();
        return 1;
    }
    std::printf("GL: %s, %s; sound: SDL \"%s\"\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)), SDL_GetCurrentAudioDriver());
    // The measures run on the drawing thread; this one takes the window's
    // events (the presses among them) and hands them over.
    player::player_hand_over_drawing(the_player);
    int result = 0;
    std::thread drawing([&] {
        if (!player::player_drawing_begin(the_player)) {
            result = 1;
            player::player_drawing_end(the_player);
            return;
        }
        // The whole song rendered first, so that no press waits for it.
        while (player::frames_rendered(sound) < synth::SONG_FRAMES) SDL_Delay(10);
        measure_scales(the_player);
        result = measure_sync(the_player, seconds);
        // Back to 0:10: 20 presses of a second each stay within the song.
        audio::transport_send(sound.playback, player::seek_to(the_player.timing.transport, 10 * synth::SAMPLE_RATE));
        result |= measure_presses(the_player, 20);
        audio::transport_send(sound.playback, player::seek_to(the_player.timing.transport, 10 * synth::SAMPLE_RATE));
        result |= measure_reloads(the_player, scene_file, 10);
        result |= measure_fps_caps(the_player, scene_file);
        player::player_drawing_end(the_player);
    });
    while (!player::inbox_wait_drawing_ended(the_player.inbox, 0)) player::player_pump(the_player, 100);
    drawing.join();
    std::remove(scene_file.c_str());
    rmdir(folder);
    player::player_end(the_player);
    bench::stop_xvfb();
    std::fflush(stdout);
    // As the player ends: without the libraries' exit handlers (audio/process_end.h).
    std::_Exit(result);
}
