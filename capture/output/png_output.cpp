/*
 * Encodes RGBA pixels into an output's stream and commits it only after the encoder succeeds.
 */
#include "capture/output/png_output.h"

#include "pictures/png_writer.h"

namespace capture {

bool finish_png_output(OutputFile& file, const std::uint8_t* pixels, int width, int height, std::string& error) {
    std::string reason;
    if (!pictures::write_png_rgba(file.stream(), pixels, width, height, reason)) {
        // The encoder is given only a stream, so the output's name is added here.
        error = write_failure(file, reason);
        return false;
    }
    return output_commit(file, error);
}

}  // namespace capture
