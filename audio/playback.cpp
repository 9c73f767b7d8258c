#include "audio/playback.h"

#include <algorithm>
#include <cstring>

namespace audio {

void play_frames(Playback& playback, float* out, std::uint32_t frame_count) {
    // One acquire per call: every frame below the count it reads is complete.
    const std::uint32_t published =
        std::min(playback.frames_published->load(std::memory_order_acquire), playback.frame_count);
    if (!playback.started) {
        if (published < std::min(playback.start_lead, playback.song_frames)) {
            if (out) std::memset(out, 0, std::size_t{frame_count} * CHANNELS * sizeof(float));
            return;
        }
        playback.started = true;
    }
    // This thread alone writes the counts: relaxed is enough for a report.
    const std::uint32_t position = std::min(playback.position.load(std::memory_order_relaxed), playback.frame_count);

    const std::uint32_t ready = position < published ? std::min(frame_count, published - position) : 0;
    if (out && ready != 0)
        std::memcpy(out, playback.frames + std::size_t{position} * CHANNELS,
                    std::size_t{ready} * CHANNELS * sizeof(float));

    const std::uint32_t late_end = std::min(playback.song_frames, playback.frame_count);
    const std::uint32_t after_ready = position + ready;
    const std::uint32_t late =
        after_ready < late_end ? std::min(frame_count - ready, late_end - after_ready) : 0;
    if (late != 0)
        playback.late_frames.store(playback.late_frames.load(std::memory_order_relaxed) + late,
                                   std::memory_order_relaxed);

    if (out && frame_count != ready)
        std::memset(out + std::size_t{ready} * CHANNELS, 0,
                    std::size_t{frame_count - ready} * CHANNELS * sizeof(float));
    // The position stops at the end rather than wrapping back into the song.
    playback.position.store(position + std::min(frame_count, playback.frame_count - position),
                            std::memory_order_relaxed);
}

}  // namespace audio
