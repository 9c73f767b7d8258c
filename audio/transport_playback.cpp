#include "audio/transport_playback.h"

#include <algorithm>
#include <thread>

#include "synth/synth.h"

namespace audio {

inline constexpr std::uint32_t FRAME_FLOATS = 2;

std::uint32_t advance_position(std::uint32_t position, std::uint64_t frames, const Loop& loop,
                               std::uint32_t song_frames) {
    if (loop_active(loop, song_frames) && position < loop.end) {
        const std::uint64_t to_end = loop.end - position;
        if (frames < to_end) return static_cast<std::uint32_t>(position + frames);
        return loop.start + static_cast<std::uint32_t>((frames - to_end) % (loop.end - loop.start));
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(song_frames, position + frames));
}

void transport_playback_init(TransportPlayback& playback, const float* frames, std::uint32_t song_frames,
                             const std::atomic<std::uint32_t>* frames_published) {
    playback.frames = frames;
    playback.song_frames = song_frames;
    playback.frames_published = frames_published;
    shared_write(playback.request, TransportRequest{});
    shared_write(playback.report, TransportReport{});
    playback.taken = TransportRequest{};
    playback.position = 0;
    playback.speed_remainder = 0;
}

void play_transport_frames(TransportPlayback& playback, float* out, std::uint32_t frame_count, std::uint64_t now_ns) {
    TransportRequest wish;
    // A request caught half-written is taken at the next call.
    if (shared_read(playback.request, wish) && wish.serial != playback.taken.serial) {
        if (wish.move_serial != playback.taken.move_serial) {
            playback.position = std::min(wish.position, playback.song_frames);
            playback.speed_remainder = 0;
        }
        playback.taken = wish;
    }
    const TransportRequest& taken = playback.taken;
    const bool looping = loop_active(taken.loop, playback.song_frames);
    // At the loop's end is at its start, so that the report says where the
    // next frame comes from.
    if (taken.playing && looping && playback.position == taken.loop.end) playback.position = taken.loop.start;
    TransportReport report = {};
    report.serial = taken.serial;
    report.move_serial = taken.move_serial;
    report.position = playback.position;
    report.playing = taken.playing;
    report.loop = taken.loop;
    report.speed = taken.speed;
    report.time_low = static_cast<std::uint32_t>(now_ns);
    report.time_high = static_cast<std::uint32_t>(now_ns >> 32);

    // One acquire per call: every frame below the count it reads is complete.
    const std::uint32_t published =
        std::min(playback.frames_published->load(std::memory_order_acquire), playback.song_frames);
    const bool heard = taken.speed == NORMAL_SPEED;
    // The song frames this call goes through: the call's own at the song's
    // rate; at another speed, whole frames of the quarters gone by.
    std::uint64_t to_go = frame_count;
    if (!heard) {
        const std::uint64_t quarters = playback.speed_remainder + std::uint64_t{frame_count} * taken.speed;
        to_go = quarters / NORMAL_SPEED;
        playback.speed_remainder = static_cast<std::uint32_t>(quarters % NORMAL_SPEED);
    }
    std::uint32_t written = 0;
    std::uint32_t advanced = 0;
    std::uint32_t position = playback.position;
    while (taken.playing && to_go > 0) {
        if (looping && position == taken.loop.end) {
            position = taken.loop.start;  // sample-exact: the loop's last frame, then its first
            continue;
        }
        if (position >= playback.song_frames) {
            report.ended = 1;
            break;
        }
        if (position >= published) {
            report.waiting = 1;
            break;
        }
        const std::uint32_t stop = std::min(looping && position < taken.loop.end ? taken.loop.end : playback.song_frames,
                                            published);
        const std::uint32_t run = static_cast<std::uint32_t>(std::min<std::uint64_t>(to_go, stop - position));
        if (heard) {
            if (out)
                std::memcpy(out + std::size_t{written} * FRAME_FLOATS,
                            playback.frames + std::size_t{position} * FRAME_FLOATS,
                            std::size_t{run} * FRAME_FLOATS * sizeof(float));
            written += run;
        }
        advanced += run;
        position += run;
        to_go -= run;
    }
    // A held, waiting or ended device starts its next frame afresh.
    if (heard || !taken.playing || report.waiting || report.ended) playback.speed_remainder = 0;
    if (out && written < frame_count)
        std::memset(out + std::size_t{written} * FRAME_FLOATS, 0,
                    std::size_t{frame_count - written} * FRAME_FLOATS * sizeof(float));
    playback.position = position;
    report.advanced = advanced;
    shared_write(playback.report, report);
}

void transport_send(TransportPlayback& playback, const TransportRequest& request) {
    shared_write(playback.request, request);
}

TransportReport transport_latest_report(const TransportPlayback& playback) {
    TransportReport report = {};
    // The device writes its report in well under a microsecond; only a
    // device thread stopped in the middle makes this wait longer.
    while (!shared_read(playback.report, report)) std::this_thread::yield();
    return report;
}

namespace {

// Whole frames in a time span; spans are capped at 10 s, far more than any
// call or lead, which keeps the product from overflowing.
std::uint64_t frames_in(std::uint64_t ns) {
    return std::min<std::uint64_t>(ns, 10'000'000'000u) * synth::SAMPLE_RATE / 1'000'000'000u;
}

}  // namespace

std::uint32_t reached_position(const TransportReport& report, std::uint64_t now_ns, std::uint32_t song_frames,
                               std::uint64_t lead_ns) {
    const std::uint64_t then = report_time_ns(report);
    const auto song_frames_in = [&](std::uint64_t ns) { return frames_in(ns) * report.speed / NORMAL_SPEED; };
    std::uint64_t frames = std::min<std::uint64_t>(song_frames_in(now_ns > then ? now_ns - then : 0), report.advanced);
    // A device that holds (waiting, at the end) will not move on by itself.
    if (report.playing && !report.waiting && !report.ended) frames += song_frames_in(lead_ns);
    return advance_position(report.position, frames, report.loop, song_frames);
}

void report_history_add(ReportHistory& history, const TransportReport& report) {
    history.reports[history.count % REPORT_HISTORY] = report;
    ++history.count;
}

std::uint32_t heard_position(const ReportHistory& history, std::uint32_t move_serial, std::uint32_t moved_to,
                             std::uint64_t now_ns, std::uint32_t song_frames) {
    const std::uint32_t kept = std::min(history.count, REPORT_HISTORY);
    for (std::uint32_t back = 0; back < kept; ++back) {
        const TransportReport& report = history.reports[(history.count - 1 - back) % REPORT_HISTORY];
        // Reports are in order: one from before the move ends the search.
        if (report.move_serial != move_serial) break;
        const std::uint64_t then = report_time_ns(report);
        if (then > now_ns) continue;
        if (back > 0) return reached_position(report, now_ns, song_frames);
        // The newest: it goes on as it went until a report says otherwise.
        return reached_position(report, then, song_frames, now_ns - then);
    }
    return std::min(moved_to, song_frames);
}

}  // namespace audio
