// PNG files of 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tools {

// Writes a whole PNG image: `pixels` holds `height` rows of `width` RGBA
// pixels, top row first. Returns false when the image could not be encoded
// or written.
bool write_png_rgba(std::FILE* stream, const std::uint8_t* pixels, int width, int height);

}  // namespace tools
