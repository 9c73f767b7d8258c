// Platform code (POSIX): interrupts of intro-capture's outputs are signals,
// whose handler removes the temporary files recorded here.
#include "capture/output/posix/interrupt_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include "capture/output/output_file.h"
#include "command_line/exit_code.h"

namespace capture {

namespace {

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The interrupt handler may run at any moment, on any thread, so what it
// reads is kept in fixed storage: a folder descriptor and a short name per
// temporary file, published by an atomic store once the name is in place.
// Slots are claimed and released by the thread that opens the outputs.
constexpr int CLEANUP_SLOTS = 16;
constexpr std::size_t TEMPORARY_NAME_BYTES = 32;

struct CleanupSlot {
    bool claimed = false;
    char name[TEMPORARY_NAME_BYTES] = {};
    std::atomic<int> folder_fd{-1};  // -1 while there is nothing to remove
};

CleanupSlot cleanup_slots[CLEANUP_SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler reads these");

// Who acts on an interrupt. While outputs are being put in place the
// temporary names may hold the earlier files, which the handler must not
// remove: it leaves the signal to the commit, which puts the earlier files
// back and then ends the process by it. One word, so that a signal is never
// lost between the two: the phase in the low byte, a deferred signal above.
enum Phase : int { RUNNING = 0, COMMITTING = 1, ENDING = 2 };
std::atomic<int> interrupt_state{RUNNING};

// Only calls that are safe in a signal handler: the words are fixed.
void say_interrupted(int signal_number, bool removed) {
    const char* name = signal_number == SIGINT    ? "SIGINT"
                       : signal_number == SIGTERM ? "SIGTERM"
                       : signal_number == SIGHUP  ? "SIGHUP"
                                                  : "SIGPIPE";
    // On a terminal, below a progress line that may be showing.
    const char* lines[] = {isatty(STDERR_FILENO) ? "\n" : "", "intro-capture: stopped by ", name,
                           removed ? "; the unfinished output was removed\n" : "\n"};
    for (const char* line : lines) {
        if (write(STDERR_FILENO, line, strlen(line)) < 0) return;
    }
}

[[noreturn]] void remove_temporaries_and_die(int signal_number) {
    bool removed = false;
    for (CleanupSlot& slot : cleanup_slots) {
        const int folder_fd = slot.folder_fd.load(std::memory_order_acquire);
        if (folder_fd >= 0) removed = unlinkat(folder_fd, slot.name, 0) == 0 || removed;
    }
    // A reader that went away is told nothing: there is no one to read it.
    if (signal_number != SIGPIPE) say_interrupted(signal_number, removed);
    // End by the same signal with its default action, so that the parent
    // sees how the process ended. The signal is blocked while its handler
    // runs: raised now, it is delivered as soon as it is unblocked.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    _exit(command_line::exit_code_for_signal(signal_number));  // not reached: the signal ends the process
}

void on_cleanup_signal(int signal_number) {
    int state = interrupt_state.load();
    for (;;) {
        if ((state & 0xFF) == COMMITTING) {
            if (interrupt_state.compare_exchange_weak(state, COMMITTING | signal_number << 8)) return;
        } else if (interrupt_state.compare_exchange_weak(state, ENDING)) {
            break;
        }
    }
    remove_temporaries_and_die(signal_number);
}

// Holds the cleanup signals back in this thread while a temporary file is
// created and its slot updated, so that no signal falls between the two.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal_number : CLEANUP_SIGNALS) sigaddset(&blocked, signal_number);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// A short name, whatever the target's length, so that any name the target
// may have leaves room for it. It starts with a dot to stay out of listings.
void make_temporary_name(char (&name)[TEMPORARY_NAME_BYTES]) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[8];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                                         static_cast<unsigned long long>(getpid());
        for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    constexpr char PREFIX[] = ".intro-capture-";
    std::memcpy(name, PREFIX, sizeof PREFIX - 1);
    std::size_t at = sizeof PREFIX - 1;
    for (unsigned char byte : noise) name[at++] = LETTERS[byte % (sizeof LETTERS - 1)];
    name[at] = '\0';
}

}  // namespace

int create_recorded_temporary(int folder_fd, int& slot_taken, std::string& name) {
    int slot = 0;
    while (slot < CLEANUP_SLOTS && cleanup_slots[slot].claimed) ++slot;
    if (slot == CLEANUP_SLOTS) {
        errno = EMFILE;
        return -1;
    }
    CleanupSlot& cleanup = cleanup_slots[slot];
    for (int attempt = 0; attempt < 100; ++attempt) {
        make_temporary_name(cleanup.name);
        int fd = -1;
        int open_error = 0;
        {
            CleanupSignalsBlocked blocked;
            fd = openat(folder_fd, cleanup.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            open_error = errno;
            if (fd >= 0) {
                cleanup.claimed = true;
                cleanup.folder_fd.store(folder_fd, std::memory_order_release);
            }
        }
        if (fd >= 0) {
            slot_taken = slot;
            name = cleanup.name;
            return fd;
        }
        if (open_error != EEXIST) {
            errno = open_error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

void forget_temporary(int slot) {
    if (slot < 0) return;
    cleanup_slots[slot].folder_fd.store(-1, std::memory_order_release);
    cleanup_slots[slot].claimed = false;
}

bool begin_commit() {
    int state = RUNNING;
    return interrupt_state.compare_exchange_strong(state, COMMITTING);
}

int signal_during_commit() {
    return interrupt_state.load() >> 8;
}

void end_commit() {
    const int state = interrupt_state.exchange(RUNNING);
    if (state >> 8 != 0 && interrupt_state.exchange(ENDING) != ENDING) remove_temporaries_and_die(state >> 8);
}

void install_interrupt_cleanup() {
    struct sigaction action {};
    action.sa_handler = on_cleanup_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = SA_RESTART;
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace capture
