// The end-to-end sound check on recordings made to order: which late frames
// it lets pass and which it fails, for the release build and for a sanitizer
// build, on the song's first seconds; and which silence a mixer may put in,
// on a small song of its own.
#include "tests/shell/sound_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

#include "synth/song.h"

namespace e2e {
namespace {

constexpr std::size_t SECOND = synth::SAMPLE_RATE;
// Two seconds of song beyond start-up leave room for the latest hole cut below, which ends SECOND
// / 2 + SECOND / 5, or 0.7 s, after START_UP_FRAMES, with 1.3 s of song still behind it.
constexpr std::size_t SONG_FRAMES = START_UP_FRAMES + 2 * SECOND;
constexpr std::size_t DEVICE_SILENCE = 2048;  // what the device plays before the song begins

const std::vector<float>& song() {
    // Rendered once, on the first call, and shared by reference from then on. The lambda returns a
    // value, where gtest's ASSERT macros can't be used, hence EXPECT_TRUE on the load.
    static const std::vector<float> frames = [] {
        auto synth = std::make_unique<synth::Synth>();
        EXPECT_TRUE(synth::synth_load(*synth, synth::builtin_song));
        std::vector<float> rendered(SONG_FRAMES * 2);
        synth::synth_render_next(*synth, rendered.data(), static_cast<std::uint32_t>(SONG_FRAMES));
        return rendered;
    }();
    return frames;
}

// The device's silence, then the song's frames from its first sound, with
// frames [late_from, late_from + late_count) of the song silent.
std::vector<float> recording(std::size_t late_from = 0, std::size_t late_count = 0) {
    const std::vector<float>& frames = song();
    // Cutting the song's leading silence puts its first sound exactly at frame DEVICE_SILENCE,
    // where a check with SongStart::first_sound must find it. The search relies on the song
    // sounding somewhere.
    std::size_t first_sound = 0;
    while (frames[2 * first_sound] == 0.0f && frames[2 * first_sound + 1] == 0.0f) ++first_sound;
    std::vector<float> played(DEVICE_SILENCE * 2, 0.0f);
    played.insert(played.end(), frames.begin() + 2 * first_sound, frames.end());
    // n counts from the song's frame 0, not from its first sound, so the leading frames cut above
    // are taken off again: n == first_sound lands at recording frame 2048. late_from must
    // therefore not lie before the first sound, and the range must end within SONG_FRAMES. With
    // late_count 0 nothing changes.
    for (std::size_t n = late_from; n < late_from + late_count; ++n) {
        played[2 * (DEVICE_SILENCE + n - first_sound)] = 0.0f;
        played[2 * (DEVICE_SILENCE + n - first_sound) + 1] = 0.0f;
    }
    return played;
}

TEST(SoundCheck, LateFramesPassOnlyFewAndAtStartUpUnlessRenderingIsSanitized) {
    constexpr LateFrames START_UP = LateFrames::only_at_start_up;
    constexpr LateFrames ANYWHERE = LateFrames::anywhere;
    struct Case {
        const char* what;
        std::size_t late_from, late_count;  // song frames played as silence
        LateFrames rule;
        bool passes;
    };
    // LATE_FRAMES_ALLOWED + 1 frames from 1.5 s on still end inside start-up, so their count
    // decides; a fifth of a second is below the allowed quarter, so its place decides.
    // START_UP_FRAMES - 1 and START_UP_FRAMES are the two sides of the boundary. A silenced frame
    // shows only if the song sounds there.
    const Case cases[] = {
        {"every frame the song's", 0, 0, START_UP, true},
        {"late frames at start-up, as many as allowed", SECOND + SECOND / 2, LATE_FRAMES_ALLOWED, START_UP, true},
        {"one late frame more than allowed at start-up", SECOND + SECOND / 2, LATE_FRAMES_ALLOWED + 1, START_UP,
         false},
        {"the last frame of start-up late", START_UP_FRAMES - 1, 1, START_UP, true},
        {"one late frame after start-up", START_UP_FRAMES, 1, START_UP, false},
        {"a render thread a fifth behind after start-up", START_UP_FRAMES + SECOND / 2, SECOND / 5, START_UP, false},
        {"sanitized: a render thread a fifth behind after start-up", START_UP_FRAMES + SECOND / 2, SECOND / 5,
         ANYWHERE, true},
        {"sanitized: more late frames at start-up", SECOND, SECOND, ANYWHERE, true},
    };
    for (const Case& c : cases) {
        // With MixerGaps::none silence can pass only as late frames, and the recordings are far
        // longer than SECOND, so the late-frame rule alone decides the verdict.
        const SoundVerdict verdict = check_played_sound(recording(c.late_from, c.late_count), song(), SECOND,
                                                        {c.rule, MixerGaps::none, SongStart::first_sound});
        EXPECT_EQ(verdict.passed, c.passes) << c.what << ": " << verdict.report;
    }
}

TEST(SoundCheck, AnyOtherDifferenceFailsUnderEitherRule) {
    std::vector<float> played = recording();
    const std::size_t frame = DEVICE_SILENCE + 2 * SECOND;
    // A single float step on one channel: anything looser than a comparison of bits could let it
    // through.
    played[2 * frame] = std::nextafter(played[2 * frame], 2.0f);
    for (LateFrames rule : {LateFrames::only_at_start_up, LateFrames::anywhere}) {
        const SoundVerdict verdict =
            check_played_sound(played, song(), SECOND, {rule, MixerGaps::allowed, SongStart::first_sound});
        EXPECT_FALSE(verdict.passed);
        // The text is checked too, so that a failure for another cause, such as too few frames,
        // doesn't satisfy the test.
        EXPECT_NE(verdict.report.find("differs"), std::string::npos) << verdict.report;
    }
}

TEST(SoundCheck, ASilentOrShortRecordingFails) {
    const SoundRules lenient = {LateFrames::anywhere, MixerGaps::allowed, SongStart::first_sound};
    // A second of zeros has no first sound to compare from, so it must fail although one frame
    // would be enough and silence of both kinds is allowed.
    EXPECT_FALSE(check_played_sound(std::vector<float>(SECOND * 2, 0.0f), song(), 1, lenient).passed);
    std::vector<float> short_one = recording();
    // Half a second of song remains after the device's silence, which doesn't count towards
    // least_frames, and a whole second is asked for.
    short_one.resize((DEVICE_SILENCE + SECOND / 2) * 2);
    EXPECT_FALSE(check_played_sound(short_one, song(), SECOND, lenient).passed);
}

// A small song for the mixer's gaps: every frame different, left and right
// apart, but for a stretch of silence of its own.
using Frames = std::vector<float>;
constexpr std::size_t SMALL_SONG = 400;
constexpr std::size_t OWN_SILENCE_FROM = 300, OWN_SILENCE_TO = 320;

Frames small_song() {
    Frames frames(2 * SMALL_SONG);
    for (std::size_t n = 0; n < SMALL_SONG; ++n) {
        const bool silent = n >= OWN_SILENCE_FROM && n < OWN_SILENCE_TO;
        // n + 1 keeps frame 0 from being silent, and the channels differ in sign and size, so a
        // shift by one frame or a swap shows: frame 150 holds about 0.151 and -0.302.
        frames[2 * n] = silent ? 0.0f : 0.001f * float(n + 1);
        frames[2 * n + 1] = silent ? 0.0f : -0.002f * float(n + 1);
    }
    return frames;
}

// The range is half-open and counted in frames, so frames_of(s, 0, 100) and frames_of(s, 100,
// SMALL_SONG) join to the whole song.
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

TEST(SoundCheck, AMixerMayPutSilenceInWhereOnePlaysAndNothingElse) {
    const Frames s = small_song();
    Frames swapped = s;
    std::swap(swapped[2 * 150], swapped[2 * 150 + 1]);
    Frames negative_zero = joined({frames_of(s, 0, 100), silence(10), frames_of(s, 100, SMALL_SONG)});
    // Frame 105 lies among the ten put in at 100. -0.0f == 0.0f is true, so a check of values
    // instead of bits would take it for silence.
    negative_zero[2 * 105] = -0.0f;
    const Frames gap = joined({frames_of(s, 0, 200), silence(44), frames_of(s, 200, SMALL_SONG)});
    struct Case {
        const char* what;
        Frames recording;
        MixerGaps gaps;
        bool passes;
    };
    const MixerGaps ALLOWED = MixerGaps::allowed;
    // In the mixed run 50 silent frames precede song frame 120: 20 stand for frames 100 to 119 and
    // 30 were put in. Dropping after silence is the reverse: 10 silent frames can stand for only
    // 10 of the 30 missing. For the quarter, 44 frames put in make about a tenth of 444, while 150
    // are more than a quarter of 550.
    const Case cases[] = {
        {"the song", s, ALLOWED, true},
        {"silence after the song's end", joined({s, silence(30)}), ALLOWED, true},
        {"late frames: silence in place", joined({frames_of(s, 0, 100), silence(40), frames_of(s, 140, SMALL_SONG)}),
         ALLOWED, true},
        {"a gap: silence put in", gap, ALLOWED, true},
        {"a gap where no mixer plays", gap, MixerGaps::none, false},
        {"late frames and a gap in one run",
         joined({frames_of(s, 0, 100), silence(20 + 30), frames_of(s, 120, SMALL_SONG)}), ALLOWED, true},
        {"a gap in the song's own silence", joined({frames_of(s, 0, 310), silence(15), frames_of(s, 310, SMALL_SONG)}),
         ALLOWED, true},
        {"a gap at the song's start", joined({silence(12), s}), ALLOWED, true},
        {"a frame dropped", joined({frames_of(s, 0, 150), frames_of(s, 151, SMALL_SONG)}), ALLOWED, false},
        {"a frame repeated", joined({frames_of(s, 0, 151), frames_of(s, 150, SMALL_SONG)}), ALLOWED, false},
        {"channels swapped in a frame", swapped, ALLOWED, false},
        {"the wrong start", frames_of(s, 1, SMALL_SONG), ALLOWED, false},
        {"frames dropped after silence", joined({frames_of(s, 0, 100), silence(10), frames_of(s, 130, SMALL_SONG)}),
         ALLOWED, false},
        {"a negative zero in the silence", negative_zero, ALLOWED, false},
        {"more than a quarter put in by the mixer",
         joined({frames_of(s, 0, 100), silence(150), frames_of(s, 100, SMALL_SONG)}), ALLOWED, false},
    };
    for (const Case& c : cases) {
        // first_frame makes silence at the start count as a gap, not as the device's own, and a
        // recording that begins at song frame 1 fail. The shortest recording has 380 frames, above
        // the 200 asked for, so length decides no case.
        const SoundVerdict verdict = check_played_sound(c.recording, s, SMALL_SONG / 2,
                                                        {LateFrames::only_at_start_up, c.gaps, SongStart::first_frame});
        EXPECT_EQ(verdict.passed, c.passes) << c.what << ": " << verdict.report;
    }
}

}  // namespace
}  // namespace e2e
