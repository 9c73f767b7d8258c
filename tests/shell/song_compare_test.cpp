/*
 * Feeds compare_with_song recordings cut and pasted from a small made-up song, so that each case
 * holds a known disturbance or none. The song itself is the reference every time, while the
 * recording, its starting frame and the expected result vary by case. Only the returned verdict is
 * checked, not the printed message.
 */
#include "tests/shell/song_compare.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t SONG = 400;
constexpr std::size_t SILENT_FROM = 300, SILENT_TO = 320;  // the song's own silence

// A small song: every frame different, left and right apart, but for a
// stretch of silence of its own.
std::vector<float> song() {
    std::vector<float> frames(2 * SONG);
    for (std::size_t n = 0; n < SONG; ++n) {
        const bool silent = n >= SILENT_FROM && n < SILENT_TO;
        // The + 1 keeps frame 0 from being silent. Outside the silent stretch no two frames are
        // equal and the channels have opposite signs, so a wrong place or a swap cannot match by
        // chance.
        frames[2 * n] = silent ? 0.0f : 0.001f * float(n + 1);
        frames[2 * n + 1] = silent ? 0.0f : -0.002f * float(n + 1);
    }
    return frames;
}

using Frames = std::vector<float>;

// Takes [from, to) counted in frames; the factor 2 is for the interleaved left and right samples.
Frames frames_of(const Frames& source, std::size_t from, std::size_t to) {
    return Frames(source.begin() + 2 * from, source.begin() + 2 * to);
}

Frames silence(std::size_t count) {
    return Frames(2 * count, 0.0f);
}

Frames joined(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SongCompare, LetsThroughTheSilenceOfALoadedMachineAndNothingElse) {
    const Frames s = song();
    Frames swapped = s;
    std::swap(swapped[2 * 150], swapped[2 * 150 + 1]);
    Frames negative_zero = joined({frames_of(s, 0, 100), silence(10), frames_of(s, 100, SONG)});
    // Recorded frame 105 lies among the silent frames 100 to 109. The sign bit ends the run there
    // after 5 frames, and no song frame matches what follows.
    negative_zero[2 * 105] = -0.0f;
    struct Case {
        const char* what;
        Frames recording;
        std::size_t song_start;
        bool passes;
    };
    // Two cases turn on their numbers: the run of 20 + 30 is followed by song frame 120, so 20
    // frames are late and 30 are gap; the last has 120 silent frames of 400 played, above the
    // limit of 100.
    const Case cases[] = {
        {"the song", s, 0, true},
        {"from a later frame", frames_of(s, 50, SONG), 50, true},
        {"silence after the song's end", joined({frames_of(s, 350, SONG), silence(30)}), 350, true},
        {"late frames: silence in place", joined({frames_of(s, 0, 100), silence(40), frames_of(s, 140, SONG)}), 0,
         true},
        {"a gap: silence put in", joined({frames_of(s, 0, 200), silence(44), frames_of(s, 200, SONG)}), 0, true},
        {"late frames and a gap in one run",
         joined({frames_of(s, 0, 100), silence(20 + 30), frames_of(s, 120, SONG)}), 0, true},
        {"a gap in the song's own silence",
         joined({frames_of(s, 0, 310), silence(15), frames_of(s, 310, SONG)}), 0, true},
        {"a gap at the song's start", joined({silence(12), s}), 0, true},
        {"a frame dropped", joined({frames_of(s, 0, 150), frames_of(s, 151, SONG)}), 0, false},
        {"a frame repeated", joined({frames_of(s, 0, 151), frames_of(s, 150, SONG)}), 0, false},
        {"channels swapped in a frame", swapped, 0, false},
        {"the wrong start", frames_of(s, 1, SONG), 0, false},
        {"frames dropped after silence", joined({frames_of(s, 0, 100), silence(10), frames_of(s, 130, SONG)}), 0,
         false},
        {"a negative zero in the silence", negative_zero, 0, false},
        {"more than a quarter silence", joined({frames_of(s, 0, 100), silence(120), frames_of(s, 220, SONG)}), 0,
         false},
    };
    for (const Case& c : cases) {
        const bool passed = compare_with_song(c.what, c.recording.data(), c.recording.size() / 2, s.data(), SONG,
                                              c.song_start);
        EXPECT_EQ(passed, c.passes) << c.what;
    }
}

}  // namespace
