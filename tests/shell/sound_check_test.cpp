// The end-to-end sound check on recordings made to order from the song's
// first seconds: which late frames it lets pass and which it fails, for the
// release build and for a sanitizer build.
#include "tests/shell/sound_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "synth/song.h"

namespace e2e {
namespace {

constexpr std::size_t SECOND = synth::SAMPLE_RATE;
constexpr std::size_t SONG_FRAMES = START_UP_FRAMES + 2 * SECOND;
constexpr std::size_t DEVICE_SILENCE = 2048;  // what the device plays before the song begins

const std::vector<float>& song() {
    static const std::vector<float> frames = [] {
        auto synth = std::make_unique<synth::Synth>();
        EXPECT_TRUE(synth::synth_load(*synth, synth::builtin_song));
        std::vector<float> rendered(SONG_FRAMES * 2);
        synth::synth_render_frames(*synth, rendered.data(), static_cast<std::uint32_t>(SONG_FRAMES));
        return rendered;
    }();
    return frames;
}

// The device's silence, then the song's frames from its first sound, with
// frames [late_from, late_from + late_count) of the song silent.
std::vector<float> recording(std::size_t late_from = 0, std::size_t late_count = 0) {
    const std::vector<float>& frames = song();
    std::size_t first_sound = 0;
    while (frames[2 * first_sound] == 0.0f && frames[2 * first_sound + 1] == 0.0f) ++first_sound;
    std::vector<float> played(DEVICE_SILENCE * 2, 0.0f);
    played.insert(played.end(), frames.begin() + 2 * first_sound, frames.end());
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
        const SoundVerdict verdict = check_played_sound(recording(c.late_from, c.late_count), song(), SECOND, c.rule);
        EXPECT_EQ(verdict.passed, c.passes) << c.what << ": " << verdict.report;
    }
}

TEST(SoundCheck, AnyOtherDifferenceFailsUnderEitherRule) {
    std::vector<float> played = recording();
    const std::size_t frame = DEVICE_SILENCE + 2 * SECOND;
    played[2 * frame] = std::nextafter(played[2 * frame], 2.0f);
    for (LateFrames rule : {LateFrames::only_at_start_up, LateFrames::anywhere}) {
        const SoundVerdict verdict = check_played_sound(played, song(), SECOND, rule);
        EXPECT_FALSE(verdict.passed);
        EXPECT_NE(verdict.report.find("differs"), std::string::npos) << verdict.report;
    }
}

TEST(SoundCheck, ASilentOrShortRecordingFails) {
    EXPECT_FALSE(check_played_sound(std::vector<float>(SECOND * 2, 0.0f), song(), 1, LateFrames::anywhere).passed);
    std::vector<float> short_one = recording();
    short_one.resize((DEVICE_SILENCE + SECOND / 2) * 2);
    EXPECT_FALSE(check_played_sound(short_one, song(), SECOND, LateFrames::anywhere).passed);
}

}  // namespace
}  // namespace e2e
