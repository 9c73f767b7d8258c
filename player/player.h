// intro-player: the scene and the song under a transport, over the
// player's platform (player/platform.h) and its sound (player_sound.h).
// Written once whatever the backend; the program holds one Player, a
// benchmark drives its passes.
//
// Two threads of ours share it. The main thread keeps the window and its
// events (player_pump) and alone decides to quit; the drawing thread owns
// the GL context and runs the passes (player_step): input handed over in
// the inbox, the transport, the shader file, and frames drawn in pieces.
// A quit waits for the drawing thread only so long: the GL call of a frame
// that never ends cannot be interrupted, so the process then ends without it
// (the player writes no files: nothing is left half-written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/device.h"
#include "audio/transport_playback.h"
#include "player/frame_pacing.h"
#include "player/frame_pieces.h"
#include "player/frame_scale.h"
#include "player/inbox.h"
#include "player/options.h"
#include "player/platform.h"
#include "player/player_sound.h"
#include "player/shader_watch.h"
#include "player/transport.h"
#include "synth/synth.h"

namespace player {

// A frame is drawn in pieces of about this long each, with a look at the
// input between them.
inline constexpr std::uint64_t PIECE_BUDGET_NS = 25'000'000;

// The sound side as the player drives it: the song's render and the device.
struct SoundSide {
    PlayerSound* sound;
    // What the device calls, for its next frames: the transport's playback
    // unless a benchmark puts its own in front (set before player_start).
    audio::FeedFrames feed;
    void* feed_state;
    bool render_failure_said;  // the render failed and the player has said so
};

// The window and the picture in it.
struct Screen {
    PlayerWindow window;
    bool scale_ok;     // the scene can be drawn at another size than the window's
    int width, height; // the drawable's, as the latest frame found it
    DrawCost cost;     // of a pixel of the current scene
    FrameScale scale;
    double drawn_scale;  // of the latest frame's picture
};

// Where the song stands and when the next frame may begin.
struct Timing {
    Transport transport;
    FramePacing pacing;
};

// The scene's source: the built-in text or a file, watched for changes.
struct SceneSource {
    std::string name;  // "built-in" or the file's name, escaped
    bool watching;
    ShaderWatch watch;
    bool failed;
    std::vector<std::string> error;  // the log in the file's lines, or why it cannot be read
    std::uint32_t builds;            // programs built from the file's text so far
};

// What is on the screen, and whether it must be drawn again.
struct Shown {
    bool hud_visible;
    bool keys_visible;  // the list of keys
    bool redraw;
    bool window_out_of_bounds;  // beyond what GL draws: no frame until the main thread has shrunk it
    std::int32_t milliseconds;
    bool waiting;
    std::uint64_t progress_ns;
    std::uint32_t rendered;  // the rendered part the HUD last showed
    bool gave_up_last;       // the latest frame was given up for a press
};

// The latest few durations, for medians.
struct RecentTimes {
    static constexpr int SIZE = 15;
    double ns[SIZE];
    int count;
    int next;
};

// How frames went: the HUD's figures, and what benchmarks read.
struct FrameMeasures {
    RecentTimes draw_times;     // the scene, drawn and finished
    RecentTimes present_times;  // from taking the frame's time to the frame presented
    RecentTimes frame_intervals;
    std::uint64_t presented_ns;  // the latest frame presented
    std::uint64_t sampled_ns;    // when its time was taken
    std::uint32_t shown_position;
    std::uint64_t frames_presented;
};

struct Player {
    PlayerOptions options;
    SoundSide sound;
    Screen screen;
    Timing timing;
    SceneSource source;
    Shown shown;
    FrameMeasures measures;
    Inbox inbox;
};

// Main thread. Starts the render thread, the window and the scene (the GL
// context current on the calling thread), the sound and the transport.
// Returns EXIT_OK to go on; otherwise the exit code, with the reason on
// standard error and everything opened closed again.
int player_start(Player& player, PlayerSound& sound, const PlayerOptions& options);

// Main thread: takes the window's events for at most `timeout_ms`, does
// what concerns the window itself (fullscreen) and hands the rest to the
// drawing thread. False once the user has quit (Escape, the window closed).
bool player_pump(Player& player, int timeout_ms);

// Main thread, after player_start: lets go of the GL context for the
// drawing thread, which calls player_drawing_begin (false, said on
// standard error: it could not take the context), player_step until it
// returns false, then player_drawing_end in any case.
void player_hand_over_drawing(Player& player);
bool player_drawing_begin(Player& player);
void player_drawing_end(Player& player);

// Drawing thread: one pass: input, the shader file, and a frame when there
// is anything new to show and its time has come; otherwise it waits for
// input. False once the player is quitting.
bool player_step(Player& player);

// Main thread, once the drawing thread has ended: stops the sound (the
// device, then the render thread) and closes the window.
void player_end(Player& player);

// The whole run; returns the exit code.
int run_player(const PlayerOptions& options);

// The frame the song has reached at `now_ns` (with the lead: as it will
// be that much later, if it plays), by the transport and the device's report.
std::uint32_t current_position(const Player& player, const audio::TransportReport& report, std::uint64_t now_ns,
                               std::uint64_t lead_ns);

}  // namespace player
