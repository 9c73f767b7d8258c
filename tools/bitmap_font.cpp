/*
 * Draws short strings by looking each character up in a table of bit rows and painting a square
 * for each set bit. draw_text walks the characters and moves x along, glyph_for finds the rows,
 * and fill_square does the clipping and writes the pixels. text_width uses the same advance, so a
 * caller can place a text before drawing it.
 */
#include "tools/bitmap_font.h"

#include <cstring>

namespace tools {
namespace {

struct Glyph {
    char character;
    std::uint8_t rows[GLYPH_HEIGHT];  // top row first; bit 4 is the leftmost column
};

constexpr Glyph GLYPHS[] = {
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'s', {0b00000, 0b00000, 0b01110, 0b10000, 0b01110, 0b00001, 0b11110}},
};

const Glyph* glyph_for(char character) {
    for (const Glyph& glyph : GLYPHS) {
        if (glyph.character == character) return &glyph;
    }
    return nullptr;
}

// Each pixel is tested against the image, so a square partly outside still paints its inner part.
// The pixels vector must hold width * height * 4 bytes: in an image 10 wide, column 3 of row 2
// starts at byte (2 * 10 + 3) * 4 = 92.
void fill_square(RgbaImage& image, int x, int y, int side, const std::uint8_t (&rgba)[4]) {
    for (int row = y; row < y + side; ++row) {
        if (row < 0 || row >= image.height) continue;
        for (int column = x; column < x + side; ++column) {
            if (column < 0 || column >= image.width) continue;
            std::memcpy(&image.pixels[(std::size_t(row) * std::size_t(image.width) + std::size_t(column)) * 4], rgba,
                        4);
        }
    }
}

}  // namespace

// Five characters at scale 2 take (5 * 6 - 1) * 2 = 58 pixels.
int text_width(std::string_view text, int scale) {
    if (text.empty()) return 0;
    return (static_cast<int>(text.size()) * GLYPH_ADVANCE - (GLYPH_ADVANCE - GLYPH_WIDTH)) * scale;
}

void draw_text(RgbaImage& image, int x, int y, std::string_view text, int scale, const std::uint8_t (&rgba)[4]) {
    for (char character : text) {
        if (const Glyph* glyph = glyph_for(character)) {
            for (int row = 0; row < GLYPH_HEIGHT; ++row) {
                for (int column = 0; column < GLYPH_WIDTH; ++column) {
                    // Column 0 shifts by 4 and so tests bit 4, the leftmost; column 4 shifts by 0.
                    if (glyph->rows[row] >> (GLYPH_WIDTH - 1 - column) & 1)
                        fill_square(image, x + column * scale, y + row * scale, scale, rgba);
                }
            }
        }
        // x moves on for a character without a glyph too, which keeps the drawn text in step with
        // text_width.
        x += GLYPH_ADVANCE * scale;
    }
}

}  // namespace tools
