// RIFF WAVE files of 32-bit IEEE float stereo frames (format tag 3).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace capture {

inline constexpr std::uint32_t WAV_HEADER_BYTES = 58;  // RIFF, fmt (18 bytes), fact, data headers

// Writes the header for `frame_count` frames of two float channels. On
// failure returns false with the reason in `reason`.
bool write_wav_header(std::FILE* stream, std::uint32_t frame_count, std::uint32_t sample_rate, std::string& reason);

// Writes interleaved frames as little-endian floats. On failure returns
// false with the reason in `reason`.
bool write_wav_frames(std::FILE* stream, const float* frames, std::uint32_t frame_count, std::string& reason);

}  // namespace capture
