// Watches the scene's shader file for changes by looking at it at most
// four times a second: its size and time of change, then its text, so that
// a file saved again unchanged, or replaced whole by an editor, is told
// apart from one whose text changed.
#pragma once

#include <cstdint>
#include <string>

namespace player {

inline constexpr std::uint64_t WATCH_INTERVAL_NS = 250'000'000;  // 4 Hz

struct ShaderWatch {
    std::string path;
    bool stamp_known;
    std::uintmax_t size;
    std::int64_t changed;  // the file's time of change, in its clock's ticks
    std::string text;      // the text last handed out
    std::uint64_t next_look_ns;
};

enum class WatchOutcome {
    unchanged,
    changed,     // `text` holds the new text
    unreadable,  // `error` says why; said once until the file changes again
};

// Reads the file now; `changed` with its text, or `unreadable`.
WatchOutcome shader_watch_start(ShaderWatch& watch, const std::string& path, std::uint64_t now_ns, std::string& text,
                                std::string& error);

// Looks at the file if the last look was long enough ago.
WatchOutcome shader_watch_poll(ShaderWatch& watch, std::uint64_t now_ns, std::string& text, std::string& error);

// Reads the file whatever its stamp says, and hands out its text even
// when unchanged (a reload asked for).
WatchOutcome shader_watch_read(ShaderWatch& watch, std::uint64_t now_ns, std::string& text, std::string& error);

// Nanoseconds until the next look is due (0 when due now).
std::uint64_t shader_watch_wait_ns(const ShaderWatch& watch, std::uint64_t now_ns);

}  // namespace player
