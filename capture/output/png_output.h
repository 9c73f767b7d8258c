// A picture written as a PNG file into an output of intro-capture.
#pragma once

#include <cstdint>
#include <string>

#include "capture/output/output_file.h"

namespace capture {

// Writes the picture into an opened output and puts it in place. When that
// fails `error` says what failed and why; the output is left uncommitted,
// to be abandoned.
bool finish_png_output(OutputFile& file, const std::uint8_t* pixels, int width, int height, std::string& error);

}  // namespace capture
