// intro-capture audio: the song rendered to a WAVE file, bit for bit.
#include <cstdio>
#include <string>

#include "audio/pooled_render.h"
#include "synth/song.h"
#include "synth/synth.h"
#include "synth/validate.h"
#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#include "capture/song/song_wav.h"

namespace capture {
namespace {

// Zero-filled storage that the system hands out page by page as rendering
// first touches it: of its 8 MB the song uses about one.
synth::Synth song_synth;
audio::PooledRender pooled;

}  // namespace

int run_audio(const Command& command, const Arguments& arguments) {
    if (arguments.operands.size() != 1) {
        return usage_error(command, arguments.operands.empty() ? "missing the output file OUT.wav"
                                                                : "too many arguments");
    }
    const std::string& name = arguments.operands[0];
    std::string error;
    if (!check_file_operand(name, error)) return usage_error(command, error);

    // The output is opened first, so that a wrong name is reported before
    // the song is rendered.
    OutputFile file;
    if (!output_open(file, name, error)) return run_time_error(command, error);

    if (!synth::synth_load(song_synth, synth::builtin_song))
        return run_time_error(command, synth::describe(synth::validate_song(synth::builtin_song)));
    // On every processor; with fewer threads than asked for, slower, the
    // same song.
    audio::RenderPool pool;
    std::string ignored;
    audio::render_pool_start(pool, audio::render_threads_available(), ignored);
    const audio::RenderPoolStop stop_pool{pool};
    const RenderChunk render = [&](float* const* chunks, std::uint32_t frame_count) {
        return audio::pooled_render_next(pool, pooled, song_synth, chunks[0], frame_count);
    };
    if (!write_song_wavs({&file, 1}, render, error)) return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: %u frames, 2 channels of 32-bit float at %u Hz (%.2f s)\n",
                 output_label(file).c_str(), synth::SONG_FRAMES, synth::SAMPLE_RATE,
                 synth::SONG_FRAMES / double(synth::SAMPLE_RATE));
    return EXIT_OK;
}

}  // namespace capture
