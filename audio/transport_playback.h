// What a player's sound device plays: the song from any frame, playing or
// held, with a loop, on requests from the main thread; and what the device
// did, with the time it did it, so that the main thread can tell which frame
// the device has reached between two of its calls. Kept apart from any
// device, as playback.h is, so that it can be driven and checked without one.
//
// The two threads share no lock: each direction is one record that a single
// writer replaces whole and the reader takes only when it finds it whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace audio {

// A record of 32-bit words, written by one thread and read by another
// without waiting: the writer makes the sequence odd while it writes, and a
// reader that sees it odd, or changed, has read a mixture and tries again.
// The words are stored with release and loaded with acquire rather than
// fenced: a reader that sees any word of a new write then sees the sequence
// that write made odd (and the sanitizers follow it; they cannot follow
// fences). On x86 these are plain moves all the same.
template <typename Record>
struct SharedRecord {
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % 4 == 0);
    static constexpr std::size_t WORDS = sizeof(Record) / 4;
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::uint32_t> words[WORDS] = {};
};

// Only one thread may write a given record.
template <typename Record>
void shared_write(SharedRecord<Record>& shared, const Record& record) {
    std::uint32_t words[SharedRecord<Record>::WORDS];
    std::memcpy(words, &record, sizeof record);
    const std::uint32_t sequence = shared.sequence.load(std::memory_order_relaxed);
    shared.sequence.store(sequence + 1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < SharedRecord<Record>::WORDS; ++i)
        shared.words[i].store(words[i], std::memory_order_release);
    shared.sequence.store(sequence + 2, std::memory_order_release);
}

// False (and `record` untouched) when the writer was busy with it.
template <typename Record>
bool shared_read(const SharedRecord<Record>& shared, Record& record) {
    std::uint32_t words[SharedRecord<Record>::WORDS];
    const std::uint32_t before = shared.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) return false;
    for (std::size_t i = 0; i < SharedRecord<Record>::WORDS; ++i)
        words[i] = shared.words[i].load(std::memory_order_acquire);
    if (shared.sequence.load(std::memory_order_relaxed) != before) return false;
    std::memcpy(&record, words, sizeof record);
    return true;
}

// A loop plays [start, end) over and over; with end <= start there is none.
struct Loop {
    std::uint32_t start;
    std::uint32_t end;
};

inline bool loop_active(const Loop& loop, std::uint32_t song_frames) {
    return loop.start < loop.end && loop.end <= song_frames;
}

// A playing speed, in quarters of the song's own rate (NORMAL_SPEED: as
// written). At any other the song's frames go by at that pace unheard: what
// sounds is the song's own frames in order or nothing, never a copy pitched
// or stretched, and at NORMAL_SPEED again it sounds from the frame reached.
inline constexpr std::uint32_t NORMAL_SPEED = 4;

// The frame reached after playing `frames` frames from `position`: a
// position before the loop's end wraps back to its start each time it gets
// there; one at or past the end plays on.
std::uint32_t advance_position(std::uint32_t position, std::uint64_t frames, const Loop& loop, std::uint32_t song_frames);

// The main thread's wish, whole: the device takes only the newest, so each
// request also says where the latest move went.
struct TransportRequest {
    std::uint32_t serial;       // one more than the request before
    std::uint32_t move_serial;  // of the latest request that moved the device: a new one moves it to `position`
    std::uint32_t position;
    std::uint32_t playing;  // 0: the device holds its place and sounds nothing
    Loop loop;
    std::uint32_t speed = NORMAL_SPEED;
};

// What the device did in its latest call.
struct TransportReport {
    std::uint32_t serial;       // of the latest request it took (0: none yet)
    std::uint32_t move_serial;  // of the latest move it made
    std::uint32_t position;  // the frame it played first, or holds at
    std::uint32_t advanced;  // song frames it went through from there, along the loop (heard or not)
    std::uint32_t playing;
    std::uint32_t waiting;  // playing, but held where the render thread has not yet been
    std::uint32_t ended;    // playing, but held at the song's end
    Loop loop;
    std::uint32_t time_low, time_high;  // when it was called, on the device's clock, in ns
    std::uint32_t speed = NORMAL_SPEED;
};

inline std::uint64_t report_time_ns(const TransportReport& report) {
    return std::uint64_t{report.time_high} << 32 | report.time_low;
}

struct TransportPlayback {
    const float* frames;                                 // the sound buffer, interleaved left/right
    std::uint32_t song_frames;                           // the song's length: nothing plays past it
    const std::atomic<std::uint32_t>* frames_published;  // frames the render thread has finished
    SharedRecord<TransportRequest> request;              // written by the main thread only
    SharedRecord<TransportReport> report;                // written by the device's thread only
    // The device's own, touched by nothing else once it runs.
    TransportRequest taken;
    std::uint32_t position;
    std::uint32_t speed_remainder;  // quarters of a frame gone by at another speed, not yet a whole frame
};

// Prepares `playback` to play `frames` held at frame 0 until a request comes.
void transport_playback_init(TransportPlayback& playback, const float* frames, std::uint32_t song_frames,
                             const std::atomic<std::uint32_t>* frames_published);

// On the device's thread: takes the newest request, then fills `out` (null:
// nothing is written, for a device that only keeps time) with the next
// `frame_count` frames and reports. Held, waiting or at the end it sounds
// silence and keeps its place: a frame is played only once it is rendered,
// so what sounds is the song's own frames in order, whatever the render
// thread's pace. At another speed than NORMAL_SPEED it sounds silence and
// goes through the song's frames at that speed, waiting and ending alike.
// No lock, no allocation, no system call.
void play_transport_frames(TransportPlayback& playback, float* out, std::uint32_t frame_count, std::uint64_t now_ns);

// On the main thread.
void transport_send(TransportPlayback& playback, const TransportRequest& request);
// The device's latest report; all zero before its first call.
TransportReport transport_latest_report(const TransportPlayback& playback);

// The frame the device has reached at `now_ns` by the report of its latest
// call: its first frame, advanced at the song's rate times the call's speed
// for the time since, but no further than that call went. With a lead, the frame it will have
// reached that much later if it goes on playing (a picture shown that much
// later is in step with the sound).
std::uint32_t reached_position(const TransportReport& report, std::uint64_t now_ns, std::uint32_t song_frames,
                               std::uint64_t lead_ns = 0);

// The device's latest reports, for a clock that hears the device later than
// it plays (the page's audio graph): what sounds at a given time. Each report
// is added as it comes, in the order the device made them.
inline constexpr std::uint32_t REPORT_HISTORY = 64;

struct ReportHistory {
    TransportReport reports[REPORT_HISTORY];  // a ring: report n in slot n % REPORT_HISTORY
    std::uint32_t count;                      // reports ever added
};

void report_history_add(ReportHistory& history, const TransportReport& report);

// The song frame heard at `now_ns` since the move `move_serial`, which went
// to `moved_to`: by the latest report of that move made by then, as
// reached_position reads it, and past the newest as far as it goes on
// playing; before the move is heard, `moved_to`.
std::uint32_t heard_position(const ReportHistory& history, std::uint32_t move_serial, std::uint32_t moved_to,
                             std::uint64_t now_ns, std::uint32_t song_frames);

}  // namespace audio
