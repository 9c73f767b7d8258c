/*
 * Keeps a stamp of the watched file, its size and time of change, and lets a poll read the text
 * only when that stamp has moved. Start and a forced read go straight to read_now, which stores
 * the new stamp, while a poll first waits until the next look is due. Start must come first, since
 * it sets the path and the state that later looks compare with.
 */
#include "player/shader_watch.h"

#include <filesystem>

#include "command_line/command_line.h"
#include "render/scene_file.h"

namespace player {
namespace {

struct Stamp {
    bool known;
    std::uintmax_t size;
    std::int64_t changed;
};

Stamp stamp_of(const std::string& path) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // A failed query gives an all-zero stamp, so two looks at a missing file compare equal and the
    // poll stays quiet.
    if (code) return {};
    const auto changed = std::filesystem::last_write_time(path, code);
    if (code) return {};
    return {true, size, static_cast<std::int64_t>(changed.time_since_epoch().count())};
}

WatchOutcome read_now(ShaderWatch& watch, bool always, std::string& text, std::string& error) {
    // The stamp is taken before the text: a write landing between the two leaves the older stamp
    // here, and the next poll sees a difference and reads again.
    const Stamp stamp = stamp_of(watch.path);
    const bool was_known = watch.stamp_known;
    watch.stamp_known = stamp.known;
    watch.size = stamp.size;
    watch.changed = stamp.changed;
    std::string read;
    if (!render::read_scene_file(watch.path, read, error)) {
        error = "cannot read " + command_line::quote(watch.path) + ": " + error;
        // A file missing for a moment (an editor replacing it) is said once.
        if (!always && !was_known && !stamp.known) return WatchOutcome::unchanged;
        return WatchOutcome::unreadable;
    }
    // The new stamp is already stored, so a file saved again with the same text is read once, not
    // at every poll.
    if (!always && read == watch.text) return WatchOutcome::unchanged;
    watch.text = read;
    text = std::move(read);
    return WatchOutcome::changed;
}

}  // namespace

WatchOutcome shader_watch_start(ShaderWatch& watch, const std::string& path, std::uint64_t now_ns, std::string& text,
                                std::string& error) {
    watch = ShaderWatch{};
    watch.path = path;
    watch.stamp_known = true;  // so that a file missing from the start is said
    return shader_watch_read(watch, now_ns, text, error);
}

WatchOutcome shader_watch_poll(ShaderWatch& watch, std::uint64_t now_ns, std::string& text, std::string& error) {
    if (now_ns < watch.next_look_ns) return WatchOutcome::unchanged;
    watch.next_look_ns = now_ns + WATCH_INTERVAL_NS;
    const Stamp stamp = stamp_of(watch.path);
    if (stamp.known == watch.stamp_known && stamp.size == watch.size && stamp.changed == watch.changed)
        return WatchOutcome::unchanged;
    return read_now(watch, false, text, error);
}

WatchOutcome shader_watch_read(ShaderWatch& watch, std::uint64_t now_ns, std::string& text, std::string& error) {
    watch.next_look_ns = now_ns + WATCH_INTERVAL_NS;
    return read_now(watch, true, text, error);
}

std::uint64_t shader_watch_wait_ns(const ShaderWatch& watch, std::uint64_t now_ns) {
    return watch.next_look_ns > now_ns ? watch.next_look_ns - now_ns : 0;
}

}  // namespace player
