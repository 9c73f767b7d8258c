// intro-capture audio: the song rendered to a WAVE file, bit for bit.
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "synth/song.h"
#include "synth/synth.h"
#include "synth/validate.h"
#include "tools/capture_commands.h"
#include "tools/output_file.h"
#include "tools/wav_writer.h"

namespace tools {
namespace {

// Redraws one line in place: the carriage return goes back to its start, the precision cuts the
// row of hashes to the filled part, and the padded empty string blanks the rest. Halfway through,
// that is 20 hashes and 20 spaces. The products are taken in 64 bits so that they cannot wrap, and
// total must not be zero.
void show_progress(std::uint32_t done, std::uint32_t total) {
    constexpr int width = 40;
    const int filled = static_cast<int>(std::uint64_t{done} * width / total);
    std::fprintf(stderr, "\rrendering the song [%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(std::uint64_t{done} * 100 / total));
    std::fflush(stderr);
}

// Renders the whole song into memory and then writes it. Once the output is open, a failure to
// load or to write must go through output_abandon before returning.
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

    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        output_abandon(file);
        return run_time_error(command, synth::describe(synth::validate_song(synth::builtin_song)));
    }
    // Two floats per frame, one for each channel.
    std::vector<float> frames(std::size_t{synth::SONG_FRAMES} * 2);
    const bool progress = isatty(STDERR_FILENO);
    std::uint32_t ticks = 0;
    // The start of the buffer is passed on each call, while the synth's own frames_rendered tells
    // how far the song has come. A return of 0 ends the loop.
    while (synth::synth_render_frames(*synth, frames.data(), synth::TICK_LENGTH) != 0) {
        // ticks advances only when progress is shown, and the bar is redrawn on every sixteenth
        // call.
        if (progress && ++ticks % 16 == 0) show_progress(synth->frames_rendered, synth::SONG_FRAMES);
    }
    // The last redraw in the loop can fall short of the end, so the full bar is drawn here and its
    // line ended before other messages follow.
    if (progress) {
        show_progress(synth::SONG_FRAMES, synth::SONG_FRAMES);
        std::fputc('\n', stderr);
    }

    std::string reason;
    // The header states the frame count, so it must be given the same count as the frames written
    // after it. The || skips the frames when the header fails, and reason then tells of the
    // header.
    if (!write_wav_header(file.stream, synth::SONG_FRAMES, synth::SAMPLE_RATE, reason) ||
        !write_wav_frames(file.stream, frames.data(), synth::SONG_FRAMES, reason)) {
        output_abandon(file);
        return run_time_error(command, write_failure(file, reason));
    }
    if (!output_commit(file, error)) return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: %u frames, 2 channels of 32-bit float at %u Hz (%.2f s)\n",
                 output_label(file).c_str(), synth::SONG_FRAMES, synth::SAMPLE_RATE,
                 synth::SONG_FRAMES / double(synth::SAMPLE_RATE));
    return EXIT_OK;
}

}  // namespace

// The empty option list makes parse refuse any option other than --help and -h, and the true adds
// OUTPUT_HELP to the command's help.
const Command AUDIO_COMMAND = {
    "audio",
    "audio OUT.wav",
    "Renders the whole song (165.71 s) and writes it as a WAVE file: 32-bit IEEE\n"
    "float, 2 channels, 44100 Hz, exactly as the intro plays it.",
    "",
    true,
    {},
    run_audio,
};

}  // namespace tools
