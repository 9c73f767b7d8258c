// PNG files of 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pictures {

// Writes a whole PNG image: `pixels` holds `height` rows of `width` RGBA
// pixels, top row first. When the image cannot be encoded or written returns
// false with the reason in `reason` (the system's, for a failed write).
bool write_png_rgba(std::FILE* stream, const std::uint8_t* pixels, int width, int height, std::string& reason);

}  // namespace pictures
