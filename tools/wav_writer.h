// RIFF WAVE files of 32-bit IEEE float stereo frames (format tag 3).
#pragma once

#include <cstdint>
#include <cstdio>

namespace tools {

inline constexpr std::uint32_t WAV_HEADER_BYTES = 58;  // RIFF, fmt (18 bytes), fact, data headers

// Writes the header for `frame_count` frames of two float channels.
bool write_wav_header(std::FILE* stream, std::uint32_t frame_count, std::uint32_t sample_rate);

// Writes interleaved frames as little-endian floats.
bool write_wav_frames(std::FILE* stream, const float* frames, std::uint32_t frame_count);

}  // namespace tools
