// intro-capture song-picture: the song's spectrogram, with the voices that
// sound beneath it on the same time axis.
#include <cstdio>
#include <string>

#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#include "capture/output/png_output.h"
#include "capture/pictures/song_picture.h"

namespace capture {

// Every usage error is settled before the output is opened, and the output is opened before the
// song is surveyed, so a wrong size or a folder that cannot be written costs no drawing time.
int run_song_picture(const Command& command, const Arguments& arguments) {
    int width = DEFAULT_PICTURE_WIDTH;
    int height = DEFAULT_PICTURE_HEIGHT;
    // parse_size is given only the upper bound, so the smallest sides are tested here, after it
    // has succeeded and filled in both numbers. Without --size the whole test is false and the
    // defaults stand.
    if (const std::string* size = arguments.option("--size");
        size && !(parse_size(*size, MAX_PICTURE_SIDE, width, height) && width >= MIN_PICTURE_WIDTH && height >= MIN_PICTURE_HEIGHT)) {
        return usage_error(command, "the size must be WIDTHxHEIGHT from " + std::to_string(MIN_PICTURE_WIDTH) + "x" +
                                        std::to_string(MIN_PICTURE_HEIGHT) + " to " +
                                        std::to_string(MAX_PICTURE_SIDE) + "x" + std::to_string(MAX_PICTURE_SIDE) +
                                        ", not " + quote(*size));
    }
    if (arguments.operands.size() != 1) {
        return usage_error(command, arguments.operands.empty() ? "missing the output file OUT.png" : "too many arguments");
    }
    const std::string& name = arguments.operands[0];
    std::string error;
    if (!check_file_operand(name, error)) return usage_error(command, error);

    OutputFile file;
    if (!output_open(file, name, error)) return run_time_error(command, error);
    // The survey and the drawing must start from the same width: the columns surveyed are derived
    // from it, and the picture is then drawn that wide.
    const pictures::Canvas picture = draw_song_picture(survey_song(picture_columns(width)), width, height);
    if (!finish_png_output(file, picture.rgba.data(), picture.width, picture.height, error))
        return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: the song's spectrogram and its voices, %dx%d, 8-bit RGBA\n",
                 output_label(file).c_str(), width, height);
    return EXIT_OK;
}

}  // namespace capture
