#include "audio/playback.h"

#include <gtest/gtest.h>

#include <vector>

namespace audio {
namespace {

// A small sound buffer whose frame n holds (n + 1, -(n + 1)), played past
// the end of a shorter song; playback begins with the first published frame
// unless a test asks for a longer lead.
struct PlaybackFixture {
    static constexpr std::uint32_t BUFFER_FRAMES = 40;
    static constexpr std::uint32_t SONG_FRAMES = 30;
    std::vector<float> frames;
    std::atomic<std::uint32_t> published{0};
    Playback playback;

    PlaybackFixture()
        : frames(BUFFER_FRAMES * CHANNELS, 0.0f), playback{frames.data(), BUFFER_FRAMES, SONG_FRAMES, &published, 1} {
        for (std::uint32_t n = 0; n < SONG_FRAMES; ++n) {
            frames[2 * n] = float(n + 1);
            frames[2 * n + 1] = -float(n + 1);
        }
    }

    // Plays `count` frames; returns the left samples (the right ones are
    // checked to mirror them).
    std::vector<float> play(std::uint32_t count) {
        std::vector<float> out(count * CHANNELS, 99.0f);
        play_frames(playback, out.data(), count);
        std::vector<float> left(count);
        for (std::uint32_t n = 0; n < count; ++n) {
            left[n] = out[2 * n];
            EXPECT_EQ(out[2 * n + 1], -out[2 * n] + 0.0f) << "frame " << n;
        }
        return left;
    }
};

using Frames = std::vector<float>;

TEST(Playback, PublishedFramesPlayInOrder) {
    PlaybackFixture f;
    f.published = 10;
    EXPECT_EQ(f.play(4), (Frames{1, 2, 3, 4}));
    EXPECT_EQ(f.play(6), (Frames{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(f.playback.position, 10u);
    EXPECT_EQ(f.playback.late_frames, 0u);
}

TEST(Playback, FramesNotYetPublishedPlayAsSilenceAndCountAsLate) {
    PlaybackFixture f;
    f.published = 3;
    EXPECT_EQ(f.play(5), (Frames{1, 2, 3, 0, 0}));
    EXPECT_EQ(f.playback.late_frames, 2u);
    // The device moves on: the late frames are lost, not played later.
    f.published = 8;
    EXPECT_EQ(f.play(5), (Frames{6, 7, 8, 0, 0}));
    EXPECT_EQ(f.playback.late_frames, 4u);
    EXPECT_EQ(f.playback.position, 10u);
}

TEST(Playback, NothingPlaysBeforeTheLeadIsPublished) {
    PlaybackFixture f;
    f.playback.start_lead = 3;
    EXPECT_EQ(f.play(4), (Frames{0, 0, 0, 0}));
    f.published = 2;
    EXPECT_EQ(f.play(4), (Frames{0, 0, 0, 0}));
    EXPECT_EQ(f.playback.position, 0u);
    EXPECT_EQ(f.playback.late_frames, 0u);
    f.published = 3;
    EXPECT_EQ(f.play(4), (Frames{1, 2, 3, 0}));
    EXPECT_EQ(f.playback.late_frames, 1u);
    // Once started, a publication behind the position no longer holds it.
    EXPECT_EQ(f.play(2), (Frames{0, 0}));
    EXPECT_EQ(f.playback.position, 6u);
}

TEST(Playback, ASongShorterThanTheLeadPlaysOnceWhole) {
    PlaybackFixture f;
    f.playback.start_lead = 100;
    f.published = PlaybackFixture::SONG_FRAMES - 1;
    EXPECT_EQ(f.play(2), (Frames{0, 0}));
    f.published = PlaybackFixture::SONG_FRAMES;
    EXPECT_EQ(f.play(2), (Frames{1, 2}));
}

TEST(Playback, AfterTheSongTheBufferPlaysSilenceThatIsNotLate) {
    PlaybackFixture f;
    f.published = PlaybackFixture::SONG_FRAMES;
    f.playback.position = 28;
    EXPECT_EQ(f.play(4), (Frames{29, 30, 0, 0}));
    EXPECT_EQ(f.playback.late_frames, 0u);
}

TEST(Playback, PastTheEndOfTheBufferEverythingIsSilence) {
    PlaybackFixture f;
    f.published = PlaybackFixture::SONG_FRAMES;
    f.playback.position = PlaybackFixture::BUFFER_FRAMES - 2;
    EXPECT_EQ(f.play(5), (Frames{0, 0, 0, 0, 0}));
    EXPECT_EQ(f.playback.position, PlaybackFixture::BUFFER_FRAMES);
    // It stays at the end for good instead of wrapping into the song.
    for (int call = 0; call < 3; ++call) EXPECT_EQ(f.play(7), Frames(7, 0.0f));
    EXPECT_EQ(f.playback.position, PlaybackFixture::BUFFER_FRAMES);
    EXPECT_EQ(f.playback.late_frames, 0u);
}

TEST(Playback, LateFramesStopAtTheEndOfTheSong) {
    PlaybackFixture f;
    f.published = 25;  // a render thread that fell behind, near the end
    f.playback.started = true;
    f.playback.position = 24;
    EXPECT_EQ(f.play(10), (Frames{25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.playback.late_frames, 5u);  // frames 25 to 29; 30 to 33 are the silence after the song
}

}  // namespace
}  // namespace audio
