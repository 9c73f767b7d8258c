#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "command_line/command_line.h"
#include "player/hud.h"
#include "player/scene_gl.h"
#include "player/screenshot.h"
#include "player/transport_keys.h"
#include "pictures/png_writer.h"
#include "render/scene_shader.h"
#include "synth/song.h"

namespace player {
namespace {

constexpr const char* PROGRAM = "intro-player";
constexpr std::uint64_t MS = 1'000'000;
// While something changes slowly on screen (the render thread's progress),
// a frame this often.
constexpr std::uint64_t PROGRESS_INTERVAL_NS = 100 * MS;
// A window larger than GL draws into is looked at again this often, until
// the main thread has made it smaller.
constexpr std::uint64_t OUT_OF_BOUNDS_RETRY_NS = 50 * MS;
// How long a quit waits for the drawing thread to finish the piece in hand
// (a piece is sized to take PIECE_BUDGET_NS), and how long a signal waits
// for the main thread before its watcher ends the process itself: within
// half a second either way.
constexpr std::uint64_t DRAWING_GRACE_NS = 100 * MS;
constexpr int SIGNAL_LAST_RESORT_MS = 300;
// The main thread's longest wait for events between looks at the signals
// and the drawing thread (both also wake it).
constexpr int PUMP_WAIT_MS = 100;
constexpr int ERROR_LINES = 14;
constexpr pictures::Colour ERROR_TEXT = {255, 150, 120};
constexpr pictures::Colour NOTICE_TEXT = {235, 235, 240};

void remember(RecentTimes& times, double ns) {
    times.ns[times.next] = ns;
    times.next = (times.next + 1) % RecentTimes::SIZE;
    times.count = std::min(times.count + 1, RecentTimes::SIZE);
}

double median(const RecentTimes& times) {
    if (times.count == 0) return 0;
    double sorted[RecentTimes::SIZE];
    for (int i = 0; i < times.count; ++i) {
        int at = i;
        for (; at > 0 && sorted[at - 1] > times.ns[i]; --at) sorted[at] = sorted[at - 1];
        sorted[at] = times.ns[i];
    }
    return sorted[times.count / 2];
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// ---- The sound side: the song's render, the device (the null one keeping
// time where there is no sound), and the transport's requests to it.

// The song renders from the start, while the window opens.
void sound_start(Player& player, PlayerSound& sound) {
    player.sound.sound = &sound;
    player_sound_prepare(sound, synth::builtin_song);
    if (std::string reason; !player_sound_render(sound, reason))
        std::fprintf(stderr, "%s: no thread to render the song on (%s); it was rendered before the window opened\n",
                     PROGRAM, reason.c_str());
}

// Muted, or without a device, the null device keeps time.
int device_start(Player& player) {
    SoundSide& side = player.sound;
    std::string no_sound;
    if (!player_sound_play(*side.sound, side.feed, side.feed_state, player.options.mute, no_sound)) {
        std::fprintf(stderr, "%s: cannot play the song (%s)\n", PROGRAM, no_sound.c_str());
        return EXIT_RUN_TIME_FAILURE;
    }
    if (!no_sound.empty())
        std::fprintf(stderr, "%s: no sound (%s); the song plays on in silence\n", PROGRAM, no_sound.c_str());
    return EXIT_OK;
}

// Said once, and shown over the scene for good.
void say_render_failure(Player& player) {
    std::string reason;
    if (player.sound.render_failure_said || !render_failed(*player.sound.sound, reason)) return;
    std::fprintf(stderr, "%s: the song could not be rendered (%s); it plays silence\n", PROGRAM, reason.c_str());
    player.sound.render_failure_said = true;
    player.shown.redraw = true;
}

audio::TransportReport latest_report(const Player& player) {
    return audio::transport_latest_report(player.sound.sound->playback);
}

std::uint32_t frames_rendered(const Player& player) {
    return frames_rendered(*player.sound.sound);
}

// The frame the song stands at now, for a command.
std::uint32_t position_now(Player& player) {
    return current_position(player, latest_report(player), audio::device_clock_ns(), 0);
}

void send(Player& player, const audio::TransportRequest& request) {
    audio::transport_send(player.sound.sound->playback, request);
    player.shown.redraw = true;
}

// ---- The scene's source.

// `file`: the name the log's places are written with, escaped; "" for the
// built-in scene.
void apply_shader_text(Player& player, const std::string& text, const std::string& file) {
    SceneSource& source = player.source;
    std::string file_log;
    player.shown.redraw = true;
    if (scene_use_text(text, file, file_log)) {
        ++source.builds;
        player.screen.cost = {};  // a new program costs what it costs
        if (source.failed)
            std::fprintf(stderr, "%s: %s builds again\n", PROGRAM,
                         command_line::quote(player.options.shader_file).c_str());
        source.failed = false;
        source.error.clear();
        return;
    }
    const std::string name = command_line::quote(player.options.shader_file);
    std::fprintf(stderr, "%s: %s did not build; the last good scene stays:\n%s%s", PROGRAM, name.c_str(),
                 file_log.c_str(), !file_log.empty() && file_log.back() == '\n' ? "" : "\n");
    source.failed = true;
    source.error = lines_of(file_log);
    source.error.insert(source.error.begin(), name + " did not build:");
}

void show_unreadable(Player& player, const std::string& error) {
    std::fprintf(stderr, "%s: %s; the last good scene stays\n", PROGRAM, error.c_str());
    player.source.failed = true;
    player.source.error = {error};
    player.shown.redraw = true;
}

void take_watch_outcome(Player& player, WatchOutcome outcome, const std::string& text, const std::string& error) {
    if (outcome == WatchOutcome::changed)
        apply_shader_text(player, text, command_line::escaped(player.options.shader_file));
    if (outcome == WatchOutcome::unreadable) show_unreadable(player, error);
}

void reload_shader(Player& player) {
    if (!player.source.watching) {
        apply_shader_text(player, render::scene_shader, "");
        return;
    }
    std::string text, error;
    const WatchOutcome outcome = shader_watch_read(player.source.watch, audio::device_clock_ns(), text, error);
    take_watch_outcome(player, outcome, text, error);
}

// A file that cannot be read at all is a mistake on the command line, said
// before any window opens; one that does not build can be mended while it
// plays. Its text goes to `text`, built once the scene can be.
int source_open(Player& player, std::string& text) {
    SceneSource& source = player.source;
    source.name = "built-in";
    const std::string& file = player.options.shader_file;
    if (file.empty()) return EXIT_OK;
    std::string error;
    if (shader_watch_start(source.watch, file, audio::device_clock_ns(), text, error) == WatchOutcome::unreadable) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return EXIT_RUN_TIME_FAILURE;
    }
    source.watching = true;
    source.name = command_line::escaped(std::filesystem::path(file).filename().string());
    return EXIT_OK;
}

// ---- The window and the scene in it.

int screen_open(Player& player) {
    Screen& screen = player.screen;
    const PlayerOptions& options = player.options;
    std::string error;
    switch (window_open(screen.window, PROGRAM, options.width, options.height, options.fullscreen, error)) {
        case WindowOpen::ok: break;
        case WindowOpen::no_display:
            std::fprintf(stderr, "%s: no display to open a window on%s%s%s\n", PROGRAM, error.empty() ? "" : " (",
                         error.c_str(), error.empty() ? "" : ")");
            return EXIT_RUN_TIME_FAILURE;
        case WindowOpen::failed: std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str()); return EXIT_RUN_TIME_FAILURE;
    }
    if (!scene_start(resolve_gl_function, GL_LOOKUP_IS_EXACT, screen.scale_ok, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        scene_end();
        window_close(screen.window);
        return EXIT_RUN_TIME_FAILURE;
    }
    int max_width = 0, max_height = 0;
    drawable_limit(max_width, max_height);
    window_limit_size(screen.window, max_width, max_height);
    if (!screen.scale_ok && options.scale < 1)
        std::fprintf(stderr,
                     "%s: this OpenGL has no framebuffer objects; --scale is left out and the scene drawn at the "
                     "window's size\n",
                     PROGRAM);
    return EXIT_OK;
}

void screen_close(Player& player) {
    window_close(player.screen.window);
}

void timing_start(Player& player) {
    const PlayerOptions& options = player.options;
    const std::uint32_t start = options.at_given ? options.at_frame : options.loop_given ? options.loop_start : 0;
    Transport& transport = player.timing.transport;
    transport = make_transport(synth::SONG_FRAMES, start, !options.paused);
    if (options.loop_given) {
        transport.loop_start_mark = {true, options.loop_start};
        transport.loop_end_mark = {true, options.loop_end};
    }
    player.timing.pacing = make_frame_pacing(options.fps_cap);
    // Under a lower --fps the frames come no faster than it, however small.
    const double scale_fps = options.fps_cap > 0 ? std::min(AUTO_SCALE_FPS, options.fps_cap) : AUTO_SCALE_FPS;
    player.screen.scale = make_frame_scale(options.scale_automatic, options.scale, scale_fps, MIN_SCALE);
    send(player, device_request(transport, true));
}

// ---- Input, on the drawing thread.

HudLayout current_layout(const Player& player) {
    return hud_layout(player.screen.width, player.screen.height);
}

bool drawable_usable(const PlayerWindow& window, int width, int height);

struct RgbaPicture {
    const std::uint8_t* rgba;
    int width, height;
};

bool write_png(std::FILE* stream, const void* content, std::string& error) {
    const auto& picture = *static_cast<const RgbaPicture*>(content);
    return pictures::write_png_rgba(stream, picture.rgba, picture.width, picture.height, error);
}

// The scene of the frame on screen drawn again at the window's full size
// (whatever --scale), in pieces, and written as a new PNG in the working
// folder; given up for a quit.
void take_screenshot(Player& player) {
    int width = 0, height = 0;
    drawable_size(player.screen.window, width, height);
    if (!drawable_usable(player.screen.window, width, height)) return;
    // Before the first frame is on screen, the one on its way.
    const std::int32_t ms = player.measures.frames_presented != 0 ? player.shown.milliseconds
                                                                   : frame_milliseconds(position_now(player));
    const ScenePicture picture = scene_picture(width, height, 1.0);
    FramePieces pieces;
    pieces_begin(pieces, picture.width, picture.height);
    DrawCost cost = player.screen.cost;
    while (!pieces_done(pieces)) {
        const PieceRect piece = next_piece(pieces, cost, PIECE_BUDGET_NS);
        const std::uint64_t start = audio::device_clock_ns();
        draw_scene_piece(ms, picture, piece);
        finish_drawing();
        cost_measured(cost, piece, audio::device_clock_ns() - start);
        if (inbox_quitting(player.inbox)) return;
    }
    std::vector<std::uint8_t> rgba(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    read_scene_picture(picture, rgba.data());
    player.shown.redraw = true;  // the window's own buffer may have held the picture
    const RgbaPicture content = {rgba.data(), picture.width, picture.height};
    const std::vector<std::string> names = screenshot_names(ms);
    std::string error;
    const int taken = write_new_file(names, write_png, &content, error);
    if (taken < 0) {
        std::fprintf(stderr, "%s: no picture written: %s\n", PROGRAM, error.c_str());
        return;
    }
    std::printf("%s: wrote %s (%dx%d); any other size: %s\n", PROGRAM, names[std::size_t(taken)].c_str(),
                picture.width, picture.height,
                capture_command_line(ms, player.options.shader_file).c_str());
    std::fflush(stdout);
}

void handle_key(Player& player, const InputEvent& event) {
    audio::TransportRequest request;
    if (transport_key(player.timing.transport, event, position_now(player), request)) {
        send(player, request);
        return;
    }
    const bool once = !event.repeat;
    switch (event.key) {
        case Key::hud:
            if (once) player.shown.hud_visible = !player.shown.hud_visible;
            player.shown.redraw = true;
            break;
        case Key::keys:
            if (once) player.shown.keys_visible = !player.shown.keys_visible;
            player.shown.redraw = true;
            break;
        case Key::screenshot:
            if (once) take_screenshot(player);
            break;
        case Key::reload:
            if (once) reload_shader(player);
            break;
        // The transport's keys are taken above (a repeat of some comes here);
        // the window's own are the main thread's.
        case Key::space:
        case Key::left:
        case Key::right:
        case Key::frame_back:
        case Key::frame_forward:
        case Key::home:
        case Key::loop_start:
        case Key::loop_end:
        case Key::clear_loop:
        case Key::slower:
        case Key::faster:
        case Key::fullscreen:
        case Key::quit:
        case Key::none: break;
    }
}

void handle_event(Player& player, const InputEvent& event) {
    Transport& transport = player.timing.transport;
    switch (event.type) {
        case InputType::resized:
        case InputType::exposed: player.shown.redraw = true; break;
        case InputType::key: handle_key(player, event); break;
        case InputType::press: {
            const HudLayout layout = current_layout(player);
            if (player.shown.hud_visible && on_timeline(layout, event.x, event.y))
                send(player, scrub_begin(transport, timeline_frame(layout, event.x, transport.song_end)));
            break;
        }
        case InputType::drag:
            if (transport.scrubbing)
                send(player, scrub_move(transport, timeline_frame(current_layout(player), event.x, transport.song_end)));
            break;
        case InputType::release:
            if (transport.scrubbing)
                send(player, scrub_end(transport, timeline_frame(current_layout(player), event.x, transport.song_end)));
            break;
        case InputType::quit: break;  // the main thread's
    }
}

bool device_waiting(const Player& player, const audio::TransportReport& report) {
    const Transport& transport = player.timing.transport;
    return transport.playing && device_has_moved(transport, report) && report.waiting;
}

// Whether something on screen follows the render thread, which goes on
// while a frame is drawn, so that a held player looks again: the HUD has
// yet to show the whole song rendered, or the device waits for it.
bool render_progress_shown(const Player& player, const audio::TransportReport& report) {
    return (player.shown.hud_visible && player.shown.rendered < frames_rendered(player)) ||
           (device_waiting(player, report) && rendering(*player.sound.sound));
}

// How long a pass may wait for input: while the song plays, until the next
// frame may begin (at once without --fps); else until something is due.
std::uint64_t input_timeout_ns(const Player& player, const audio::TransportReport& report, std::uint64_t now_ns) {
    if (player.shown.window_out_of_bounds) return OUT_OF_BOUNDS_RETRY_NS;
    const Transport& transport = player.timing.transport;
    std::uint64_t wait = UINT64_MAX;
    if (player.shown.redraw || (transport.playing && !device_waiting(player, report)))
        wait = pacing_wait_ns(player.timing.pacing, now_ns);
    if (render_progress_shown(player, report) ||
        (transport.playing && !device_has_moved(transport, report)))
        wait = std::min(wait, PROGRESS_INTERVAL_NS / 2);
    if (player.source.watching) wait = std::min(wait, shader_watch_wait_ns(player.source.watch, now_ns));
    return wait;
}

// ---- Frames, on the drawing thread.

void draw_overlays(Player& player, const audio::TransportReport& report, std::uint32_t position, int width,
                   int height) {
    const HudLayout layout = hud_layout(width, height);
    const int m = 3 * layout.scale;
    const Transport& transport = player.timing.transport;
    if (player.shown.hud_visible) {
        HudFacts facts = {};
        facts.position = position;
        facts.song_end = transport.song_end;
        facts.rendered = frames_rendered(player);
        player.shown.rendered = facts.rendered;
        facts.playing = transport.playing;
        facts.waiting = device_waiting(player, report);
        facts.loop_start_mark = transport.loop_start_mark;
        facts.loop_end_mark = transport.loop_end_mark;
        facts.loop = transport_loop(transport);
        audio::voice_levels_at(player.sound.sound->levels, facts.rendered, position, facts.levels);
        const double interval = median(player.measures.frame_intervals);
        facts.frames_per_second = interval > 0 ? 1e9 / interval : 0;
        facts.draw_ms = median(player.measures.draw_times) / 1e6;
        facts.frame_number = player.measures.frames_presented + 1;
        facts.shader = player.source.name;
        facts.shader_failed = player.source.failed;
        facts.speed = transport.speed;
        facts.scale = player.screen.drawn_scale;
        facts.scale_automatic = player.screen.scale.automatic;
        draw_overlay(draw_hud(layout, facts), 0, layout.panel_top, width, height);
    }
    int top = m;
    if (player.source.failed) {
        const pictures::Canvas box =
            draw_text_box(player.source.error, width - 2 * m, ERROR_LINES, layout.scale, ERROR_TEXT);
        draw_overlay(box, m, top, width, height);
        top += box.height + m;
    }
    if (const std::string notice = sound_notice(*player.sound.sound, device_waiting(player, report), report.position);
        !notice.empty())
        draw_overlay(draw_text_box({notice}, width - 2 * m, 1, layout.scale, NOTICE_TEXT), m, top, width, height);
    if (player.shown.keys_visible) {
        const std::vector<std::string> lines = key_help_lines();
        const pictures::Canvas box =
            draw_text_box(lines, width - 2 * m, static_cast<int>(lines.size()), layout.scale, NOTICE_TEXT);
        draw_overlay(box, width - m - box.width, m, width, height);
    }
}

bool drawable_usable(const PlayerWindow& window, int width, int height) {
    return width > 0 && height > 0 && (window.max_width == 0 || width <= window.max_width) &&
           (window.max_height == 0 || height <= window.max_height);
}

bool resized_since(const PlayerWindow& window, int width, int height) {
    int now_width = 0, now_height = 0;
    drawable_size(window, now_width, now_height);
    return now_width != width || now_height != height;
}

enum class FrameOutcome { presented, given_up, window_out_of_bounds };

// Draws a frame in pieces and presents it, unless a press or a quit comes
// first or the window's size will not do.
FrameOutcome present_frame(Player& player, const audio::TransportReport& report, std::uint32_t position,
                           std::uint64_t sampled_ns) {
    Screen& screen = player.screen;
    int width = 0, height = 0;
    drawable_size(screen.window, width, height);
    if (!drawable_usable(screen.window, width, height)) return FrameOutcome::window_out_of_bounds;
    screen.width = width;
    screen.height = height;
    const std::int32_t ms = frame_milliseconds(position);
    const std::uint64_t draw_start = audio::device_clock_ns();
    const Transport& transport = player.timing.transport;
    const double scale = frame_scale(screen.scale, transport.playing || transport.scrubbing,
                                     ms != player.shown.milliseconds, sampled_ns);
    const ScenePicture picture = scene_picture(width, height, scale);
    screen.drawn_scale = picture.offscreen ? scale : 1.0;
    FramePieces pieces;
    pieces_begin(pieces, picture.width, picture.height);
    while (!pieces_done(pieces)) {
        const PieceRect piece = next_piece(pieces, screen.cost, PIECE_BUDGET_NS);
        const std::uint64_t piece_start = audio::device_clock_ns();
        draw_scene_piece(ms, picture, piece);
        finish_drawing();
        cost_measured(screen.cost, piece, audio::device_clock_ns() - piece_start);
        if (pieces_done(pieces)) break;
        // A press while a slow frame is drawn would wait for the whole frame
        // and then for the next: the frame is given up instead, but never
        // two in a row. One for a window of another size is given up always.
        const bool pressed = !player.shown.gave_up_last && inbox_pressing(player.inbox);
        if (inbox_quitting(player.inbox) || pressed || resized_since(screen.window, width, height)) {
            player.shown.gave_up_last = pressed;
            player.shown.redraw = true;
            return FrameOutcome::given_up;
        }
    }
    if (resized_since(screen.window, width, height)) {
        player.shown.redraw = true;
        return FrameOutcome::given_up;
    }
    player.shown.gave_up_last = false;
    const std::uint64_t drawn = audio::device_clock_ns();
    present_scene(picture, width, height);
    draw_overlays(player, report, position, width, height);
    swap_buffers(screen.window);
    finish_drawing();
    const std::uint64_t presented = audio::device_clock_ns();

    FrameMeasures& measures = player.measures;
    const bool playing = player.timing.transport.playing;
    remember(measures.draw_times, double(drawn - draw_start));
    frame_scale_drawn(screen.scale, double(drawn - draw_start) / 1e9);
    if (playing) remember(measures.present_times, double(presented - sampled_ns));
    if (measures.frames_presented != 0 && playing) remember(measures.frame_intervals, double(presented - measures.presented_ns));
    measures.presented_ns = presented;
    measures.sampled_ns = sampled_ns;
    measures.shown_position = position;
    ++measures.frames_presented;
    player.shown.milliseconds = ms;
    player.shown.waiting = device_waiting(player, report);
    player.shown.progress_ns = presented;
    player.shown.redraw = false;
    return FrameOutcome::presented;
}

}  // namespace

std::uint32_t current_position(const Player& player, const audio::TransportReport& report, std::uint64_t now_ns,
                               std::uint64_t lead_ns) {
    const Transport& transport = player.timing.transport;
    if (!transport.playing) return transport.position;
    if (device_has_moved(transport, report)) return audio::reached_position(report, now_ns, transport.song_end, lead_ns);
    // Sent but not yet taken up: the device starts there within a call, and
    // plays on from it if it is rendered.
    const std::uint32_t lead = static_cast<std::uint32_t>(lead_ns / 1000 * RATE / 1'000'000);
    const bool rendered = std::uint64_t{transport.position} + lead < frames_rendered(player);
    return rendered ? audio::advance_position(transport.position, lead, transport_loop(transport), transport.song_end)
                    : transport.position;
}

int player_start(Player& player, PlayerSound& sound, const PlayerOptions& options) {
    player.options = options;
    sound_start(player, sound);
    std::string shader_text;
    int code = source_open(player, shader_text);
    if (code == EXIT_OK) code = screen_open(player);
    if (code != EXIT_OK) {
        player_sound_end(sound);
        return code;
    }
    if (player.source.watching)
        apply_shader_text(player, shader_text, command_line::escaped(options.shader_file));
    if (code = device_start(player); code != EXIT_OK) {
        scene_end();
        player_sound_end(sound);
        screen_close(player);
        return code;
    }
    timing_start(player);
    player.shown.hud_visible = options.hud;
    player.shown.redraw = true;
    return EXIT_OK;
}

bool player_pump(Player& player, int timeout_ms) {
    InputEvent event;
    for (bool got = next_event(event, timeout_ms); got; got = next_event(event, 0)) {
        if (event.type == InputType::quit || (event.type == InputType::key && event.key == Key::quit)) return false;
        if (event.type == InputType::key && event.key == Key::fullscreen) {
            if (event.repeat) continue;
            window_set_fullscreen(player.screen.window, !player.screen.window.fullscreen);
            event = InputEvent{};
            event.type = InputType::resized;
        }
        inbox_post(player.inbox, event);
    }
    return true;
}

void player_hand_over_drawing(Player& player) {
    window_release_context(player.screen.window);
}

bool player_drawing_begin(Player& player) {
    if (window_use_context(player.screen.window)) return true;
    std::fprintf(stderr, "%s: the drawing thread cannot take the OpenGL context\n", PROGRAM);
    return false;
}

void player_drawing_end(Player& player) {
    scene_end();
    window_leave_thread(player.screen.window);
    inbox_drawing_ended(player.inbox);
    wake_event_wait();
}

bool player_step(Player& player) {
    say_render_failure(player);
    Transport& transport = player.timing.transport;
    std::uint64_t now = audio::device_clock_ns();
    audio::TransportReport report = latest_report(player);
    if (transport.playing && device_has_moved(transport, report) && report.ended) send(player, reached_end(transport));

    InputEvent event;
    for (bool got = inbox_take(player.inbox, event, input_timeout_ns(player, report, now)); got;
         got = inbox_take(player.inbox, event, 0))
        handle_event(player, event);
    if (inbox_quitting(player.inbox)) return false;

    if (player.source.watching) {
        std::string text, error;
        const WatchOutcome outcome = shader_watch_poll(player.source.watch, audio::device_clock_ns(), text, error);
        take_watch_outcome(player, outcome, text, error);
    }

    now = audio::device_clock_ns();
    report = latest_report(player);
    // Playing, the frame shows where the song will be when it is presented.
    const std::uint64_t lead = transport.playing ? static_cast<std::uint64_t>(median(player.measures.present_times)) : 0;
    const std::uint32_t position = current_position(player, report, now, lead);
    const bool waiting = device_waiting(player, report);
    Shown& shown = player.shown;
    const bool progress_due = render_progress_shown(player, report) && now - shown.progress_ns >= PROGRESS_INTERVAL_NS;
    const bool wanted = shown.redraw || frame_milliseconds(position) != shown.milliseconds || waiting != shown.waiting ||
                        progress_due;
    if (wanted && pacing_wait_ns(player.timing.pacing, now) == 0) {
        const FrameOutcome outcome = present_frame(player, report, position, now);
        shown.window_out_of_bounds = outcome == FrameOutcome::window_out_of_bounds;
        if (shown.window_out_of_bounds) shown.redraw = true;
        if (outcome == FrameOutcome::presented) pacing_frame_begun(player.timing.pacing, now);
    }
    return !inbox_quitting(player.inbox);
}

void player_end(Player& player) {
    player_sound_end(*player.sound.sound);
    screen_close(player);
}

int run_player(const PlayerOptions& options) {
    // The song's buffer and the machine are far too large for the stack; the
    // render thread and the device use them until the process ends.
    static PlayerSound sound;
    static Player player;
    watch_stop_signals(PROGRAM, SIGNAL_LAST_RESORT_MS);
    if (const int code = player_start(player, sound, options); code != EXIT_OK) return code;
    player_hand_over_drawing(player);
    std::thread drawing([] {
        if (player_drawing_begin(player)) {
            while (player_step(player)) {
            }
        }
        player_drawing_end(player);
    });
    int signal_number = 0;
    bool drawing_failed = false;
    while (player_pump(player, PUMP_WAIT_MS) && (signal_number = stop_signal_taken()) == 0 &&
           !(drawing_failed = inbox_wait_drawing_ended(player.inbox, 0))) {
    }
    inbox_quit(player.inbox);
    if (!inbox_wait_drawing_ended(player.inbox, DRAWING_GRACE_NS)) {
        // The piece in hand is still in GL, and no call interrupts it: the
        // process ends without it.
        drawing.detach();
        if (signal_number != 0) end_by_signal(PROGRAM, signal_number);
        end_process_now(EXIT_OK);
    }
    drawing.join();
    player_end(player);
    if (signal_number != 0) end_by_signal(PROGRAM, signal_number);
    return drawing_failed ? EXIT_RUN_TIME_FAILURE : EXIT_OK;
}

}  // namespace player
