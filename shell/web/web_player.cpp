// The page's player: intro-player's transport (player/transport) over the
// page's sound device, whose reports come from the sound worklet (or, without
// sound, from a device of the page's own that only keeps time); the voices'
// levels the synthesizer worker sends; the automatic render scale; and the
// address, read as the player reads its options and written back from the
// transport. The page's script wires keys, the pointer and the clocks to
// these calls and draws the frame they give.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/transport_playback.h"
#include "audio/web/context_clock.h"
#include "command_line/command_line.h"
#include "pictures/voice_colours.h"
#include "player/hud.h"
#include "player/transport.h"
#include "audio/voice_levels.h"
#include "render/render_scale.h"
#include "synth/synth.h"

namespace {

constexpr std::uint32_t SONG_END = synth::SONG_FRAMES;
constexpr std::uint32_t RATE = synth::SAMPLE_RATE;
// The automatic scale holds this rate, and goes no smaller than the least
// scale the player's --scale takes.
constexpr double TARGET_FPS = 24;
constexpr double LEAST_SCALE = 0.1;  // written out in the words of web_player_read_address

struct WebPlayer {
    player::Transport transport;
    audio::ReportHistory history;
    std::uint64_t now_ns;  // the heard clock, as the page last set it
    std::atomic<std::uint32_t> rendered;
    audio::VoiceLevels levels;
    std::uint32_t shown;  // the frame of the latest picture
    audio::TransportRequest request;  // the latest the device has still to be sent
    bool request_pending;
    audio::TransportReport report_in;  // where the page puts a report of the worklet's
    // Without sound, the page's own device: it plays nothing and keeps time
    // on the page's clock, as the player's null device does.
    bool own_device;
    audio::TransportPlayback device;
    double device_frame;  // the page's clock, in frames, at the device's latest call
    std::uint32_t start_frame;  // where the address said to start
    double fixed_scale;         // 0: automatic
    render::RenderScale scale;
    float levels_now[synth::VOICE_COUNT];
    std::string text;  // the latest text handed to the page
};

WebPlayer web_player;

void send(const audio::TransportRequest& request) {
    WebPlayer& p = web_player;
    p.request = request;
    p.request_pending = true;
}

// The frame the song has reached: what sounds now while it plays (the
// device's reports read at the heard clock), else the held frame.
std::uint32_t now_frame() {
    const WebPlayer& p = web_player;
    if (!p.transport.playing) return p.transport.position;
    return audio::heard_position(p.history, p.transport.move_serial, p.transport.position, p.now_ns, SONG_END);
}

const audio::TransportReport* newest_report() {
    const WebPlayer& p = web_player;
    if (p.history.count == 0) return nullptr;
    return &p.history.reports[(p.history.count - 1) % audio::REPORT_HISTORY];
}

// The device plays the latest move but holds where the worker has not
// rendered yet.
bool device_waiting() {
    const WebPlayer& p = web_player;
    const audio::TransportReport* report = newest_report();
    return p.transport.playing && report && report->move_serial == p.transport.move_serial && report->waiting;
}

// Seconds to the millisecond, without trailing zeros: 12.5, 60, 0.017.
std::string seconds_text(std::uint32_t frame) {
    const std::int32_t ms = player::frame_milliseconds(frame);
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000) {
        char decimals[8];
        std::snprintf(decimals, sizeof decimals, ".%03d", ms % 1000);
        text += decimals;
        while (text.back() == '0') text.pop_back();
    }
    return text;
}

const char* hand_over(std::string text) {
    web_player.text = std::move(text);
    return web_player.text.c_str();
}

// A song time in the page's address, as intro-player reads --at.
bool read_time(const char* text, std::uint32_t& frame) {
    return command_line::parse_song_time(text, SONG_END, RATE, frame);
}

}  // namespace

extern "C" {

// Reads the address's at=, loop= and scale= (null when not given) as
// intro-player reads --at, --loop and --scale, and holds the transport
// there. Returns what was not understood, in words for the page ("" for
// nothing); what was not is left at its default.
EMSCRIPTEN_KEEPALIVE const char* web_player_read_address(const char* at, const char* loop, const char* scale) {
    WebPlayer& p = web_player;
    std::string problems;
    const auto problem = [&](const std::string& text) { problems += (problems.empty() ? "" : "; ") + text; };
    const std::string song_end = player::time_text(SONG_END);
    const std::string range = "a time within the song, from 0 to " + seconds_text(SONG_END) + " seconds or " + song_end;
    std::uint32_t start = 0;
    if (at && !read_time(at, start))
        problem("at= takes " + range + " (such as at=60 or at=1:00.5), so it starts from the beginning");
    p.transport = player::make_transport(SONG_END, start, false);
    p.start_frame = start;
    p.shown = start;
    if (loop) {
        const std::string text = loop;
        const std::size_t dash = text.find('-');
        std::uint32_t from = 0, to = 0;
        if (dash == std::string::npos || !read_time(text.substr(0, dash).c_str(), from) ||
            !read_time(text.substr(dash + 1).c_str(), to) || from >= to) {
            problem("loop= takes two times A-B, A before B, each " + range + " (such as loop=10-15), so there is no loop");
        } else {
            p.transport.loop_start_mark = {true, from};
            p.transport.loop_end_mark = {true, to};
        }
    }
    p.fixed_scale = 0;
    if (scale && std::string(scale) != "auto") {
        double value = 0;
        if (command_line::parse_decimal(scale, LEAST_SCALE, 1, value))
            p.fixed_scale = value;
        else
            problem("scale= takes auto or a number from 0.1 to 1, so it is automatic");
    }
    p.scale = render::make_render_scale(TARGET_FPS, LEAST_SCALE);
    return hand_over(problems);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_start_frame() { return web_player.start_frame; }

// The audio context's frame heard now (or the page's own clock's, without
// sound): what "now" means to every call after it.
EMSCRIPTEN_KEEPALIVE void web_player_clock(double heard_frame) {
    web_player.now_ns = audio::context_frame_ns(heard_frame);
}

// The commands, as intro-player's keys and timeline give them. Each leaves a
// request for the device (web_player_take_request).
EMSCRIPTEN_KEEPALIVE void web_player_toggle_play() { send(player::toggle_play(web_player.transport, now_frame())); }
EMSCRIPTEN_KEEPALIVE void web_player_play() {
    if (!web_player.transport.playing) web_player_toggle_play();
}
EMSCRIPTEN_KEEPALIVE void web_player_seek_by(int seconds) {
    send(player::seek_by(web_player.transport, now_frame(), std::int64_t{seconds} * RATE));
}
// round(seconds x 44100), within the song: for scripts (window.intro.seek).
EMSCRIPTEN_KEEPALIVE void web_player_seek_to_seconds(double seconds) {
    send(player::seek_to(web_player.transport, player::frame_at_seconds(seconds, SONG_END)));
}
EMSCRIPTEN_KEEPALIVE void web_player_step(int direction) {
    send(player::step_frame(web_player.transport, now_frame(), direction));
}
EMSCRIPTEN_KEEPALIVE void web_player_home() { send(player::seek_to(web_player.transport, 0)); }
EMSCRIPTEN_KEEPALIVE void web_player_mark_loop_start() {
    send(player::mark_loop_start(web_player.transport, now_frame()));
}
EMSCRIPTEN_KEEPALIVE void web_player_mark_loop_end() { send(player::mark_loop_end(web_player.transport, now_frame())); }
EMSCRIPTEN_KEEPALIVE void web_player_clear_loop() { send(player::clear_loop(web_player.transport)); }
EMSCRIPTEN_KEEPALIVE void web_player_change_speed(int steps) {
    send(player::change_speed(web_player.transport, steps));
}
// The timeline: `phase` 0 pressed, 1 moved, 2 let go, at `fraction` of the
// song (0 its start, 1 its end).
EMSCRIPTEN_KEEPALIVE void web_player_scrub(int phase, double fraction) {
    player::Transport& transport = web_player.transport;
    const auto frame = static_cast<std::uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * SONG_END));
    if (phase == 0) send(player::scrub_begin(transport, frame));
    else if (phase == 1) send(player::scrub_move(transport, frame));
    else send(player::scrub_end(transport, frame));
}

// The request the device must now be sent (its words, as
// sound_device_request takes them), or null when there is none. Without
// sound the page's own device takes it.
EMSCRIPTEN_KEEPALIVE const audio::TransportRequest* web_player_take_request() {
    WebPlayer& p = web_player;
    if (!p.request_pending) return nullptr;
    p.request_pending = false;
    if (!p.own_device) return &p.request;
    audio::transport_send(p.device, p.request);
    return nullptr;
}

// A report of the worklet's device: the page copies its words here, then
// adds it.
EMSCRIPTEN_KEEPALIVE audio::TransportReport* web_player_report_slot() { return &web_player.report_in; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_report_words() { return sizeof(audio::TransportReport) / 4; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_request_words() { return sizeof(audio::TransportRequest) / 4; }
EMSCRIPTEN_KEEPALIVE void web_player_add_report() { audio::report_history_add(web_player.history, web_player.report_in); }

// Without sound: the page's own device keeps time, called on every frame
// with the page's clock in frames.
EMSCRIPTEN_KEEPALIVE void web_player_use_own_device(double page_frame) {
    WebPlayer& p = web_player;
    p.own_device = true;
    audio::transport_playback_init(p.device, nullptr, SONG_END, &p.rendered);
    p.device_frame = page_frame;
    p.request_pending = true;
    p.request = player::device_request(p.transport, true);
    web_player_take_request();
}
EMSCRIPTEN_KEEPALIVE void web_player_run_own_device(double page_frame) {
    WebPlayer& p = web_player;
    if (!p.own_device || page_frame <= p.device_frame) return;
    const auto frames = static_cast<std::uint32_t>(std::min(page_frame - p.device_frame, double{RATE}));
    if (frames == 0) return;
    audio::play_transport_frames(p.device, nullptr, frames, audio::context_frame_ns(p.device_frame));
    audio::report_history_add(p.history, audio::transport_latest_report(p.device));
    p.device_frame += frames;
}

// What the synthesizer worker has rendered, and its voices' levels: the
// page copies `count` slots of theirs from slot `first` on to where
// web_player_level_slots(first) points.
EMSCRIPTEN_KEEPALIVE void web_player_rendered(std::uint32_t frames) {
    web_player.rendered.store(std::min(frames, SONG_END), std::memory_order_release);
}
EMSCRIPTEN_KEEPALIVE float* web_player_level_slots(std::uint32_t first) {
    return first < audio::LEVEL_SLOTS ? web_player.levels.peak[first] : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_level_slot_count() { return audio::LEVEL_SLOTS; }

// The next picture: the frame the song has reached, in whole milliseconds
// for the scene. A device at the song's end holds the transport there once
// its end is heard.
EMSCRIPTEN_KEEPALIVE std::int32_t web_player_frame() {
    WebPlayer& p = web_player;
    p.shown = now_frame();
    const audio::TransportReport* report = newest_report();
    if (p.transport.playing && report && report->move_serial == p.transport.move_serial && report->ended &&
        p.shown >= SONG_END)
        send(player::reached_end(p.transport));
    return player::frame_milliseconds(p.shown);
}

// The transport as the page shows it.
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_shown() { return web_player.shown; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_song_frames() { return SONG_END; }
EMSCRIPTEN_KEEPALIVE int web_player_playing() { return web_player.transport.playing ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int web_player_waiting() { return device_waiting() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_loop_start() { return player::transport_loop(web_player.transport).start; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_loop_end() { return player::transport_loop(web_player.transport).end; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_speed() { return web_player.transport.speed; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_move_serial() { return web_player.transport.move_serial; }

// The HUD's two lines: the time, state, place in the song, loop and speed;
// then the frame as intro-capture names it (mm) with its number at 60 a
// second and its first sample.
EMSCRIPTEN_KEEPALIVE const char* web_player_hud() {
    const WebPlayer& p = web_player;
    const player::SongPlace place = player::song_place(p.shown);
    std::string text = player::time_text(p.shown) + " of " + player::time_text(SONG_END) + "  " +
                       (!p.transport.playing ? "held" : device_waiting() ? "waiting" : "playing") + "  pattern " +
                       std::to_string(place.pattern) + " row " + std::to_string(place.row);
    const audio::Loop loop = player::transport_loop(p.transport);
    if (audio::loop_active(loop, SONG_END))
        text += "  loop " + player::time_text(loop.start) + "-" + player::time_text(loop.end);
    text += "  " + player::speed_text(p.transport.speed);
    if (p.transport.speed != audio::NORMAL_SPEED) text += " (silent)";
    text += "\nmm " + std::to_string(player::frame_milliseconds(p.shown)) + "  frame " +
            std::to_string(p.shown / player::FRAME_STEP) + "  sample " + std::to_string(p.shown);
    return hand_over(text);
}

// While the device waits for the worker: how far it has got.
EMSCRIPTEN_KEEPALIVE const char* web_player_waiting_text() {
    const WebPlayer& p = web_player;
    return hand_over("Rendering the song up to " + player::time_text(p.shown) + ": " +
                     player::time_text(p.rendered.load(std::memory_order_acquire)) + " so far.");
}

// Each voice's level at the frame shown (0 to 1), in the song's order, and
// its colour as 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE const float* web_player_levels() {
    WebPlayer& p = web_player;
    audio::voice_levels_at(p.levels, p.rendered.load(std::memory_order_acquire), p.shown, p.levels_now);
    return p.levels_now;
}
EMSCRIPTEN_KEEPALIVE int web_player_voice_count() { return synth::VOICE_COUNT; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_player_voice_colour(int voice) {
    const pictures::Colour colour = pictures::VOICE_COLOURS[voice % synth::VOICE_COUNT];
    return std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
}

// The address's parameters for the state shown: at=, loop= while there is
// one, paused=1 while held; as web_player_read_address reads them.
EMSCRIPTEN_KEEPALIVE const char* web_player_address() {
    const WebPlayer& p = web_player;
    std::string text = "at=" + seconds_text(p.shown);
    const audio::Loop loop = player::transport_loop(p.transport);
    if (audio::loop_active(loop, SONG_END)) text += "&loop=" + seconds_text(loop.start) + "-" + seconds_text(loop.end);
    if (!p.transport.playing) text += "&paused=1";
    return hand_over(text);
}

// The scale to draw the next frame at, after one that came `seconds` after
// the one before (0: none came before): the address's fixed scale, or the
// automatic one.
EMSCRIPTEN_KEEPALIVE double web_player_scale(double seconds) {
    WebPlayer& p = web_player;
    if (p.fixed_scale > 0) return p.fixed_scale;
    return render::render_scale_frame(p.scale, seconds);
}
EMSCRIPTEN_KEEPALIVE int web_player_scale_is_automatic() { return web_player.fixed_scale > 0 ? 0 : 1; }

}  // extern "C"
