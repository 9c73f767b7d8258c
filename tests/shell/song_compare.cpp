/*
 * Walks the recording and the song side by side, `n` in the one and `frame` in the other, both
 * moving on while the frames are identical. At a mismatch only a run of silence is let through:
 * the walk measures it, finds the song frame at which the recording goes on and splits the run
 * into late frames and gap. A mismatch that sounds ends the comparison at once; the totals are
 * judged after the walk.
 */
#include "tests/shell/song_compare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "synth/synth.h"

namespace {

// The sign bits are checked because -0.0f compares equal to 0.0f though its bits differ, and
// frames are held to the song bit for bit.
bool is_silence(const float* frame) {
    return frame[0] == 0.0f && frame[1] == 0.0f && std::signbit(frame[0]) == 0 && std::signbit(frame[1]) == 0;
}

}  // namespace

bool compare_with_song(const char* label, const float* recording, std::size_t played, const float* reference,
                       std::size_t reference_frames, std::size_t song_start) {
    auto song_frame = [&](std::size_t frame, float* out) {
        out[0] = frame < reference_frames ? reference[2 * frame] : 0.0f;
        out[1] = frame < reference_frames ? reference[2 * frame + 1] : 0.0f;
    };
    // Whether the recording from `at` on goes on as the song from `frame`
    // (a few frames of it, as many as are left).
    auto goes_on_as = [&](std::size_t at, std::size_t frame) {
        constexpr std::size_t FRAMES_TO_MATCH = 32;
        for (std::size_t n = 0; n < FRAMES_TO_MATCH && at + n < played; ++n) {
            float want[2];
            song_frame(frame + n, want);
            if (std::memcmp(&recording[2 * (at + n)], want, 8) != 0) return false;
        }
        // Also reached with nothing left to compare, so silence that lasts to the recording's end
        // is accepted and counted as a gap.
        return true;
    };
    std::size_t late = 0;
    std::size_t gap = 0;
    std::size_t runs = 0;
    std::size_t first_run = 0;
    std::size_t frame = song_start;  // the song's frame the next recorded one should be
    for (std::size_t n = 0; n < played;) {
        float want[2];
        song_frame(frame, want);
        const float* got = &recording[2 * n];
        if (std::memcmp(got, want, 8) == 0) {
            ++n;
            ++frame;
            continue;
        }
        if (!is_silence(got)) {
            std::printf("%s: song frame %zu (recorded frame %zu) differs: played (%.9g, %.9g), synthesizer (%.9g, "
                        "%.9g)\n",
                        label, frame, n, got[0], got[1], want[0], want[1]);
            return false;
        }
        std::size_t end = n;
        while (end < played && is_silence(&recording[2 * end])) ++end;
        const std::size_t length = end - n;
        // The search stops at the earliest frame that matches, so as much of the run as possible
        // counts as gap: with 50 silent frames from song frame 100 and the sound going on from
        // 120, 20 are late and 30 are gap.
        std::size_t resumes = frame;  // the song's frame after the run: frame + its late frames
        while (resumes <= frame + length && !goes_on_as(end, resumes)) ++resumes;
        if (resumes > frame + length) {
            std::printf("%s: after %zu frames of silence from song frame %zu (recorded frame %zu) the recording does "
                        "not go on with the song\n",
                        label, length, frame, n);
            return false;
        }
        if (runs++ == 0) first_run = frame;
        late += resumes - frame;
        gap += length - (resumes - frame);
        n = end;
        frame = resumes;
    }
    // Integer division: of 400 played frames 100 may be such silence, 101 may not.
    if (late + gap > played / 4) {
        std::printf("%s: %zu of %zu frames were silence where the song sounds (%zu late, %zu in gaps), the first at "
                    "song frame %zu\n",
                    label, late + gap, played, late, gap, first_run);
        return false;
    }
    std::printf("%s: %zu frames (%.2f s) from song frame %zu, equal to the synthesizer's bit for bit", label, played,
                played / double(synth::SAMPLE_RATE), song_start);
    if (runs != 0)
        std::printf(" but for silence in %zu places, the first at song frame %zu: %zu frames late (rendering was "
                    "starved), %zu in gaps (the mixer was starved)",
                    runs, first_run, late, gap);
    std::printf("\n");
    return true;
}

