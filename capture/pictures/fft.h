// A plain radix-2 fast Fourier transform, enough for the song's spectrogram.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

namespace capture {

// Transforms `data` in place (its size a power of two):
// X[k] = sum over n of x[n] e^(-2 pi i k n / N).
inline void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        for (std::size_t k = 0; k < half; ++k) {
            const double angle = -2.0 * std::numbers::pi * double(k) / double(length);
            const std::complex<double> twiddle(std::cos(angle), std::sin(angle));
            for (std::size_t start = 0; start < n; start += length) {
                const std::complex<double> even = data[start + k];
                // Written out: the library's product also handles infinities, slowly.
                const std::complex<double> b = data[start + k + half];
                const std::complex<double> odd(b.real() * twiddle.real() - b.imag() * twiddle.imag(),
                                               b.real() * twiddle.imag() + b.imag() * twiddle.real());
                data[start + k] = even + odd;
                data[start + k + half] = even - odd;
            }
        }
    }
}

}  // namespace capture
