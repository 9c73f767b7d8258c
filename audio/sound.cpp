#include "audio/sound.h"

#include <type_traits>

#include "audio/platform.h"
#include "audio/render_thread.h"
#include "synth/song.h"
#include "synth/synth.h"

namespace audio {

float sound_buffer[std::size_t{PLAYBACK_FRAMES} * CHANNELS];

namespace {

// The render thread and the device keep using these until the process
// ends, so none of them may have a destructor that could run first.
synth::Synth synth_state;  // 8 MB, zero-filled storage: keep it out of the executable's data
RenderJob render_job = {&synth_state, &synth::builtin_song, sound_buffer, nullptr, nullptr};
Playback playback = {sound_buffer, PLAYBACK_FRAMES, synth::SONG_FRAMES, &render_job.frames_published,
                     DEVICE_START_LEAD, false};

static_assert(std::is_trivially_destructible_v<synth::Synth>);
static_assert(std::is_trivially_destructible_v<RenderJob>);
static_assert(std::is_trivially_destructible_v<Playback>);
static_assert(PLAYBACK_FRAMES >= synth::SONG_FRAMES);

}  // namespace

SoundStart sound_start() {
    SoundStart start;
    // The thread first: the device starts reading at once and must find
    // the render thread already at work.
    const bool rendering = render_job_start(render_job, ThreadEnd::runs_free, start.render_failure);
    // A device that reads the buffer by itself cannot be held back from
    // frames not yet written: it starts only once rendering is well ahead.
    if (rendering && DEVICE_READS_BUFFER_ITSELF) render_job_wait_for(render_job, DEVICE_START_LEAD, sleep_briefly);
    sound_device_start(&playback, start.device_failure);
    return start;
}

std::uint32_t frames_rendered() {
    return render_job.frames_published.load(std::memory_order_acquire);
}

PlaybackReport playback_report() {
    PlaybackReport report = sound_device_report(&playback);
    report.frames_published = frames_rendered();
    return report;
}

}  // namespace audio
