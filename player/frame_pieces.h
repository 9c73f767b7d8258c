// A frame drawn in pieces sized by what a pixel has been seen to cost, so
// that however slow the scene's shader, each piece takes about a budget of
// time and the player can look at its input in between. Plain logic: the
// pieces are rectangles of the picture, in GL's rows from the foot, each
// pixel in exactly one.
#pragma once

#include <cstdint>

namespace player {

struct PieceRect {
    int x, y, width, height;
};

// What a pixel of the current scene costs to draw, as last measured.
struct DrawCost {
    bool known;
    double ns_per_pixel;
    std::int64_t last_pixels;  // the latest piece's size: the next grows from it
};

// Where a frame's drawing stands.
struct FramePieces {
    int width, height;  // of the picture
    int x, y;           // where the next piece begins
    int band_height;    // of the row of pieces being drawn; 0 between rows
};

void pieces_begin(FramePieces& pieces, int width, int height);
bool pieces_done(const FramePieces& pieces);

// The next piece: about `budget_ns` of drawing at the known cost (a small
// one while it is unknown), at most a few times as many pixels as the piece
// before (a cheap part of the picture says little of a dear one), and the
// whole rest when it fits.
PieceRect next_piece(FramePieces& pieces, const DrawCost& cost, std::uint64_t budget_ns);

// A piece took `ns` to draw.
void cost_measured(DrawCost& cost, const PieceRect& piece, std::uint64_t ns);

}  // namespace player
