#include "capture/song/song_wav.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "synth/synth.h"
#include "capture/song/wav_writer.h"
#include "capture/song/worker.h"

namespace capture {
namespace {

// Sixteen ticks (one pattern, 622 KB a file): rendering one takes longer
// than writing the one before, syncs included, so the render never waits;
// and new memory costs a fault per page on first use, so no larger.
constexpr std::uint32_t CHUNK_FRAMES = 16 * synth::TICK_LENGTH;

void show_progress(std::uint32_t done, std::uint32_t total) {
    constexpr int width = 40;
    const int filled = static_cast<int>(std::uint64_t{done} * width / total);
    std::fprintf(stderr, "\rrendering the song [%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(std::uint64_t{done} * 100 / total));
    std::fflush(stderr);
}

// One rendered chunk of every file, and what became of writing it.
struct ChunkWrite {
    std::span<OutputFile> files;
    std::vector<std::vector<float>> frames;  // frames[i] goes to files[i]
    std::uint32_t frame_count = 0;
    bool ok = true;
    std::string error;
};

void write_chunk(void* chunk_write) {
    auto& chunk = *static_cast<ChunkWrite*>(chunk_write);
    for (std::size_t i = 0; i < chunk.files.size() && chunk.ok; ++i) {
        std::string reason;
        if (!write_wav_frames(chunk.files[i].stream(), chunk.frames[i].data(), chunk.frame_count, reason)) {
            chunk.error = write_failure(chunk.files[i], reason);
            chunk.ok = false;
        } else if (!output_write_behind(chunk.files[i], chunk.error)) {
            chunk.ok = false;
        }
    }
}

// Ends the worker's thread on every way out.
struct WorkerEnd {
    Worker& worker;
    ~WorkerEnd() { worker_end(worker); }
};

// What a failure leaves: its message, on a line of its own below the
// progress line where that is showing. The outputs are abandoned as they go
// out of scope.
bool give_up(bool progress_shown, std::string& error, const std::string& message) {
    if (progress_shown) std::fputc('\n', stderr);
    error = message;
    return false;
}

}  // namespace

bool write_song_wavs(std::span<OutputFile> files, const RenderChunk& render, std::string& error) {
    std::string reason;
    for (OutputFile& file : files) {
        if (!write_wav_header(file.stream(), synth::SONG_FRAMES, synth::SAMPLE_RATE, reason))
            return give_up(false, error, write_failure(file, reason));
    }
    // Two chunks in turn: one is written on the worker's thread while the
    // next is rendered into the other.
    ChunkWrite chunks[2];
    std::vector<float*> starts[2];
    for (int c = 0; c < 2; ++c) {
        chunks[c].files = files;
        chunks[c].frames.resize(files.size());
        for (std::vector<float>& frames : chunks[c].frames) {
            frames.resize(2 * std::size_t{CHUNK_FRAMES});
            starts[c].push_back(frames.data());
        }
    }
    Worker worker;
    const WorkerEnd end_worker{worker};
    const bool progress = isatty(STDERR_FILENO);
    bool progress_shown = false;
    std::uint32_t done = 0;
    for (int c = 0; done < synth::SONG_FRAMES; c ^= 1) {
        ChunkWrite& chunk = chunks[c];
        chunk.frame_count = render(starts[c].data(), CHUNK_FRAMES);
        worker_wait(worker);
        if (!chunks[c ^ 1].ok) return give_up(progress_shown, error, chunks[c ^ 1].error);
        if (chunk.frame_count == 0)
            return give_up(progress_shown, error, "the song ended early, at frame " + std::to_string(done));
        if (!worker_start(worker, write_chunk, &chunk)) write_chunk(&chunk);
        done += chunk.frame_count;
        if (progress) show_progress(done, synth::SONG_FRAMES);
        progress_shown = progress;
    }
    worker_end(worker);
    for (const ChunkWrite& chunk : chunks)
        if (!chunk.ok) return give_up(progress_shown, error, chunk.error);
    if (progress_shown) std::fputc('\n', stderr);
    // All the files, or none of them.
    return output_commit_all(files, error);
}

}  // namespace capture
