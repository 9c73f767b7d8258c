/*
 * Decides whether a recording is the song, under rules that say where the song starts in it,
 * whether a mixer may have put silence in and where late frames are allowed. The recording is
 * first cut to its start and checked for length; then one walk compares it with the song bit for
 * bit and charges runs of unexpected silence to late frames or gaps. The first broken rule returns
 * a failed verdict with its reason. The totals are checked after the walk, and a pass reports
 * them.
 */
#include "tests/shell/sound_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

// Only positive zeros count: -0.0f compares equal to 0.0f, but the bitwise comparison tells them
// apart.
bool is_silence(const float* frame) {
    return frame[0] == 0.0f && frame[1] == 0.0f && !std::signbit(frame[0]) && !std::signbit(frame[1]);
}

// Returns the frame count when nothing sounds, which the caller takes as a silent recording. One
// channel is enough to make a frame sound, and -0.0f does not.
std::size_t first_sounding_frame(const std::vector<float>& frames) {
    const std::size_t count = frames.size() / 2;
    for (std::size_t n = 0; n < count; ++n)
        if (frames[2 * n] != 0.0f || frames[2 * n + 1] != 0.0f) return n;
    return count;
}

double seconds(std::size_t frames) {
    return frames / double(synth::SAMPLE_RATE);
}

// Also used for its formatting alone: the passing report is put together from the `report` of
// several verdicts. A line beyond 511 characters is cut off.
template <typename... Values>
SoundVerdict verdict(bool passed, const char* format, Values... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return {passed, line};
}

// The song's frame `frame`, silence beyond what was rendered.
struct Song {
    const std::vector<float>& frames;
    const float* at(std::size_t frame) const {
        // Static, so the returned pointer stays valid after the call.
        static const float SILENCE[2] = {0.0f, 0.0f};
        return frame < frames.size() / 2 ? &frames[2 * frame] : SILENCE;
    }
};

}  // namespace

SoundVerdict check_played_sound(const std::vector<float>& recording, const std::vector<float>& song_frames,
                                std::size_t least_frames, const SoundRules& rules) {
    const Song song{song_frames};
    const std::size_t recorded = recording.size() / 2;
    const bool after_silence = rules.start == SongStart::first_sound;
    const std::size_t recording_start = after_silence ? first_sounding_frame(recording) : 0;
    if (recording_start == recorded) return verdict(false, "the recording of %zu frames is silent", recorded);
    const std::size_t played = recorded - recording_start;
    if (played < least_frames)
        return verdict(false, "only %zu frames from the song's start on; at least %zu expected", played, least_frames);
    const float* const got_frames = &recording[2 * recording_start];
    // Both sides are lined up at their first sounding frame, so neither the device's silence
    // before it nor the song's own is counted as late or gap.
    const std::size_t song_start = after_silence ? first_sounding_frame(song_frames) : 0;

    // Whether the recording from `at` on goes on as the song from `frame`
    // (a few frames of it, as many as are left).
    auto goes_on_as = [&](std::size_t at, std::size_t frame) {
        constexpr std::size_t FRAMES_TO_MATCH = 32;
        for (std::size_t n = 0; n < FRAMES_TO_MATCH && at + n < played; ++n)
            if (std::memcmp(&got_frames[2 * (at + n)], song.at(frame + n), 8) != 0) return false;
        // Also reached with nothing left to compare: silence up to the recording's end then keeps
        // its place in the song without a mixer, and is wholly gap with one.
        return true;
    };

    std::size_t late = 0, first_late = 0;
    std::size_t gap = 0, gaps = 0, first_gap = 0;
    std::size_t frame = song_start;  // the song's frame the next recorded one should be
    for (std::size_t n = 0; n < played;) {
        const float* got = &got_frames[2 * n];
        const float* want = song.at(frame);
        if (std::memcmp(got, want, 8) == 0) {
            ++n;
            ++frame;
            continue;
        }
        if (!is_silence(got))
            return verdict(false, "song frame %zu differs: played (%.9g, %.9g), synthesizer (%.9g, %.9g)", frame,
                           got[0], got[1], want[0], want[1]);
        std::size_t end = n;
        while (end < played && is_silence(&got_frames[2 * end])) ++end;
        const std::size_t length = end - n;
        // Where the song goes on after the run: every frame of the run late
        // (the song kept its place), or, where a mixer may have put some of
        // them in, as few late as the recording allows.
        std::size_t resumes = frame + length;
        // Tried from the earliest song frame on, so as much of the run as possible is charged to
        // the mixer. A run of 50 at song frame 100, with the song going on at 120, gives `resumes`
        // 120: 20 frames replaced and 30 put in.
        if (rules.gaps == MixerGaps::allowed) {
            resumes = frame;
            while (resumes <= frame + length && !goes_on_as(end, resumes)) ++resumes;
        }
        if (resumes > frame + length || !goes_on_as(end, resumes))
            return verdict(false,
                           "after %zu frames of silence from song frame %zu the recording does not go on with the "
                           "song%s",
                           length, frame, rules.gaps == MixerGaps::none ? " at its place" : "");
        // Checked frame by frame, as a run may begin before START_UP_FRAMES and end after it: only
        // a sounding frame from that limit on fails here.
        for (std::size_t k = frame; k < resumes; ++k) {
            if (is_silence(song.at(k))) continue;  // the song's own silence is not late
            if (rules.late == LateFrames::only_at_start_up && k >= START_UP_FRAMES)
                return verdict(false,
                               "song frame %zu (%.2f s) was late (silence where the song sounds), after the first "
                               "%.0f s in which start-up may starve the render thread",
                               k, seconds(k), seconds(START_UP_FRAMES));
            if (late++ == 0) first_late = k;
        }
        if (length != resumes - frame && gaps++ == 0) first_gap = frame;
        gap += length - (resumes - frame);
        n = end;
        frame = resumes;
    }
    if (rules.late == LateFrames::only_at_start_up && late > LATE_FRAMES_ALLOWED)
        return verdict(false,
                       "%zu frames were late at start-up (silence where the song sounds), the first at song frame "
                       "%zu; at most %zu may be",
                       late, first_late, LATE_FRAMES_ALLOWED);
    // Late frames are not included in this quarter; under LateFrames::anywhere their number has no
    // limit.
    if (gap > played / 4)
        return verdict(false, "%zu of %zu frames were silence put in by the mixer, the first at song frame %zu", gap,
                       played, first_gap);

    std::string report = verdict(true, "%zu frames (%.2f s) from song frame %zu after %zu frames of the device's own "
                                       "silence, equal to the synthesizer's bit for bit",
                                 played, seconds(played), song_start, recording_start)
                             .report;
    if (late != 0)
        report += verdict(true, "; %zu late (the first at song frame %zu: rendering was starved%s)", late, first_late,
                          rules.late == LateFrames::anywhere ? ", allowed anywhere in a sanitizer build"
                                                             : " at start-up")
                      .report;
    if (gap != 0)
        report += verdict(true, "; %zu in %zu gaps put in by the mixer (the first at song frame %zu)", gap, gaps,
                          first_gap)
                      .report;
    return {true, report};
}

}  // namespace e2e
