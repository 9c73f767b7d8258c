/*
 * Passes input events between threads through a fixed ring, beside two flags that are set and not
 * cleared here. One mutex guards it all and one condition variable serves both kinds of wait.
 * Writers change the state under the lock, release it and then notify; each waiter tests its own
 * condition again on waking.
 */
#include "player/inbox.h"

#include <chrono>

namespace player {
namespace {

// Waits on `inbox.changed` (its lock held) until `done` or `timeout_ns`.
template <typename Done>
bool wait_until(Inbox& inbox, std::unique_lock<std::mutex>& held, std::uint64_t timeout_ns, Done done) {
    // UINT64_MAX does not fit the signed count of std::chrono::nanoseconds: it would become -1 and
    // end the wait at once.
    if (timeout_ns == UINT64_MAX) {
        inbox.changed.wait(held, done);
        return true;
    }
    return inbox.changed.wait_for(held, std::chrono::nanoseconds(timeout_ns), done);
}

}  // namespace

void inbox_post(Inbox& inbox, const InputEvent& event) {
    {
        const std::lock_guard<std::mutex> held(inbox.lock);
        if (inbox.count == Inbox::CAPACITY) return;
        // With first 62 and count 3, the event goes to slot 65 % 64 = 1.
        inbox.events[(inbox.first + inbox.count) % Inbox::CAPACITY] = event;
        ++inbox.count;
    }
    inbox.changed.notify_all();
}

bool inbox_take(Inbox& inbox, InputEvent& event, std::uint64_t timeout_ns) {
    std::unique_lock<std::mutex> held(inbox.lock);
    // Quitting wins over events still queued: they stay untaken and `event` is left as it was.
    if (!wait_until(inbox, held, timeout_ns, [&] { return inbox.count > 0 || inbox.quit; }) || inbox.quit) return false;
    event = inbox.events[inbox.first];
    inbox.first = (inbox.first + 1) % Inbox::CAPACITY;
    --inbox.count;
    return true;
}

bool inbox_pressing(Inbox& inbox) {
    const std::lock_guard<std::mutex> held(inbox.lock);
    for (int i = 0; i < inbox.count; ++i) {
        const InputEvent& event = inbox.events[(inbox.first + i) % Inbox::CAPACITY];
        // Looks without taking: the event stays queued for inbox_take.
        if (event.type != InputType::drag && event.type != InputType::exposed) return true;
    }
    return inbox.quit;
}

void inbox_quit(Inbox& inbox) {
    {
        const std::lock_guard<std::mutex> held(inbox.lock);
        inbox.quit = true;
    }
    inbox.changed.notify_all();
}

bool inbox_quitting(Inbox& inbox) {
    const std::lock_guard<std::mutex> held(inbox.lock);
    return inbox.quit;
}

void inbox_drawing_ended(Inbox& inbox) {
    {
        const std::lock_guard<std::mutex> held(inbox.lock);
        inbox.drawing_ended = true;
    }
    inbox.changed.notify_all();
}

bool inbox_wait_drawing_ended(Inbox& inbox, std::uint64_t timeout_ns) {
    std::unique_lock<std::mutex> held(inbox.lock);
    return wait_until(inbox, held, timeout_ns, [&] { return inbox.drawing_ended; });
}

}  // namespace player
