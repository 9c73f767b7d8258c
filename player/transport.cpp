/*
 * Turns each player command into a change of the Transport and a numbered request for the sound
 * device. The commands end in device_request, directly or through seek_to or set_speed, and the
 * serials it hands out let device_has_moved match a report to the latest move. While the song
 * plays, position is not advanced here, so commands that start from the present place take it from
 * `now`.
 */
#include "player/transport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace player {
namespace {

// Works in signed 64 bits so that a seek to before the start stops at 0 instead of wrapping: frame
// 1000 less 44100 is -43100, which becomes 0.
std::uint32_t clamp_frame(std::int64_t frame, std::uint32_t song_end) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(frame, 0, song_end));
}

// The frame commands start from: the device's while playing, else the held one.
std::uint32_t current(const Transport& transport, std::uint32_t now) {
    return transport.playing ? now : transport.position;
}

}  // namespace

Transport make_transport(std::uint32_t song_end, std::uint32_t position, bool playing) {
    Transport transport = {};
    transport.song_end = song_end;
    transport.position = std::min(position, song_end);
    transport.playing = playing;
    transport.speed = audio::NORMAL_SPEED;
    return transport;
}

// Marks set in reverse order are swapped: start 500 and end 200 give 200 to 500. Two marks on one
// frame give an empty loop, which counts as none.
audio::Loop transport_loop(const Transport& transport) {
    if (!transport.loop_end_mark.set) return {0, 0};
    const std::uint32_t start = transport.loop_start_mark.set ? transport.loop_start_mark.frame : 0;
    const std::uint32_t end = transport.loop_end_mark.frame;
    return {std::min(start, end), std::max(start, end)};
}

audio::TransportRequest device_request(Transport& transport, bool moved) {
    ++transport.serial;
    // The serial is raised first, so a move makes both numbers equal. From serial 4, a move gives
    // 5 and 5, and a speed change after it gives 6 and 5.
    if (moved) transport.move_serial = transport.serial;
    return {transport.serial, transport.move_serial, transport.position, transport.playing ? 1u : 0u,
            transport_loop(transport), transport.speed};
}

bool device_has_moved(const Transport& transport, const audio::TransportReport& report) {
    return report.move_serial == transport.move_serial;
}

std::int32_t frame_milliseconds(std::uint32_t frame) {
    // The product needs 64 bits, as 32 would overflow after about 97 seconds of song. Adding half
    // of RATE rounds to nearest: frame 735 gives 757050 / 44100, so 17.
    return static_cast<std::int32_t>((std::uint64_t{frame} * 1000 + RATE / 2) / RATE);
}

std::string time_text(std::uint32_t frame) {
    const std::int32_t ms = frame_milliseconds(frame);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

std::uint32_t frame_at_seconds(double seconds, std::uint32_t song_end) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(seconds > 0)) return 0;
    const double frame = std::round(seconds * RATE);
    // The comparison is made in floating point before the cast, because casting a value too large
    // for 32 bits is undefined.
    return frame >= song_end ? song_end : static_cast<std::uint32_t>(frame);
}

audio::TransportRequest toggle_play(Transport& transport, std::uint32_t now) {
    if (transport.playing) {
        transport.playing = false;
        // Until now position held only the place the device was last sent to, so the frame it
        // reached has to be taken over here.
        transport.position = now;
    } else {
        // Play at the song's end starts it again.
        if (transport.position >= transport.song_end) transport.position = 0;
        transport.playing = true;
    }
    return device_request(transport, true);
}

audio::TransportRequest seek_to(Transport& transport, std::int64_t frame) {
    transport.position = clamp_frame(frame, transport.song_end);
    return device_request(transport, true);
}

audio::TransportRequest seek_by(Transport& transport, std::uint32_t now, std::int64_t frames) {
    return seek_to(transport, std::int64_t{current(transport, now)} + frames);
}

audio::TransportRequest step_frame(Transport& transport, std::uint32_t now, int direction) {
    // Must be read before playing is cleared; afterwards current would return the old position
    // instead of the device's frame.
    const std::uint32_t from = current(transport, now);
    transport.playing = false;
    return seek_to(transport, std::int64_t{from} + std::int64_t{direction} * FRAME_STEP);
}

audio::TransportRequest mark_loop_start(Transport& transport, std::uint32_t now) {
    transport.loop_start_mark = {true, current(transport, now)};
    return device_request(transport, false);
}

audio::TransportRequest mark_loop_end(Transport& transport, std::uint32_t now) {
    const std::uint32_t here = current(transport, now);
    transport.loop_end_mark = {true, here};
    // With the start mark at 1000 and the song at 5000, the loop ends here and playing jumps to
    // 1000. With the start mark at 9000 the loop is 5000 to 9000, and the song plays on into it.
    const audio::Loop loop = transport_loop(transport);
    // Marking the end while playing there starts the loop at once, rather
    // than playing on past it.
    if (transport.playing && audio::loop_active(loop, transport.song_end) && here >= loop.end) {
        transport.position = loop.start;
        return device_request(transport, true);
    }
    return device_request(transport, false);
}

audio::TransportRequest clear_loop(Transport& transport) {
    transport.loop_start_mark = {};
    transport.loop_end_mark = {};
    return device_request(transport, false);
}

audio::TransportRequest scrub_begin(Transport& transport, std::uint32_t frame) {
    // Only the first press records whether the song played; a second one during the scrub would
    // find it already held and forget that.
    if (!transport.scrubbing) transport.play_after_scrub = transport.playing;
    transport.scrubbing = true;
    transport.playing = false;
    return seek_to(transport, frame);
}

audio::TransportRequest scrub_move(Transport& transport, std::uint32_t frame) {
    return seek_to(transport, frame);
}

audio::TransportRequest scrub_end(Transport& transport, std::uint32_t frame) {
    if (transport.scrubbing) transport.playing = transport.play_after_scrub;
    transport.scrubbing = false;
    return seek_to(transport, frame);
}

audio::TransportRequest reached_end(Transport& transport) {
    transport.playing = false;
    transport.position = transport.song_end;
    return device_request(transport, true);
}

// Finds the last table entry not above the present speed, which relies on SPEEDS being in
// ascending order. From 3, the entry found is 2: a step faster gives 4, while a step slower first
// moves up to 4 and then lands on 2.
audio::TransportRequest change_speed(Transport& transport, int steps) {
    constexpr int COUNT = sizeof SPEEDS / sizeof SPEEDS[0];
    int index = 0;
    while (index + 1 < COUNT && SPEEDS[index + 1] <= transport.speed) ++index;
    // Between two of the table's speeds, a step slower is the slower of them.
    if (steps < 0 && SPEEDS[index] < transport.speed) ++index;
    return set_speed(transport, SPEEDS[std::clamp(index + steps, 0, COUNT - 1)]);
}

audio::TransportRequest set_speed(Transport& transport, std::uint32_t speed) {
    transport.speed = std::clamp(speed, SPEEDS[0], SPEEDS[sizeof SPEEDS / sizeof SPEEDS[0] - 1]);
    return device_request(transport, false);
}

// A speed of 6 has whole part 1 and 2 quarters left, written "1 1/2x"; a speed of 3 has no whole
// part and gives "3/4x".
std::string speed_text(std::uint32_t speed) {
    const std::uint32_t whole = speed / audio::NORMAL_SPEED;
    const std::uint32_t quarters = speed % audio::NORMAL_SPEED;
    if (quarters == 0) return std::to_string(whole) + "x";
    const std::uint32_t shared = quarters % 2 == 0 ? 2 : 1;  // 2/4 is written 1/2
    return (whole ? std::to_string(whole) + " " : std::string()) + std::to_string(quarters / shared) + "/" +
           std::to_string(audio::NORMAL_SPEED / shared) + "x";
}

}  // namespace player
