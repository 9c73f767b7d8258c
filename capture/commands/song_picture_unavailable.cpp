// intro-capture song-picture where the build has no PNG library (the Windows
// build): named in the help, and saying so when run.
#include "capture/commands/commands.h"

namespace capture {
namespace {

int run_song_picture(const Command& command, const Arguments&) {
    return run_time_error(command, "not in this build, which captures sound only (audio, stems); the Linux build draws pictures");
}

constexpr OptionSpec SONG_PICTURE_OPTIONS[] = {{"--size", "WIDTHxHEIGHT"}};

}  // namespace

const Command SONG_PICTURE_COMMAND = {
    "song-picture",
    "song-picture OUT.png [--size WIDTHxHEIGHT]",
    "Draws the song's spectrogram and its voices as a PNG file: not in the Windows\n"
    "build.",
    "",
    true,
    SONG_PICTURE_OPTIONS,
    run_song_picture,
};

}  // namespace capture
