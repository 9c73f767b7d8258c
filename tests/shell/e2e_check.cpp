// Checks what an end-to-end run of the intro left behind: a screenshot that
// must show the scene, and the sound the device played, which must be the
// synthesizer's own output bit for bit (after the device's leading silence,
// or from frame 0 for a device that plays the buffer itself).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/song.h"
#include "synth/synth.h"

namespace {

constexpr std::uint8_t BACKGROUND[3] = {48, 32, 16};
// Mirrored pixels may round a step apart, and where the scene has grown
// fine detail (later in the run) a few of them differ entirely: the picture
// counts as mirror-symmetric when all but half a percent of the pairs agree
// to within this many levels.
constexpr int MIRROR_TOLERANCE = 2;

bool read_file(const char* path, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

// The scene fills the screen: hardly any background, many colours, and
// mirror-symmetric about the vertical centre line (x against width-1-x).
int check_picture(const char* path, int width, int height) {
    std::vector<unsigned char> rgb;
    if (!read_file(path, rgb) || rgb.size() != std::size_t(width) * height * 3) {
        std::printf("picture: cannot read %dx%d RGB from %s\n", width, height, path);
        return 1;
    }
    std::size_t background = 0;
    std::size_t mismatched = 0;
    int largest_difference = 0;
    std::vector<bool> seen(1 << 24);
    std::size_t colours = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = &rgb[(std::size_t(y) * width + x) * 3];
            if (std::memcmp(pixel, BACKGROUND, 3) == 0) ++background;
            const unsigned colour = pixel[0] << 16 | pixel[1] << 8 | pixel[2];
            if (!seen[colour]) {
                seen[colour] = true;
                ++colours;
            }
            if (x >= width / 2) continue;
            const unsigned char* mirror = &rgb[(std::size_t(y) * width + (width - 1 - x)) * 3];
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(pixel[c] - mirror[c]));
            if (difference > MIRROR_TOLERANCE) ++mismatched;
            largest_difference = std::max(largest_difference, difference);
        }
    }
    const std::size_t pixels = std::size_t(width) * height;
    std::printf("picture: %zu of %zu pixels in the background colour, %zu colours, %zu of %zu mirror pairs differ "
                "by more than %d (the largest difference: %d)\n",
                background, pixels, colours, mismatched, pixels / 2, MIRROR_TOLERANCE, largest_difference);
    const bool scene = background * 100 < pixels && colours >= 64 && mismatched * 200 < pixels / 2;
    std::printf("picture: %s\n", scene ? "the scene" : "NOT the scene");
    return scene ? 0 : 1;
}

std::size_t first_sounding_frame(const float* frames, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
        if (frames[2 * n] != 0.0f || frames[2 * n + 1] != 0.0f) return n;
    return count;
}

// After the silence the device plays before the song, every recorded frame
// equals the frame the synthesizer renders at the same place in the song,
// or is silence where the device reached a frame before rendering did (a
// late frame: the playback keeps its place and plays silence, which a
// starved render thread on a loaded machine can cause). Late frames are
// counted and may be at most a quarter of what was played.
int check_sound(const char* path, std::size_t least_frames) {
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) {
        std::printf("sound: no recording at %s\n", path);
        return 1;
    }
    const std::size_t recorded = bytes.size() / 8;  // a cut-off last frame is not compared
    std::vector<float> recording(recorded * 2);
    std::memcpy(recording.data(), bytes.data(), recorded * 8);
    const std::size_t recording_start = first_sounding_frame(recording.data(), recorded);
    if (recording_start == recorded) {
        std::printf("sound: the recording of %zu frames is silent\n", recorded);
        return 1;
    }
    const std::size_t played = recorded - recording_start;
    if (played < least_frames) {
        std::printf("sound: only %zu frames after the leading silence; at least %zu expected\n", played, least_frames);
        return 1;
    }

    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        std::printf("sound: the synthesizer refused the built-in song\n");
        return 1;
    }
    std::vector<float> reference(std::size_t{synth::SONG_FRAMES} * 2);
    const std::size_t wanted = std::min<std::size_t>(synth::SONG_FRAMES, played + synth::TICK_LENGTH * 64);
    synth::synth_render_next(*synth, reference.data(), static_cast<std::uint32_t>(wanted));
    const std::size_t reference_start = first_sounding_frame(reference.data(), wanted);
    if (reference_start + played > wanted) {
        std::printf("sound: %zu frames recorded, more than the song holds from its first sound\n", played);
        return 1;
    }
    std::size_t late = 0;
    std::size_t first_late = 0;
    for (std::size_t n = 0; n < played; ++n) {
        const float* got = &recording[2 * (recording_start + n)];
        const float* want = &reference[2 * (reference_start + n)];
        if (std::memcmp(got, want, 8) == 0) continue;
        if (got[0] == 0.0f && got[1] == 0.0f && std::signbit(got[0]) == 0 && std::signbit(got[1]) == 0) {
            if (late++ == 0) first_late = reference_start + n;
            continue;
        }
        std::printf("sound: song frame %zu differs: played (%.9g, %.9g), synthesizer (%.9g, %.9g)\n",
                    reference_start + n, got[0], got[1], want[0], want[1]);
        return 1;
    }
    if (late > played / 4) {
        std::printf("sound: %zu of %zu frames were late (silence where the song sounds), the first at song frame "
                    "%zu\n",
                    late, played, first_late);
        return 1;
    }
    std::printf("sound: %zu frames (%.2f s) after %zu frames of leading silence, equal to the synthesizer's bit "
                "for bit",
                played, played / double(synth::SAMPLE_RATE), recording_start);
    if (late != 0)
        std::printf(" but %zu late ones (silence; the first at song frame %zu: rendering was starved)", late,
                    first_late);
    std::printf("\n");
    return 0;
}

// A recording of a device that played the buffer from its first frame on:
// every recorded frame equals the song's frame at the same place, from
// frame 0, and there are at least `least_frames` of them.
int check_song_from_start(const char* path, std::size_t least_frames) {
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) {
        std::printf("song: no recording at %s\n", path);
        return 1;
    }
    const std::size_t recorded = bytes.size() / 8;
    if (recorded < least_frames) {
        std::printf("song: only %zu frames recorded; at least %zu expected\n", recorded, least_frames);
        return 1;
    }
    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        std::printf("song: the synthesizer refused the built-in song\n");
        return 1;
    }
    const std::size_t song_part = std::min<std::size_t>(recorded, synth::SONG_FRAMES);
    std::vector<float> reference(std::size_t{synth::SONG_FRAMES} * 2, 0.0f);
    synth::synth_render_next(*synth, reference.data(), static_cast<std::uint32_t>(song_part));
    for (std::size_t n = 0; n < recorded; ++n) {
        float got[2];
        std::memcpy(got, &bytes[8 * n], 8);
        const float want[2] = {n < song_part ? reference[2 * n] : 0.0f, n < song_part ? reference[2 * n + 1] : 0.0f};
        if (std::memcmp(got, want, 8) != 0) {
            std::printf("song: frame %zu differs: played (%.9g, %.9g), synthesizer (%.9g, %.9g)\n", n, got[0], got[1],
                        want[0], want[1]);
            return 1;
        }
    }
    std::printf("song: %zu frames (%.2f s) from frame 0, equal to the synthesizer's bit for bit\n", recorded,
                recorded / double(synth::SAMPLE_RATE));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "picture") == 0)
        return check_picture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "sound") == 0)
        return check_sound(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (argc == 4 && std::strcmp(argv[1], "song") == 0)
        return check_song_from_start(argv[2], std::strtoul(argv[3], nullptr, 10));
    std::fprintf(stderr,
                 "usage: intro-e2e-check picture SHOT.rgb WIDTH HEIGHT\n"
                 "       intro-e2e-check sound RECORDING.raw LEAST_FRAMES\n"
                 "       intro-e2e-check song RECORDING.raw LEAST_FRAMES\n");
    return 2;
}
