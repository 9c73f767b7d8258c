/*
 * Builds the 58-byte header in memory, low byte first, and writes it and the sample frames to a
 * stdio stream. The put helpers advance the caller's pointer, so the order of their calls is the
 * header's layout. The header carries the final sizes, so the frame count must be known before the
 * first frame is written. Both public functions end in write_all, which turns a short write into
 * false and a reason.
 */
#include "capture/song/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace capture {
namespace {

void put16(std::uint8_t*& p, std::uint16_t v) {
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_tag(std::uint8_t*& p, const char* tag) {
    std::memcpy(p, tag, 4);
    p += 4;
}

// fwrite sets errno when the system refuses the bytes.
bool write_all(std::FILE* stream, const void* bytes, std::size_t size, std::string& reason) {
    // Cleared first, so that a short write without a system error is not explained by an errno
    // left from an earlier call.
    errno = 0;
    if (std::fwrite(bytes, 1, size, stream) == size) return true;
    reason = errno != 0 ? std::strerror(errno) : "the bytes were not all taken";
    return false;
}

}  // namespace

bool write_wav_header(std::FILE* stream, std::uint32_t frame_count, std::uint32_t sample_rate, std::string& reason) {
    constexpr std::uint16_t channels = 2;
    constexpr std::uint16_t block_align = channels * 4;
    const std::uint32_t data_bytes = frame_count * block_align;
    std::uint8_t header[WAV_HEADER_BYTES];
    std::uint8_t* p = header;
    put_tag(p, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 100 frames make 800 data
    // bytes, and 850 here.
    put32(p, WAV_HEADER_BYTES - 8 + data_bytes);
    put_tag(p, "WAVE");
    put_tag(p, "fmt ");
    put32(p, 18);
    put16(p, 3);  // IEEE float
    put16(p, channels);
    put32(p, sample_rate);
    put32(p, sample_rate * block_align);
    put16(p, block_align);
    put16(p, 32);
    put16(p, 0);  // no extension
    put_tag(p, "fact");  // required for formats other than integer PCM
    put32(p, 4);
    put32(p, frame_count);
    put_tag(p, "data");
    put32(p, data_bytes);
    return write_all(stream, header, sizeof header, reason);
}

bool write_wav_frames(std::FILE* stream, const float* frames, std::uint32_t frame_count, std::string& reason) {
    const std::size_t count = std::size_t{frame_count} * 2;
    if constexpr (std::endian::native == std::endian::little) {
        return write_all(stream, frames, count * sizeof(float), reason);
    } else {
        // The file's floats are low byte first, so each one's bits are taken apart by shifts,
        // whatever the machine's own order.
        std::vector<std::uint8_t> bytes(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(frames[i]);
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        return write_all(stream, bytes.data(), bytes.size(), reason);
    }
}

}  // namespace capture
