// intro-capture stems: each voice of the song as a WAVE file of its own.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/pooled_render.h"
#include "synth/song.h"
#include "synth/stems.h"
#include "synth/validate.h"
#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#include "capture/song/song_wav.h"

namespace capture {
namespace {

// Eight machines' worth of zero-filled storage (68 MB), which the system
// hands out page by page as rendering first touches it: the stems use a few.
synth::StemMachines stem_machines;
audio::PooledRender pooled;

// The stems are numbered from 1, as people count voices; the song's tables
// count them from 0.
std::string stem_name(int voice) {
    return "voice" + std::to_string(voice + 1) + ".wav";
}

// Returns "" when `folder` is a folder, else why it cannot take the stems,
// in the words output_open uses for any output's folder.
std::string folder_problem(const std::string& folder) {
    // stat() is in both C libraries the tool is built on; std::filesystem
    // would add most of a megabyte to the static Windows program.
    // Windows' stat() does not find a folder named with a slash at the end.
    std::string name = folder;
#ifdef _WIN32
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
#else
    while (name.size() > 1 && name.back() == '/') name.pop_back();
#endif
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return "the folder " + quote(folder) + " does not exist";
        return "cannot reach the folder " + quote(folder) + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) return quote(folder) + " is not a folder";
    return "";
}

}  // namespace

int run_stems(const Command& command, const Arguments& arguments) {
    if (arguments.operands.size() != 1) {
        return usage_error(command, arguments.operands.empty() ? "missing the output folder DIR" : "too many arguments");
    }
    const std::string& folder = arguments.operands[0];
    std::string error;
    if (folder == "-") return usage_error(command, "the stems are seven files: DIR is a folder, not - (standard output)");
    if (folder.empty()) return usage_error(command, "an empty name is not a folder name");
    if (!check_file_operand(folder, error)) return usage_error(command, error);
    if (const std::string problem = folder_problem(folder); !problem.empty()) return run_time_error(command, problem);

    // All seven are opened first, so that a name that cannot be written is
    // reported before the song is rendered. Each must be a file, as the
    // seven are put in place together.
    OutputFile files[synth::VOICE_COUNT];
#ifdef _WIN32
    const bool ends_in_separator = folder.back() == '/' || folder.back() == '\\';
#else
    const bool ends_in_separator = folder.back() == '/';
#endif
    const std::string prefix = ends_in_separator ? folder : folder + "/";
    for (int voice = 0; voice < synth::VOICE_COUNT; ++voice) {
        if (!output_open(files[voice], prefix + stem_name(voice), error, OutputKinds::files_only))
            return run_time_error(command, error);
    }
    if (!synth::stems_load(stem_machines, synth::builtin_song))
        return run_time_error(command, synth::describe(synth::validate_song(synth::builtin_song)));
    // The voices once and the seven master sections, on every processor.
    audio::RenderPool pool;
    std::string ignored;
    audio::render_pool_start(pool, audio::render_threads_available(), ignored);
    const audio::RenderPoolStop stop_pool{pool};
    const RenderChunk render = [&](float* const* chunks, std::uint32_t frame_count) {
        return audio::pooled_stems_next(pool, pooled, stem_machines, chunks, frame_count);
    };
    if (!write_song_wavs(files, render, error)) return run_time_error(command, error);

    std::printf("wrote %s to %s in %s: each %u frames, 2 channels of 32-bit float at %u Hz (%.2f s)\n",
                stem_name(0).c_str(), stem_name(synth::VOICE_COUNT - 1).c_str(), quote(folder).c_str(),
                synth::SONG_FRAMES, synth::SAMPLE_RATE, synth::SONG_FRAMES / double(synth::SAMPLE_RATE));
    return EXIT_OK;
}

}  // namespace capture
