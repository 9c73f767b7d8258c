// Between the player's two threads: the main thread keeps the window and its
// events and posts the user's input here; the drawing thread, which owns the
// GL context, takes it between frames and between the pieces of a frame.
// The main thread alone decides to quit, so that a frame that never ends
// cannot hold the player: it asks the drawing thread to stop and waits for
// it only so long.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "player/platform.h"

namespace player {

struct Inbox {
    static constexpr int CAPACITY = 64;
    std::mutex lock;
    std::condition_variable changed;
    InputEvent events[CAPACITY];
    int first = 0;
    int count = 0;
    bool quit = false;            // decided by the main thread
    bool drawing_ended = false;   // the drawing thread has let go of GL
};

// Main thread: hands an event over. A storm beyond CAPACITY waiting events
// loses the newest.
void inbox_post(Inbox& inbox, const InputEvent& event);

// Drawing thread: the next event, waiting at most `timeout_ns` for one
// (UINT64_MAX: as long as it takes). False when none came, or once the
// player is quitting.
bool inbox_take(Inbox& inbox, InputEvent& event, std::uint64_t timeout_ns);

// Drawing thread: whether an event waits that changes what the frame in
// hand should show (a key, a press, a new size), so that it is given up.
bool inbox_pressing(Inbox& inbox);

// Main thread: the player ends; a drawing thread waiting for input wakes.
void inbox_quit(Inbox& inbox);
bool inbox_quitting(Inbox& inbox);

// Drawing thread, last: it has given back what it held and let go of GL.
void inbox_drawing_ended(Inbox& inbox);

// Main thread: waits at most `timeout_ns` for the drawing thread's end;
// false when it has not come.
bool inbox_wait_drawing_ended(Inbox& inbox, std::uint64_t timeout_ns);

}  // namespace player
