// Checks what an end-to-end run of the intro or the player left behind: a
// screenshot that must show the scene (or agree with a reference picture,
// or show one colour), and the sound the device played, which must be the
// synthesizer's own output bit for bit (after the device's leading silence,
// or from frame 0 for a device that plays the buffer itself), but for the
// silence that tests/shell/sound_check.h allows; or, for the player, the
// song from the frame it was sent to, held in silence at times, never late.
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

// Two pictures of the same size agree: every channel of at least
// `least_percent` of the pixels within `tolerance` levels.
int check_same_picture(const char* path, const char* reference_path, int width, int height, int tolerance,
                       double least_percent) {
    std::vector<unsigned char> shot, reference;
    const std::size_t bytes = std::size_t(width) * height * 3;
    if (!read_file(path, shot) || !read_file(reference_path, reference) || shot.size() != bytes ||
        reference.size() != bytes) {
        std::printf("same-picture: cannot read two %dx%d RGB pictures from %s and %s\n", width, height, path,
                    reference_path);
        return 1;
    }
    std::size_t agreeing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < bytes; i += 3) {
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(shot[i + c] - reference[i + c]));
        agreeing += difference <= tolerance;
        largest = std::max(largest, difference);
    }
    const double percent = 100.0 * agreeing / (bytes / 3);
    std::printf("same-picture: %.3f %% of the pixels within %d levels (the largest difference %d); %.1f %% needed\n",
                percent, tolerance, largest, least_percent);
    return percent >= least_percent ? 0 : 1;
}

// At least `least_percent` of the pixels are the colour RRGGBB (within 4 levels).
int check_colour(const char* path, int width, int height, const char* hex, double least_percent) {
    std::vector<unsigned char> shot;
    const unsigned long colour = std::strtoul(hex, nullptr, 16);
    const int want[3] = {int(colour >> 16 & 255), int(colour >> 8 & 255), int(colour & 255)};
    if (!read_file(path, shot) || shot.size() != std::size_t(width) * height * 3) {
        std::printf("colour: cannot read %dx%d RGB from %s\n", width, height, path);
        return 1;
    }
    std::size_t matching = 0;
    for (std::size_t i = 0; i < shot.size(); i += 3) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(shot[i + c] - want[c]) <= 4;
        matching += near;
    }
    const double percent = 100.0 * matching / (shot.size() / 3);
    std::printf("colour: %.1f %% of the pixels are #%s; %.1f %% needed\n", percent, hex, least_percent);
    return percent >= least_percent ? 0 : 1;
}

std::size_t first_sounding_frame(const float* frames, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
        if (frames[2 * n] != 0.0f || frames[2 * n + 1] != 0.0f) return n;
    return count;
}

// A recording of a player's device that was sent to `start`: after its
// leading silence, the song's frames from `start` on, in order, none left
// out or changed, at least `least_frames` of them. The player holds where
// the render thread has not yet been, so silence may come between them
// (counted as held frames); it never takes the place of a frame.
int check_song_from(const char* path, std::uint32_t start, std::size_t least_frames) {
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes) || start >= synth::SONG_FRAMES) {
        std::printf("song-from: no recording at %s, or no song frame %u to start from\n", path, start);
        return 1;
    }
    const std::size_t recorded = bytes.size() / 8;  // a cut-off last frame is not compared
    std::vector<float> recording(recorded * 2);
    std::memcpy(recording.data(), bytes.data(), recorded * 8);
    const std::size_t first = first_sounding_frame(recording.data(), recorded);

    // As far as the recording could reach.
    auto synth = std::make_unique<synth::Synth>();
    if (!synth::synth_load(*synth, synth::builtin_song)) {
        std::printf("song-from: the synthesizer refused the built-in song\n");
        return 1;
    }
    const std::size_t song_frames = std::min<std::size_t>(synth::SONG_FRAMES, start + recorded);
    std::vector<float> song(song_frames * 2);
    synth::synth_render_next(*synth, song.data(), static_cast<std::uint32_t>(song_frames));

    // The song's own silence at the start frame is not told from the device's.
    std::size_t song_frame = start + first_sounding_frame(&song[2 * std::size_t{start}], song_frames - start);
    std::size_t matched = 0, held = 0;
    for (std::size_t n = first; n < recorded && song_frame < song_frames; ++n) {
        const float* got = &recording[2 * n];
        const float* want = &song[2 * song_frame];
        if (std::memcmp(got, want, 8) == 0) {
            ++matched;
            ++song_frame;
        } else if (got[0] == 0.0f && got[1] == 0.0f && !std::signbit(got[0]) && !std::signbit(got[1])) {
            ++held;
        } else {
            std::printf("song-from: recorded frame %zu is (%.9g, %.9g) where song frame %zu is (%.9g, %.9g)\n", n,
                        got[0], got[1], song_frame, want[0], want[1]);
            return 1;
        }
    }
    if (matched < least_frames) {
        std::printf("song-from: only %zu song frames from %u recorded; at least %zu expected\n", matched, start,
                    least_frames);
        return 1;
    }
    std::printf("song-from: %zu frames (%.2f s) of the song from frame %u, bit for bit, after %zu frames of leading "
                "silence and with %zu held (silent) frames between or after them\n",
                matched, matched / double(synth::SAMPLE_RATE), start, first, held);
    return 0;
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
    // intro-player's device, sent to a frame of the song.
    if (argc == 5 && std::strcmp(argv[1], "song-from") == 0)
        return check_song_from(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                               std::strtoul(argv[4], nullptr, 10));
    if (argc == 8 && std::strcmp(argv[1], "same-picture") == 0)
        return check_same_picture(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                                  std::atof(argv[7]));
    if (argc == 7 && std::strcmp(argv[1], "colour") == 0)
        return check_colour(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::atof(argv[6]));
    std::fprintf(stderr,
                 "usage: intro-e2e-check picture SHOT.rgb WIDTH HEIGHT\n"
                 "       intro-e2e-check sound RECORDING.raw LEAST_FRAMES\n"
                 "       intro-e2e-check song RECORDING.raw LEAST_FRAMES\n"
                 "       intro-e2e-check song-from RECORDING.raw START_FRAME LEAST_FRAMES\n"
                 "       intro-e2e-check same-picture SHOT.rgb REFERENCE.rgb WIDTH HEIGHT TOLERANCE LEAST_PERCENT\n"
                 "       intro-e2e-check colour SHOT.rgb WIDTH HEIGHT RRGGBB LEAST_PERCENT\n");
    return 2;
}
