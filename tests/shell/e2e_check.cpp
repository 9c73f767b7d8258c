// Checks what an end-to-end run of the intro left behind: a screenshot that
// must show the scene, and the sound the device played, which must be the
// synthesizer's own output bit for bit (after the device's leading silence,
// or from frame 0 for a device that plays the buffer itself), but for the
// silence that tests/shell/sound_check.h allows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/song.h"
#include "synth/synth.h"
#include "tests/shell/sound_check.h"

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

// The sound a device played against the song, by `rules`
// (tests/shell/sound_check.h says what may differ).
int check_sound(const char* label, const char* path, std::size_t least_frames, const e2e::SoundRules& rules) {
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) {
        std::printf("%s: no recording at %s\n", label, path);
        return 1;
    }
    const std::size_t recorded = bytes.size() / 8;  // a cut-off last frame is not compared
    std::vector<float> recording(recorded * 2);
    std::memcpy(recording.data(), bytes.data(), recorded * 8);

    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        std::printf("%s: the synthesizer refused the built-in song\n", label);
        return 1;
    }
    // Enough for every recorded frame, wherever the song's first sound lies
    // and however much silence was put in; past the song, silence.
    const std::size_t song_frames = std::min<std::size_t>(synth::SONG_FRAMES, recorded + synth::TICK_LENGTH * 64);
    std::vector<float> song(song_frames * 2);
    synth::synth_render_next(*synth, song.data(), static_cast<std::uint32_t>(song_frames));

    const e2e::SoundVerdict verdict = e2e::check_played_sound(recording, song, least_frames, rules);
    std::printf("%s: %s\n", label, verdict.report.c_str());
    return verdict.passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "picture") == 0)
        return check_picture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    // SDL's device plays silence of its own before the song; nothing mixes
    // after the callback.
    if (argc == 4 && std::strcmp(argv[1], "sound") == 0)
        return check_sound("sound", argv[2], std::strtoul(argv[3], nullptr, 10),
                           {e2e::LATE_FRAMES_RULE, e2e::MixerGaps::none, e2e::SongStart::first_sound});
    // A device that plays the buffer from frame 0 through Wine's mixer.
    if (argc == 4 && std::strcmp(argv[1], "song") == 0)
        return check_sound("song", argv[2], std::strtoul(argv[3], nullptr, 10),
                           {e2e::LATE_FRAMES_RULE, e2e::MixerGaps::allowed, e2e::SongStart::first_frame});
    std::fprintf(stderr,
                 "usage: intro-e2e-check picture SHOT.rgb WIDTH HEIGHT\n"
                 "       intro-e2e-check sound RECORDING.raw LEAST_FRAMES\n"
                 "       intro-e2e-check song RECORDING.raw LEAST_FRAMES\n");
    return 2;
}
