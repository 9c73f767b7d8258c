// The built-in song rendered once, frame by frame, with the facts of the
// whole song checked against what the records showed along the way; and the
// song's samples held to their known digest on every render path.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/parts/md5.h"
#include "synth/song.h"
#include "synth/synth.h"
#include "synth/validate.h"

namespace {

using synth::SONG_FRAMES;
using synth::TICK_LENGTH;

// SONG_DIGEST (from the build) is the md5 of the song's samples: SONG_FRAMES
// frames of two little-endian 32-bit floats, left first. A change of a single
// bit anywhere in the song changes it.

std::string digest_of_song(const std::vector<float>& buffer) {
    capture::Md5 md5;
    std::uint8_t bytes[4 * 4096];
    const std::size_t floats = 2 * std::size_t(SONG_FRAMES);
    for (std::size_t start = 0; start < floats; start += 4096) {
        const std::size_t count = std::min<std::size_t>(4096, floats - start);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(buffer[start + i]);
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        md5.update(bytes, 4 * count);
    }
    return md5.hex_digest();
}

constexpr float SENTINEL = -12345.0f;
constexpr std::uint32_t LATE_FRAME = 88 * 16 * TICK_LENGTH;  // position 88, after voice 3's last note
constexpr std::uint32_t QUIET_TICKS = 128;                   // only voice 1 sounds before this

std::uint8_t row_value(int voice, std::uint32_t tick) {
    const std::uint8_t pattern = synth::song::pattern_lists[synth::PATTERNS_PER_TRACK * voice + tick / 16];
    return synth::song::patterns[16 * pattern + tick % 16];
}

// What the render saw.
struct SongRun {
    std::unique_ptr<synth::Synth> synth = std::make_unique<synth::Synth>();
    std::vector<float> buffer = std::vector<float>(2 * std::size_t(SONG_FRAMES) + 2, SENTINEL);
    bool loaded = false;
    std::uint32_t frames_written = 0;
    std::uint32_t written_after_end = 0;

    std::uint64_t nonfinite_outputs = 0;  // any record's four outputs
    std::uint64_t clamped_frames = 0;     // a channel at exactly +1 or -1
    std::uint64_t clamped_late = 0;
    float voice3_peak = 0;     // main outputs
    float master_peak = 0;     // master record's main outputs, before the clamp
    float master_peak_late = 0;
    float voice3_feedback_peak = 0;  // the first envelope's output, stored into its own gain_mod
    std::uint32_t voice3_notes = 0, voice3_unsettled = 0;  // note-ons; those not at 3 by the tick's end
    std::uint64_t others_sounding_early = 0, voice1_sounding_early = 0;
    std::uint64_t master_not_seven = 0;
    std::uint64_t releases_not_ended = 0;  // released voices still sounding at the last sample of a tick

    SongRun() {
        loaded = synth::synth_load(*synth, synth::builtin_song);
        if (!loaded) return;
        const synth::Voice* voices = synth->voices;
        const synth::Voice& master = voices[synth::MASTER_RECORD];
        for (std::uint32_t frame = 0; frame < SONG_FRAMES; ++frame) {
            if (synth::synth_render_next(*synth, buffer.data() + 2 * std::size_t(frame), 1) != 1) break;
            ++frames_written;
            const std::uint32_t tick = frame / TICK_LENGTH, sample = frame % TICK_LENGTH;

            for (int r = 0; r < synth::RECORD_COUNT; ++r) {
                const synth::Voice& v = voices[r];
                if (!std::isfinite(v.outputs.main_left) || !std::isfinite(v.outputs.main_right) ||
                    !std::isfinite(v.outputs.aux_left) || !std::isfinite(v.outputs.aux_right))
                    ++nonfinite_outputs;
            }
            const float left = buffer[2 * frame], right = buffer[2 * frame + 1];
            const bool clamped = std::fabs(left) == 1.0f || std::fabs(right) == 1.0f;
            clamped_frames += clamped;
            const float master_level =
                std::max(std::fabs(master.outputs.main_left), std::fabs(master.outputs.main_right));
            master_peak = std::max(master_peak, master_level);
            if (frame >= LATE_FRAME) {
                clamped_late += clamped;
                master_peak_late = std::max(master_peak_late, master_level);
            }
            voice3_peak = std::max(
                {voice3_peak, std::fabs(voices[3].outputs.main_left), std::fabs(voices[3].outputs.main_right)});
            voice3_feedback_peak = std::max(voice3_feedback_peak, voices[3].units[0].word[2]);
            master_not_seven += master.note != 7 || master.release_count != 0;

            if (tick < QUIET_TICKS) {
                for (int v = 0; v < synth::VOICE_COUNT; ++v) {
                    const bool sounding = voices[v].note != 0 || voices[v].outputs.main_left != 0 ||
                                          voices[v].outputs.main_right != 0 || voices[v].outputs.aux_left != 0 ||
                                          voices[v].outputs.aux_right != 0;
                    if (v == 1)
                        voice1_sounding_early += sounding;
                    else
                        others_sounding_early += sounding;
                }
            }
            if (sample == TICK_LENGTH - 1) {
                for (int v = 0; v < synth::VOICE_COUNT; ++v)
                    releases_not_ended += voices[v].release_count != 0 && voices[v].note != 0;
                const std::uint8_t row = row_value(3, tick);
                if (row >= 2 && row < 128) {
                    ++voice3_notes;
                    voice3_unsettled += std::fabs(voices[3].units[0].word[2] - 3.0f) > 1e-3f;
                }
            }
        }
        written_after_end = synth::synth_render_next(*synth, buffer.data() + 2 * std::size_t(SONG_FRAMES), 1000);
    }
};

const SongRun& run() {
    static const SongRun song_run;
    return song_run;
}

TEST(Song, RendersEveryFrameAndNothingBeyond) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.frames_written, SONG_FRAMES);
    EXPECT_EQ(r.synth->frames_rendered, SONG_FRAMES);
    EXPECT_EQ(r.written_after_end, 0u);
    EXPECT_EQ(r.buffer[2 * std::size_t(SONG_FRAMES)], SENTINEL);
    EXPECT_EQ(r.buffer[2 * std::size_t(SONG_FRAMES) + 1], SENTINEL);
}

TEST(Song, ProgramsReadTheWholeStreamsAndUse25DelayLines) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.synth->song.program_bytes_read, 115);
    EXPECT_EQ(r.synth->song.value_bytes_read, 320);
    EXPECT_EQ(r.synth->song.delay_lines_used, 25);
    // The lines in the order they run: instruments 0, 1, 2, 5, 6, then the
    // master's two banks. Each has advanced once per frame.
    const int entries[25] = {16, 17, 16, 17, 16, 18, 19, 17, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int line = 0; line < 25; ++line) {
        const std::uint32_t length = synth::song::delay_times[entries[line]];
        EXPECT_EQ(r.synth->delay_pool[line].position, std::int32_t(SONG_FRAMES % length)) << "line " << line;
    }
}

TEST(Song, NoValueBecomesNaNOrInfinity) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.nonfinite_outputs, 0u);
    EXPECT_TRUE(std::all_of(r.buffer.begin(), r.buffer.end(), [](float x) { return std::isfinite(x); }));
}

TEST(Song, OnlyVoiceOneSoundsInTheFirst128Ticks) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.others_sounding_early, 0u);
    EXPECT_GT(r.voice1_sounding_early, QUIET_TICKS * TICK_LENGTH / 2);
}

TEST(Song, EveryReleaseEndsWithinItsTick) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.releases_not_ended, 0u);
    EXPECT_EQ(r.master_not_seven, 0u);
}

TEST(Song, VoiceThreeFeedbackPeaksAndSettles) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_NEAR(r.voice3_feedback_peak, 48.7, 0.05 * 48.7);
    EXPECT_EQ(r.voice3_notes, 282u);
    EXPECT_EQ(r.voice3_unsettled, 0u) << "sustain 0.75 fed back settles at 0.75 / (1 - 0.75)";
    EXPECT_NEAR(r.voice3_peak, 24.0, 0.1 * 24.0);
    EXPECT_NEAR(r.master_peak, 12.2, 0.1 * 12.2);
}

TEST(Song, ClampShareAndTheQuietEnding) {
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    // About 2.8 % of the frames, some 205,000.
    EXPECT_GT(r.clamped_frames, 195000u);
    EXPECT_LT(r.clamped_frames, 215000u);
    EXPECT_EQ(r.clamped_late, 0u);
    EXPECT_LT(r.master_peak_late, 0.76f);
    EXPECT_GT(r.master_peak_late, 0.1f);
}

TEST(Song, SamplesHoldTheirDigest) {
    // Rendered one frame per call: the fast path in blocks of one sample.
    const SongRun& r = run();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(digest_of_song(r.buffer), SONG_DIGEST);
}

// Every other way through the machine gives the very same samples.
TEST(SongDigest, FastPathInOddChunks) {
    auto machine = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song, synth::RenderPath::fastest));
    ASSERT_TRUE(machine->song.fast_path);
    std::vector<float> buffer(2 * std::size_t(SONG_FRAMES));
    // Resume points anywhere in a tick and in a block.
    const std::uint32_t sizes[] = {4860, 1, 100003, 4858, 7, 129};
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < SONG_FRAMES; ++i) {
        const std::uint32_t ask = sizes[i % std::size(sizes)];
        const std::uint32_t got = synth::synth_render_next(*machine, buffer.data() + 2 * std::size_t(done), ask);
        ASSERT_GT(got, 0u);
        done += got;
    }
    EXPECT_EQ(digest_of_song(buffer), SONG_DIGEST);
}

TEST(SongDigest, GeneralInterpreter) {
    auto machine = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song, synth::RenderPath::general));
    ASSERT_FALSE(machine->song.fast_path);
    std::vector<float> buffer(2 * std::size_t(SONG_FRAMES));
    ASSERT_EQ(synth::synth_render_next(*machine, buffer.data(), SONG_FRAMES), SONG_FRAMES);
    EXPECT_EQ(digest_of_song(buffer), SONG_DIGEST);
}

}  // namespace
