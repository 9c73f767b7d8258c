// MD5 (RFC 1321): the digests a part's record holds (each frame as drawn,
// the part's file) and the song's digest the tests hold every render to.
// Plain C++, header only, so that it builds wherever the synthesizer does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace capture {

// Gathers bytes in block_ and runs compress() each time 64 are held, so the digest depends on the
// bytes and not on how calls to update() split them. hex_digest() sends the padding through the
// same path and then prints state_. Nothing resets the object, so each message needs a new one.
class Md5 {
public:
    void update(const std::uint8_t* data, std::size_t size) {
        length_ += size;
        while (size > 0) {
            // With 60 bytes held and 10 arriving, 4 complete the block and are compressed, and the
            // other 6 begin the next one.
            const std::size_t take = std::min<std::size_t>(64 - filled_, size);
            std::memcpy(block_ + filled_, data, take);
            filled_ += take;
            data += take;
            size -= take;
            if (filled_ == 64) {
                compress();
                filled_ = 0;
            }
        }
    }

    // The digest as 32 lower-case hex digits; the object is spent afterwards.
    std::string hex_digest() {
        const std::uint64_t bits = length_ * 8;  // before the padding counts
        const std::uint8_t pad = 0x80;
        update(&pad, 1);
        // Zeros run up to byte 56, leaving eight for the length. A 60-byte message holds 61 bytes
        // after the 0x80, so the zeros first finish that block and then fill 56 bytes of another.
        const std::uint8_t zero = 0;
        while (filled_ != 56) update(&zero, 1);
        std::uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        // Takes filled_ from 56 to 64, so update() compresses the last block and state_ is final
        // before it is printed.
        update(length, 8);
        std::string hex;
        for (std::uint32_t word : state_) {
            for (int i = 0; i < 4; ++i) {
                char digits[3];
                // Low byte first: the word 0x67452301 prints as "01234567".
                std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xFF));
                hex += digits;
            }
        }
        return hex;
    }

private:
    // n must stay within 1 to 31, because a shift by 32 is undefined; the table below uses 4 to
    // 23.
    static std::uint32_t rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void compress() {
        static constexpr int shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                          5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                          4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                          6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        // floor(|sin(i + 1)| × 2^32)
        static constexpr std::uint32_t sine[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        // Built byte by byte, low byte first, so the result does not depend on the host's byte
        // order.
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = std::uint32_t{block_[4 * i]} | std::uint32_t{block_[4 * i + 1]} << 8 |
                   std::uint32_t{block_[4 * i + 2]} << 16 | std::uint32_t{block_[4 * i + 3]} << 24;
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            // The word to mix in: each group of 16 steps uses all 16 words once, in its own order.
            // Step 16 takes word 1, step 17 word 6.
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // Worked out before the four variables move along, since it needs their old values;
            // the sums wrap modulo 2^32 by design.
            const std::uint32_t next = b + rotate(a + f + sine[i] + m[g], shift[i]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        // Added to the earlier state, not stored over it, so each block's result carries all the
        // blocks before it.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    std::array<std::uint32_t, 4> state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint8_t block_[64] = {};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace capture
