// Pictures as the tests hold them, and the two ways they make one picture
// comparable with another of another size: averaged down in blocks as
// light, as supersampling averages, or cut. No GL here.
#pragma once

#include <cstdint>
#include <vector>

#include "render/supersample.h"

namespace test_pictures {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first

    const std::uint8_t* at(int x, int row) const {
        return &rgba[(std::size_t(row) * std::size_t(width) + std::size_t(x)) * 4];
    }
};

// Each factor x factor block averaged as light, as supersampling averages.
inline Image box_average(const Image& image, int factor) {
    Image small{image.width / factor, image.height / factor, {}};
    small.rgba.resize(std::size_t(small.width) * std::size_t(small.height) * 4);
    const std::uint32_t count = std::uint32_t(factor * factor);
    for (int row = 0; row < small.height; ++row) {
        for (int x = 0; x < small.width; ++x) {
            std::uint32_t sums[4] = {};
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const std::uint8_t* p = image.at(x * factor + dx, row * factor + dy);
                    for (int c = 0; c < 3; ++c) sums[c] += render::srgb_to_linear(p[c]);
                    sums[3] += p[3];
                }
            }
            std::uint8_t* out = &small.rgba[(std::size_t(row) * std::size_t(small.width) + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) out[c] = render::linear_to_srgb(sums[c], count);
            out[3] = static_cast<std::uint8_t>((sums[3] + count / 2) / count);
        }
    }
    return small;
}

inline Image crop(const Image& image, int left, int top, int width, int height) {
    Image part{width, height, {}};
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* from = image.at(left, top + row);
        part.rgba.insert(part.rgba.end(), from, from + std::size_t(width) * 4);
    }
    return part;
}

}  // namespace test_pictures
