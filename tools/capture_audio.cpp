// intro-capture audio: the song rendered to a WAVE file, bit for bit.
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "synth/song.h"
#include "synth/synth.h"
#include "synth/validate.h"
#include "tools/atomic_file.h"
#include "tools/capture_commands.h"
#include "tools/wav_writer.h"

namespace tools {
namespace {

void show_progress(std::uint32_t done, std::uint32_t total) {
    constexpr int width = 40;
    const int filled = static_cast<int>(std::uint64_t{done} * width / total);
    std::fprintf(stderr, "\rrendering the song [%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(std::uint64_t{done} * 100 / total));
    std::fflush(stderr);
}

}  // namespace

int capture_audio(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "intro-capture audio: %s\nusage: intro-capture audio OUT.wav\n",
                     args.empty() ? "missing the output file OUT.wav" : "too many arguments");
        return 2;
    }
    const std::string& target = args[0];
    AtomicFile file;
    std::string error;
    if (!atomic_open(file, target, error)) {
        std::fprintf(stderr, "intro-capture audio: %s\n", error.c_str());
        return 1;
    }

    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        std::fprintf(stderr, "intro-capture audio: %s\n",
                     synth::describe(synth::validate_song(synth::builtin_song)).c_str());
        atomic_abandon(file);
        return 1;
    }
    std::vector<float> frames(std::size_t{synth::SONG_FRAMES} * 2);
    const bool progress = isatty(STDERR_FILENO);
    std::uint32_t ticks = 0;
    while (synth::synth_render_frames(*synth, frames.data(), synth::TICK_LENGTH) != 0) {
        if (progress && ++ticks % 16 == 0) show_progress(synth->frames_rendered, synth::SONG_FRAMES);
    }
    if (progress) {
        show_progress(synth::SONG_FRAMES, synth::SONG_FRAMES);
        std::fputc('\n', stderr);
    }

    if (!write_wav_header(file.stream, synth::SONG_FRAMES, synth::SAMPLE_RATE) ||
        !write_wav_frames(file.stream, frames.data(), synth::SONG_FRAMES)) {
        std::fprintf(stderr, "intro-capture audio: cannot write '%s'\n", target.c_str());
        atomic_abandon(file);
        return 1;
    }
    if (!atomic_commit(file, error)) {
        std::fprintf(stderr, "intro-capture audio: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: %u frames, 2 channels of 32-bit float at %u Hz (%.2f s)\n", target.c_str(),
                synth::SONG_FRAMES, synth::SAMPLE_RATE, synth::SONG_FRAMES / double(synth::SAMPLE_RATE));
    return 0;
}

}  // namespace tools
