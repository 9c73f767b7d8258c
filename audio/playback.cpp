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
            std::memset(out, 0, std::size_t{frame_count} * CHANNELS * sizeof(float));
            return;
        }
        playback.started = true;
    }
    const std::uint32_t position = std::min(playback.position, playback.frame_count);

    const std::uint32_t ready = position < published ? std::min(frame_count, published - position) : 0;
    if (ready != 0)
        std::memcpy(out, playback.frames + std::size_t{position} * CHANNELS,
                    std::size_t{ready} * CHANNELS * sizeof(float));

    const std::uint32_t late_end = std::min(playback.song_frames, playback.frame_count);
    const std::uint32_t after_ready = position + ready;
    const std::uint32_t late =
        after_ready < late_end ? std::min(frame_count - ready, late_end - after_ready) : 0;
    playback.late_frames += late;

    if (frame_count != ready)
        std::memset(out + std::size_t{ready} * CHANNELS, 0,
                    std::size_t{frame_count - ready} * CHANNELS * sizeof(float));
    // The position stops at the end rather than wrapping back into the song.
    playback.position = position + std::min(frame_count, playback.frame_count - position);
}

}  // namespace audio
