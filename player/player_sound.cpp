/*
 * Ties one song buffer to its two users: the render job fills it, and the device's callback plays
 * it through the transport playback, which holds the address of the job's published frame count.
 * Preparing comes first, because it sets the pointers that rendering and playing work from. The
 * queries read the job's atomics with acquire loads.
 */
#include "player/player_sound.h"

#include "player/transport.h"

namespace player {
namespace {

void feed_transport(void* playback, float* out, std::uint32_t frame_count, std::uint64_t now_ns) {
    audio::play_transport_frames(*static_cast<audio::TransportPlayback*>(playback), out, frame_count, now_ns);
}

}  // namespace

void player_sound_prepare(PlayerSound& sound, const synth::Song& song) {
    audio::RenderJob& render = sound.render;
    render.synth = &sound.synth;
    render.song = &song;
    render.buffer = sound.song;
    render.tap = audio::tap_voice_levels;
    render.tap_state = &sound.levels;
    render.threads = audio::render_threads_available();  // a seek far ahead waits less
    audio::transport_playback_init(sound.playback, sound.song, synth::SONG_FRAMES, &render.frames_published);
}

bool player_sound_render(PlayerSound& sound, std::string& reason) {
    if (audio::render_job_start(sound.render, audio::ThreadEnd::joined, reason)) return true;
    // Runs the whole job on the calling thread, so false means no thread was had, not that the
    // render failed.
    audio::render_job_run(sound.render);
    return false;
}

bool player_sound_play(PlayerSound& sound, audio::FeedFrames feed, void* state, bool mute, std::string& reason) {
    // Feed and state are chosen together: feed_transport casts its pointer to a TransportPlayback,
    // so a null feed also discards the caller's state.
    const audio::DeviceConfig config = {synth::SAMPLE_RATE, audio::CHANNELS, DEVICE_CALL_FRAMES,
                                        feed ? feed : feed_transport, feed ? state : &sound.playback};
    if (mute) return audio::null_device_start(sound.device, config, reason);
    return audio::device_start_or_null(sound.device, config, reason);
}

void player_sound_end(PlayerSound& sound) {
    audio::device_stop(sound.device);
    audio::render_job_stop(sound.render);
}

std::uint32_t frames_rendered(const PlayerSound& sound) {
    return sound.render.frames_published.load(std::memory_order_acquire);
}

bool render_failed(const PlayerSound& sound, std::string& reason) {
    // The failure text is read only after the outcome says failed.
    if (sound.render.outcome.load(std::memory_order_acquire) != audio::RenderOutcome::failed) return false;
    reason = audio::render_failure(sound.render);
    return true;
}

bool rendering(const PlayerSound& sound) {
    return sound.render.outcome.load(std::memory_order_acquire) == audio::RenderOutcome::rendering;
}

std::string sound_notice(const PlayerSound& sound, bool device_waiting, std::uint32_t from) {
    if (std::string reason; render_failed(sound, reason)) return "the song could not be rendered: " + reason;
    if (!device_waiting) return {};
    // Widened first, since 32 bits would overflow above 42,949,672 frames; division rounds down,
    // so 99.9 shows as 99%.
    const std::uint64_t percent = std::uint64_t{frames_rendered(sound)} * 100 / synth::SONG_FRAMES;
    return "rendering the song: " + std::to_string(percent) + "%, to play from " + time_text(from);
}

}  // namespace player
