// intro-player: the scene and the song under a transport, over the
// player's platform (player/platform.h) and its sound (player_sound.h).
// Written once whatever the backend; the program holds one Player, a
// benchmark drives its passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/device.h"
#include "audio/transport_playback.h"
#include "player/options.h"
#include "player/platform.h"
#include "player/player_sound.h"
#include "player/shader_watch.h"
#include "player/transport.h"
#include "synth/synth.h"

namespace player {

// The latest few durations, for medians.
struct RecentTimes {
    static constexpr int SIZE = 15;
    double ns[SIZE];
    int count;
    int next;
};

struct Player {
    PlayerOptions options;
    PlayerSound* sound;
    PlayerWindow window;
    // What the device calls, for its next frames: the transport's playback
    // unless a benchmark puts its own in front (set before player_start).
    audio::FeedFrames feed;
    void* feed_state;
    bool render_failure_said;  // the render failed and the player has said so
    Transport transport;
    // The scene's source.
    std::string shader_name;  // "built-in" or the file's name
    bool watching;
    ShaderWatch watch;
    bool shader_failed;
    std::vector<std::string> shader_error;  // the log in the file's lines, or why it cannot be read
    std::uint32_t scenes_built;             // programs built from the file's text so far
    // What is on the screen.
    bool hud_visible;
    bool redraw;
    std::int32_t drawn_ms;
    bool drawn_waiting;
    std::uint64_t progress_drawn_ns;
    std::uint32_t drawn_rendered;  // the rendered part the HUD last showed
    RecentTimes draw_times;      // the scene, drawn and finished
    RecentTimes present_times;   // from taking the frame's time to the frame presented
    RecentTimes frame_intervals;
    bool gave_up_last;  // the latest frame was given up for a press
    bool quit;
    // The latest frame presented, for benchmarks.
    std::uint64_t presented_ns;
    std::uint64_t sampled_ns;  // when its time was taken
    std::uint32_t shown_position;
    std::uint64_t frames_presented;
};

// Starts the render thread, the window, the scene, the sound and the
// transport. Returns EXIT_OK to go on; otherwise the exit code, with the
// reason on standard error and everything opened closed again.
int player_start(Player& player, PlayerSound& sound, const PlayerOptions& options);

// One pass: input, the shader file, and a frame when there is anything new
// to show; paused, it waits for input. False once the user has quit.
bool player_step(Player& player);

// Stops the sound (the device, then the render thread) and closes the
// window.
void player_end(Player& player);

// The whole run; returns the exit code.
int run_player(const PlayerOptions& options);

// The frame the song has reached at `now_ns` (with the lead: as it will
// be that much later, if it plays), by the transport and the device's report.
std::uint32_t current_position(const Player& player, const audio::TransportReport& report, std::uint64_t now_ns,
                               std::uint64_t lead_ns);

}  // namespace player
