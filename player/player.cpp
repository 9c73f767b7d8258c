#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "command_line/command_line.h"
#include "player/hud.h"
#include "player/scene_gl.h"
#include "render/scene_shader.h"
#include "synth/song.h"

namespace player {
namespace {

constexpr std::uint64_t MS = 1'000'000;
// While something changes slowly on screen (the render thread's progress),
// a frame this often.
constexpr std::uint64_t PROGRESS_INTERVAL_NS = 100 * MS;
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

// The frame the song stands at now, for a command.
std::uint32_t position_now(Player& player) {
    const std::uint64_t now = audio::device_clock_ns();
    return current_position(player, audio::transport_latest_report(player.sound->playback), now, 0);
}

void send(Player& player, const audio::TransportRequest& request) {
    audio::transport_send(player.sound->playback, request);
    player.redraw = true;
}

// `file`: the name the log's places are written with, escaped; "" for the
// built-in scene.
void apply_shader_text(Player& player, const std::string& text, const std::string& file) {
    std::string file_log;
    player.redraw = true;
    if (scene_use_text(text, file, file_log)) {
        ++player.scenes_built;
        if (player.shader_failed)
            std::fprintf(stderr, "intro-player: %s builds again\n",
                         command_line::quote(player.options.shader_file).c_str());
        player.shader_failed = false;
        player.shader_error.clear();
        return;
    }
    const std::string name = command_line::quote(player.options.shader_file);
    std::fprintf(stderr, "intro-player: %s did not build; the last good scene stays:\n%s%s", name.c_str(),
                 file_log.c_str(), !file_log.empty() && file_log.back() == '\n' ? "" : "\n");
    player.shader_failed = true;
    player.shader_error = lines_of(file_log);
    player.shader_error.insert(player.shader_error.begin(), name + " did not build:");
}

void show_unreadable(Player& player, const std::string& error) {
    std::fprintf(stderr, "intro-player: %s; the last good scene stays\n", error.c_str());
    player.shader_failed = true;
    player.shader_error = {error};
    player.redraw = true;
}

void take_watch_outcome(Player& player, WatchOutcome outcome, const std::string& text, const std::string& error) {
    if (outcome == WatchOutcome::changed)
        apply_shader_text(player, text, command_line::escaped(player.options.shader_file));
    if (outcome == WatchOutcome::unreadable) show_unreadable(player, error);
}

void reload_shader(Player& player) {
    if (!player.watching) {
        apply_shader_text(player, render::scene_shader, "");
        return;
    }
    std::string text, error;
    const WatchOutcome outcome = shader_watch_read(player.watch, audio::device_clock_ns(), text, error);
    take_watch_outcome(player, outcome, text, error);
}

HudLayout current_layout(const Player& player) {
    int width = 0, height = 0;
    drawable_size(player.window, width, height);
    return hud_layout(width, height);
}

void handle_key(Player& player, const InputEvent& event) {
    Transport& transport = player.transport;
    const bool once = !event.repeat;
    switch (event.key) {
        case Key::space:
            if (once) send(player, toggle_play(transport, position_now(player)));
            break;
        case Key::left:
        case Key::right: {
            const std::int64_t step = event.shift ? LARGE_SEEK : SMALL_SEEK;
            send(player, seek_by(transport, position_now(player), event.key == Key::left ? -step : step));
            break;
        }
        case Key::frame_back: send(player, step_frame(transport, position_now(player), -1)); break;
        case Key::frame_forward: send(player, step_frame(transport, position_now(player), 1)); break;
        case Key::home: send(player, seek_to(transport, 0)); break;
        case Key::loop_start:
            if (once) send(player, mark_loop_start(transport, position_now(player)));
            break;
        case Key::loop_end:
            if (once) send(player, mark_loop_end(transport, position_now(player)));
            break;
        case Key::clear_loop: send(player, clear_loop(transport)); break;
        case Key::hud:
            if (once) player.hud_visible = !player.hud_visible;
            player.redraw = true;
            break;
        case Key::reload:
            if (once) reload_shader(player);
            break;
        case Key::fullscreen:
            if (once) window_set_fullscreen(player.window, !player.window.fullscreen);
            player.redraw = true;
            break;
        case Key::quit: player.quit = true; break;
        case Key::none: break;
    }
}

void handle_event(Player& player, const InputEvent& event) {
    Transport& transport = player.transport;
    switch (event.type) {
        case InputType::quit: player.quit = true; break;
        case InputType::resized:
        case InputType::exposed: player.redraw = true; break;
        case InputType::key: handle_key(player, event); break;
        case InputType::press: {
            const HudLayout layout = current_layout(player);
            if (player.hud_visible && on_timeline(layout, event.x, event.y))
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
    }
}

// Said once, and shown over the scene for good.
void say_render_failure(Player& player) {
    std::string reason;
    if (player.render_failure_said || !render_failed(*player.sound, reason)) return;
    std::fprintf(stderr, "intro-player: the song could not be rendered (%s); it plays silence\n", reason.c_str());
    player.render_failure_said = true;
    player.redraw = true;
}

bool device_waiting(const Player& player, const audio::TransportReport& report) {
    return player.transport.playing && device_has_moved(player.transport, report) && report.waiting;
}

// Whether something on screen follows the render thread, which goes on
// while a frame is drawn, so that a held player looks again: the HUD has
// yet to show the whole song rendered, or the device waits for it.
bool render_progress_shown(const Player& player, const audio::TransportReport& report) {
    return (player.hud_visible && player.drawn_rendered < frames_rendered(*player.sound)) ||
           (device_waiting(player, report) && rendering(*player.sound));
}

// How long a pass may wait for input: not at all while the song plays (each
// pass draws a frame), else until something is due.
int input_timeout_ms(const Player& player, const audio::TransportReport& report, std::uint64_t now_ns) {
    if (player.redraw || (player.transport.playing && !device_waiting(player, report))) return 0;
    std::uint64_t wait = UINT64_MAX;
    if (render_progress_shown(player, report) ||
        (player.transport.playing && !device_has_moved(player.transport, report)))
        wait = PROGRESS_INTERVAL_NS / 2;
    if (player.watching) wait = std::min(wait, shader_watch_wait_ns(player.watch, now_ns));
    if (wait == UINT64_MAX) return -1;
    return static_cast<int>((wait + MS - 1) / MS);
}

void draw_overlays(Player& player, const audio::TransportReport& report, std::uint32_t position, int width,
                   int height) {
    const HudLayout layout = hud_layout(width, height);
    const int m = 3 * layout.scale;
    if (player.hud_visible) {
        HudFacts facts = {};
        facts.position = position;
        facts.song_end = player.transport.song_end;
        facts.rendered = frames_rendered(*player.sound);
        player.drawn_rendered = facts.rendered;
        facts.playing = player.transport.playing;
        facts.waiting = device_waiting(player, report);
        facts.loop_start_mark = player.transport.loop_start_mark;
        facts.loop_end_mark = player.transport.loop_end_mark;
        facts.loop = transport_loop(player.transport);
        voice_levels_at(player.sound->levels, facts.rendered, position, facts.levels);
        const double interval = median(player.frame_intervals);
        facts.frames_per_second = interval > 0 ? 1e9 / interval : 0;
        facts.draw_ms = median(player.draw_times) / 1e6;
        facts.shader = player.shader_name;
        facts.shader_failed = player.shader_failed;
        draw_overlay(draw_hud(layout, facts), 0, layout.panel_top, width, height);
    }
    int top = m;
    if (player.shader_failed) {
        const pictures::Canvas box = draw_text_box(player.shader_error, width - 2 * m, ERROR_LINES, layout.scale, ERROR_TEXT);
        draw_overlay(box, m, top, width, height);
        top += box.height + m;
    }
    if (const std::string notice = sound_notice(*player.sound, device_waiting(player, report), report.position);
        !notice.empty())
        draw_overlay(draw_text_box({notice}, width - 2 * m, 1, layout.scale, NOTICE_TEXT), m, top, width, height);
}

// A frame that takes long to draw is drawn in bands of about this long,
// with a look for key presses after each.
constexpr std::uint64_t BAND_NS = 20 * MS;
constexpr int MAX_BANDS = 16;

// Draws and presents a frame; false when it was given up for a press.
bool present_frame(Player& player, const audio::TransportReport& report, std::uint32_t position,
                   std::uint64_t sampled_ns) {
    int width = 0, height = 0;
    drawable_size(player.window, width, height);
    const std::int32_t ms = frame_milliseconds(position);
    const std::uint64_t draw_start = audio::device_clock_ns();
    // A press while a slow frame is drawn would wait for the whole frame and
    // then for the next: the frame is given up instead, but never two in a row.
    const double last_draw = player.draw_times.count ? player.draw_times.ns[(player.draw_times.next + RecentTimes::SIZE - 1) % RecentTimes::SIZE] : 0;
    const int bands = std::clamp(static_cast<int>(last_draw / BAND_NS), 1, std::min(MAX_BANDS, std::max(1, height)));
    for (int band = 0; band < bands; ++band) {
        draw_scene(ms, width, height, player.options.scale, band, bands);
        finish_drawing();
        if (band + 1 < bands && !player.gave_up_last && input_waiting()) {
            player.gave_up_last = true;
            player.redraw = true;
            return false;
        }
    }
    player.gave_up_last = false;
    const std::uint64_t drawn = audio::device_clock_ns();
    draw_overlays(player, report, position, width, height);
    swap_buffers(player.window);
    finish_drawing();
    const std::uint64_t presented = audio::device_clock_ns();

    remember(player.draw_times, double(drawn - draw_start));
    if (player.transport.playing) remember(player.present_times, double(presented - sampled_ns));
    if (player.frames_presented != 0 && player.transport.playing)
        remember(player.frame_intervals, double(presented - player.presented_ns));
    player.presented_ns = presented;
    player.sampled_ns = sampled_ns;
    player.shown_position = position;
    ++player.frames_presented;
    player.drawn_ms = ms;
    player.drawn_waiting = device_waiting(player, report);
    player.progress_drawn_ns = presented;
    player.redraw = false;
    return true;
}

}  // namespace

std::uint32_t current_position(const Player& player, const audio::TransportReport& report, std::uint64_t now_ns,
                               std::uint64_t lead_ns) {
    const Transport& transport = player.transport;
    if (!transport.playing) return transport.position;
    if (device_has_moved(transport, report)) return audio::reached_position(report, now_ns, transport.song_end, lead_ns);
    // Sent but not yet taken up: the device starts there within a call, and
    // plays on from it if it is rendered.
    const std::uint32_t lead = static_cast<std::uint32_t>(lead_ns / 1000 * RATE / 1'000'000);
    const bool rendered = std::uint64_t{transport.position} + lead < frames_rendered(*player.sound);
    return rendered ? audio::advance_position(transport.position, lead, transport_loop(transport), transport.song_end)
                    : transport.position;
}

int player_start(Player& player, PlayerSound& sound, const PlayerOptions& options) {
    player.options = options;
    player.sound = &sound;

    // The song renders from the start, while the window opens.
    player_sound_prepare(sound, synth::builtin_song);
    if (std::string reason; !player_sound_render(sound, reason))
        std::fprintf(stderr, "intro-player: no thread to render the song on (%s); it was rendered before the window "
                     "opened\n",
                     reason.c_str());

    // A file that cannot be read at all is a mistake on the command line,
    // said before any window opens; one that does not build can be mended
    // while it plays.
    std::string error, shader_text;
    if (!options.shader_file.empty() &&
        shader_watch_start(player.watch, options.shader_file, audio::device_clock_ns(), shader_text, error) ==
            WatchOutcome::unreadable) {
        std::fprintf(stderr, "intro-player: %s\n", error.c_str());
        player_sound_end(sound);
        return EXIT_RUN_TIME_FAILURE;
    }
    switch (window_open(player.window, "intro-player", options.width, options.height, options.fullscreen, error)) {
        case WindowOpen::ok: break;
        case WindowOpen::no_display:
            std::fprintf(stderr, "intro-player: no display to open a window on (%s)\n", error.c_str());
            player_sound_end(sound);
            return EXIT_RUN_TIME_FAILURE;
        case WindowOpen::failed:
            std::fprintf(stderr, "intro-player: %s\n", error.c_str());
            player_sound_end(sound);
            return EXIT_RUN_TIME_FAILURE;
    }
    bool scale_ok = false;
    if (!scene_start(resolve_gl_function, GL_LOOKUP_IS_EXACT, scale_ok, error)) {
        std::fprintf(stderr, "intro-player: %s\n", error.c_str());
        player_sound_end(sound);
        window_close(player.window);
        return EXIT_RUN_TIME_FAILURE;
    }
    if (!scale_ok && options.scale < 1)
        std::fputs("intro-player: this OpenGL has no framebuffer objects; --scale is left out and the scene drawn at "
                   "the window's size\n",
                   stderr);
    player.shader_name = "built-in";
    if (!options.shader_file.empty()) {
        player.watching = true;
        player.shader_name = command_line::escaped(std::filesystem::path(options.shader_file).filename().string());
        apply_shader_text(player, shader_text, command_line::escaped(options.shader_file));
    }

    // Muted, or without a device, the null device keeps time.
    std::string no_sound;
    if (!player_sound_play(sound, player.feed, player.feed_state, options.mute, no_sound)) {
        std::fprintf(stderr, "intro-player: cannot play the song (%s)\n", no_sound.c_str());
        player_sound_end(sound);
        window_close(player.window);
        return EXIT_RUN_TIME_FAILURE;
    }
    if (!no_sound.empty())
        std::fprintf(stderr, "intro-player: no sound (%s); the song plays on in silence\n", no_sound.c_str());

    const std::uint32_t start = options.at_given ? options.at_frame : options.loop_given ? options.loop_start : 0;
    player.transport = make_transport(synth::SONG_FRAMES, start, !options.paused);
    if (options.loop_given) {
        player.transport.loop_start_mark = {true, options.loop_start};
        player.transport.loop_end_mark = {true, options.loop_end};
    }
    send(player, device_request(player.transport, true));
    player.hud_visible = options.hud;
    player.redraw = true;
    return EXIT_OK;
}

bool player_step(Player& player) {
    say_render_failure(player);
    std::uint64_t now = audio::device_clock_ns();
    audio::TransportReport report = audio::transport_latest_report(player.sound->playback);
    if (player.transport.playing && device_has_moved(player.transport, report) && report.ended)
        send(player, reached_end(player.transport));

    InputEvent event;
    for (bool got = next_event(event, input_timeout_ms(player, report, now)); got && !player.quit;
         got = next_event(event, 0))
        handle_event(player, event);
    if (player.quit) return false;

    if (player.watching) {
        std::string text, error;
        const WatchOutcome outcome = shader_watch_poll(player.watch, audio::device_clock_ns(), text, error);
        take_watch_outcome(player, outcome, text, error);
    }

    now = audio::device_clock_ns();
    report = audio::transport_latest_report(player.sound->playback);
    // Playing, the frame shows where the song will be when it is presented.
    const std::uint64_t lead = player.transport.playing ? static_cast<std::uint64_t>(median(player.present_times)) : 0;
    const std::uint32_t position = current_position(player, report, now, lead);
    const bool waiting = device_waiting(player, report);
    const bool progress_due =
        render_progress_shown(player, report) && now - player.progress_drawn_ns >= PROGRESS_INTERVAL_NS;
    if (player.redraw || frame_milliseconds(position) != player.drawn_ms || waiting != player.drawn_waiting ||
        progress_due) {
        if (present_frame(player, report, position, now) && player.options.fps_cap > 0) {
            const std::uint64_t next = player.presented_ns + static_cast<std::uint64_t>(1e9 / player.options.fps_cap);
            const std::uint64_t after = audio::device_clock_ns();
            if (next > after) sleep_ms(static_cast<int>((next - after) / MS));
        }
    }
    return true;
}

void player_end(Player& player) {
    player_sound_end(*player.sound);
    window_close(player.window);
}

int run_player(const PlayerOptions& options) {
    // The song's buffer and the machine are far too large for the stack.
    static PlayerSound sound;
    static Player player;
    if (const int code = player_start(player, sound, options); code != EXIT_OK) return code;
    while (player_step(player)) {
    }
    player_end(player);
    return EXIT_OK;
}

}  // namespace player
