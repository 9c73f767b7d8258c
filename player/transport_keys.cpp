/*
 * Maps a key event to one transport command and passes on the device request that command returns.
 * Seeks, frame steps and speed changes also act on repeats, so holding the key keeps going. When
 * the result is false, neither the transport nor `request` has been touched.
 */
#include "player/transport_keys.h"

namespace player {

bool transport_key(Transport& transport, const InputEvent& event, std::uint32_t now,
                   audio::TransportRequest& request) {
    const bool once = !event.repeat;
    switch (event.key) {
        case Key::space:
            // A held space would otherwise switch between playing and holding at each repeat.
            if (!once) return false;
            request = toggle_play(transport, now);
            return true;
        case Key::left:
        case Key::right: {
            // Signed, so that negating it for Key::left gives a negative distance rather than a
            // wrapped one.
            const std::int64_t step = event.shift ? LARGE_SEEK : SMALL_SEEK;
            request = seek_by(transport, now, event.key == Key::left ? -step : step);
            return true;
        }
        case Key::frame_back: request = step_frame(transport, now, -1); return true;
        case Key::frame_forward: request = step_frame(transport, now, 1); return true;
        case Key::home: request = seek_to(transport, 0); return true;
        case Key::loop_start:
            if (!once) return false;
            request = mark_loop_start(transport, now);
            return true;
        case Key::loop_end:
            if (!once) return false;
            request = mark_loop_end(transport, now);
            return true;
        case Key::clear_loop: request = clear_loop(transport); return true;
        case Key::slower: request = change_speed(transport, -1); return true;
        case Key::faster: request = change_speed(transport, 1); return true;
        default: return false;
    }
}

}  // namespace player
