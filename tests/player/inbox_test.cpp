// The inbox between the player's main thread and its drawing thread, with
// both threads for real: input arrives in order, a quit wakes a drawing
// thread waiting for input, and the main thread's wait for the drawing
// thread's end is bounded.
#include "player/inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace player {
namespace {

constexpr std::uint64_t MS = 1'000'000;

InputEvent key(Key which) {
    InputEvent event = {};
    event.type = InputType::key;
    event.key = which;
    return event;
}

TEST(Inbox, InputArrivesInOrderAndAQuitWakesTheDrawingThread) {
    Inbox inbox;
    std::vector<Key> taken;
    std::atomic<int> count{0};
    bool woke_by_quit = false;
    std::thread drawing([&] {
        InputEvent event;
        while (inbox_take(inbox, event, UINT64_MAX)) {
            taken.push_back(event.key);
            ++count;
        }
        woke_by_quit = inbox_quitting(inbox);
    });
    InputEvent drag = {};
    drag.type = InputType::drag;
    EXPECT_FALSE(inbox_pressing(inbox));
    inbox_post(inbox, key(Key::space));
    inbox_post(inbox, drag);
    inbox_post(inbox, key(Key::right));
    for (int i = 0; i < 5000 && count.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(inbox_pressing(inbox)) << "all taken";
    inbox_quit(inbox);
    drawing.join();
    EXPECT_EQ(taken, (std::vector<Key>{Key::space, Key::none, Key::right}));
    EXPECT_TRUE(woke_by_quit);
    EXPECT_TRUE(inbox_pressing(inbox)) << "a frame in hand gives way to a quit";
}

TEST(Inbox, ADragDoesNotGiveUpAFrameAndAStormIsCut) {
    Inbox inbox;
    InputEvent drag = {};
    drag.type = InputType::drag;
    inbox_post(inbox, drag);
    EXPECT_FALSE(inbox_pressing(inbox));
    for (int i = 0; i < 3 * Inbox::CAPACITY; ++i) inbox_post(inbox, key(Key::right));
    EXPECT_TRUE(inbox_pressing(inbox));
    int taken = 0;
    InputEvent event;
    while (inbox_take(inbox, event, 0)) ++taken;
    EXPECT_EQ(taken, Inbox::CAPACITY);
}

TEST(Inbox, TheWaitForTheDrawingThreadsEndIsBounded) {
    Inbox inbox;
    EXPECT_FALSE(inbox_wait_drawing_ended(inbox, 20 * MS)) << "a drawing thread held in GL";
    std::thread drawing([&] { inbox_drawing_ended(inbox); });
    EXPECT_TRUE(inbox_wait_drawing_ended(inbox, 10'000 * MS));
    drawing.join();
}

}  // namespace
}  // namespace player
