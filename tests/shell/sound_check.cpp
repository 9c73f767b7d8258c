#include "tests/shell/sound_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

std::size_t first_sounding_frame(const std::vector<float>& frames) {
    const std::size_t count = frames.size() / 2;
    for (std::size_t n = 0; n < count; ++n)
        if (frames[2 * n] != 0.0f || frames[2 * n + 1] != 0.0f) return n;
    return count;
}

bool is_silence(const float* frame) {
    return frame[0] == 0.0f && frame[1] == 0.0f && !std::signbit(frame[0]) && !std::signbit(frame[1]);
}

double seconds(std::size_t frames) {
    return frames / double(synth::SAMPLE_RATE);
}

template <typename... Values>
SoundVerdict verdict(bool passed, const char* format, Values... values) {
    char line[400];
    std::snprintf(line, sizeof line, format, values...);
    return {passed, line};
}

}  // namespace

SoundVerdict check_played_sound(const std::vector<float>& recording, const std::vector<float>& song,
                                std::size_t least_frames, LateFrames rule) {
    const std::size_t recorded = recording.size() / 2;
    const std::size_t recording_start = first_sounding_frame(recording);
    if (recording_start == recorded) return verdict(false, "the recording of %zu frames is silent", recorded);
    const std::size_t played = recorded - recording_start;
    if (played < least_frames)
        return verdict(false, "only %zu frames after the leading silence; at least %zu expected", played, least_frames);
    const std::size_t song_start = first_sounding_frame(song);
    if (song_start + played > song.size() / 2)
        return verdict(false, "%zu frames recorded, more than the song holds from its first sound", played);

    std::size_t late = 0;
    std::size_t first_late = 0;
    for (std::size_t n = 0; n < played; ++n) {
        const std::size_t song_frame = song_start + n;
        const float* got = &recording[2 * (recording_start + n)];
        const float* want = &song[2 * song_frame];
        if (std::memcmp(got, want, 8) == 0) continue;
        if (!is_silence(got))
            return verdict(false, "song frame %zu differs: played (%.9g, %.9g), synthesizer (%.9g, %.9g)", song_frame,
                           got[0], got[1], want[0], want[1]);
        if (rule == LateFrames::only_at_start_up && song_frame >= START_UP_FRAMES)
            return verdict(false,
                           "song frame %zu (%.2f s) was late (silence where the song sounds), after the first %.0f s "
                           "in which start-up may starve the render thread",
                           song_frame, seconds(song_frame), seconds(START_UP_FRAMES));
        if (late++ == 0) first_late = song_frame;
    }
    if (rule == LateFrames::only_at_start_up && late > LATE_FRAMES_ALLOWED)
        return verdict(false,
                       "%zu frames were late at start-up (silence where the song sounds), the first at song frame "
                       "%zu; at most %zu may be",
                       late, first_late, LATE_FRAMES_ALLOWED);
    if (late != 0)
        return verdict(true,
                       "%zu frames (%.2f s) after %zu frames of leading silence, equal to the synthesizer's bit for "
                       "bit but %zu late ones (silence; the first at song frame %zu: rendering was starved%s)",
                       played, seconds(played), recording_start, late, first_late,
                       rule == LateFrames::anywhere ? ", allowed anywhere in a sanitizer build" : " at start-up");
    return verdict(true, "%zu frames (%.2f s) after %zu frames of leading silence, equal to the synthesizer's bit for bit",
                   played, seconds(played), recording_start);
}

}  // namespace e2e
