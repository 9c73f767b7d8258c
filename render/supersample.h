// Frames averaged pixel by pixel in linear light: the box filter of
// supersampling, over samples drawn one whole frame at a time. No GL here.
//
// The scene's colours are display-referred: 8-bit sRGB code values. A
// pixel of a large picture seen from afar, or of a camera's sensor, gathers
// light, so its samples are averaged as light: decoded from sRGB, averaged,
// encoded again. Averaged as code values instead, a thin bright edge on
// black (the scene is full of them) comes out too dark: white beside black
// is code 128 there, a fifth of the light, where light gives code 188, half
// of it; a sharp picture's mean brightness sinks as it is made smaller.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

// The running sums of one frame's samples, per pixel and channel: colour
// as linear light in 1/65535, alpha in 1/65535 as well. Start once per frame;
// the memory is kept for the next frame of the same size.
struct SampleSums {
    std::vector<std::uint32_t> sums;
    int width = 0;
    int height = 0;
    int samples = 0;
};

// Empties the sums for frames of width x height pixels.
void sample_sums_start(SampleSums& sums, int width, int height);

// Adds one sample of every pixel: width x height x 4 bytes of 8-bit RGBA,
// in the same row order every time. At most 65536 samples.
void sample_sums_add(SampleSums& sums, const std::uint8_t* rgba);

// Writes the average of the samples added (at least one), in their row order.
void sample_sums_average(const SampleSums& sums, std::uint8_t* rgba);

// An sRGB code value as linear light, in 1/65535 (the same values on every
// platform: a table, not a computation).
std::uint16_t srgb_to_linear(std::uint8_t code);

// The code value nearest in light to `sum` / `count` (linear light in
// 1/65535): of two neighbouring codes, the one on its side of the light of
// the code value half-way between them.
std::uint8_t linear_to_srgb(std::uint32_t sum, std::uint32_t count);

}  // namespace render
