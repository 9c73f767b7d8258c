// intro-capture's pictures (frame, video, sheet) where the build has no
// offscreen GL context and no PNG library (the Windows build): named in the
// help, and saying so when run.
#include "capture/commands/commands.h"

namespace capture {
namespace {

// Stands in for the picture commands: the three handlers ignore their arguments and return a
// run-time error naming what this build can do. Each handler is tied to its Command entry together
// with a usage line and an option table, so the commands keep their names and help texts though
// they draw nothing.
int run_frame(const Command& command, const Arguments&) {
    return run_time_error(command, "not in this build, which captures sound only (audio, stems); the Linux build draws frames");
}

int run_video(const Command& command, const Arguments&) {
    return run_time_error(command, "not in this build, which captures sound only (audio, stems); the Linux build makes videos");
}

int run_sheet(const Command& command, const Arguments&) {
    return run_time_error(command, "not in this build, which captures sound only (audio, stems); the Linux build draws sheets");
}

// The option tables are data for the Command entries; the handlers here do not read them.
constexpr OptionSpec FRAME_OPTIONS[] = {{"--size", "WIDTHxHEIGHT"}};
constexpr OptionSpec VIDEO_OPTIONS[] = {
    {"--fps", "N"}, {"--size", "WIDTHxHEIGHT"}, {"--from", "SECONDS"}, {"--to", "SECONDS"}, {"--format", "mp4|mkv"},
};
constexpr OptionSpec SHEET_OPTIONS[] = {{"--count", "N"}, {"--size", "WIDTHxHEIGHT"}};

}  // namespace

// The fields are filled by position, so their order must follow the Command struct; the handler
// comes last, after the option table.
const Command FRAME_COMMAND = {
    "frame",
    "frame MM OUT.png [--size WIDTHxHEIGHT]",
    "Draws the scene at MM milliseconds as a PNG file: not in the Windows build.",
    "",
    true,
    FRAME_OPTIONS,
    run_frame,
};

const Command VIDEO_COMMAND = {
    "video",
    "video OUT.mp4|OUT.mkv [--fps N] [--size WIDTHxHEIGHT] [--from S] [--to S]",
    "Writes the intro as a video with its sound: not in the Windows build.",
    "",
    true,
    VIDEO_OPTIONS,
    run_video,
};

const Command SHEET_COMMAND = {
    "sheet",
    "sheet OUT.png [--count N] [--size WIDTHxHEIGHT]",
    "Draws a contact sheet of the scene as a PNG file: not in the Windows build.",
    "",
    true,
    SHEET_OPTIONS,
    run_sheet,
};

}  // namespace capture
