#include "player/frame_pieces.h"

#include <algorithm>

namespace player {
namespace {

// A software rasterizer works in tiles of 64x64 pixels: rows of pieces that
// reach past a tile's height are whole tile rows, and smaller pieces are
// squares of a power of two that never cross a tile's edge.
constexpr int TILE = 64;
constexpr int SMALLEST_SIDE = 8;
// Before anything is measured: a piece that even a very slow shader draws
// in a moment.
constexpr std::int64_t FIRST_PIXELS = 16 * 16;
constexpr std::int64_t GROWTH = 4;

std::int64_t pixels_wanted(const DrawCost& cost, std::uint64_t budget_ns) {
    if (!cost.known) return FIRST_PIXELS;
    const double wanted = cost.ns_per_pixel > 0 ? double(budget_ns) / cost.ns_per_pixel : 1e18;
    const std::int64_t ceiling = std::max<std::int64_t>(cost.last_pixels, FIRST_PIXELS) * GROWTH;
    return std::max<std::int64_t>(1, std::min<std::int64_t>(ceiling, static_cast<std::int64_t>(std::min(wanted, 1e18))));
}

// The side of a square piece of about `pixels`, aligned at row `y`.
int square_side(std::int64_t pixels, int y) {
    int side = TILE;
    while (side > SMALLEST_SIDE && (std::int64_t{side} * side > pixels || y % side != 0)) side /= 2;
    return side;
}

}  // namespace

void pieces_begin(FramePieces& pieces, int width, int height) {
    pieces = {std::max(0, width), std::max(0, height), 0, 0, 0};
}

bool pieces_done(const FramePieces& pieces) {
    return pieces.y >= pieces.height || pieces.width == 0;
}

PieceRect next_piece(FramePieces& pieces, const DrawCost& cost, std::uint64_t budget_ns) {
    const std::int64_t pixels = pixels_wanted(cost, budget_ns);
    const int rows_left = pieces.height - pieces.y;
    if (pieces.x == 0) {
        const std::int64_t rows = pixels / pieces.width;
        if (rows >= rows_left) {
            pieces.band_height = rows_left;
        } else if (rows >= TILE && pieces.y % TILE == 0) {
            pieces.band_height = static_cast<int>(rows / TILE * TILE);
        } else {
            pieces.band_height = std::min(rows_left, square_side(pixels, pieces.y));
        }
    }
    PieceRect piece = {pieces.x, pieces.y, pieces.width - pieces.x, pieces.band_height};
    // A row of small pieces: as many squares as the budget holds.
    if (pieces.band_height <= TILE) {
        const int side = std::max(pieces.band_height, 1);
        const std::int64_t squares = std::max<std::int64_t>(1, pixels / (std::int64_t{side} * side));
        piece.width = static_cast<int>(std::min<std::int64_t>(piece.width, squares * side));
    }
    pieces.x += piece.width;
    if (pieces.x >= pieces.width) {
        pieces.x = 0;
        pieces.y += pieces.band_height;
        pieces.band_height = 0;
    }
    return piece;
}

void cost_measured(DrawCost& cost, const PieceRect& piece, std::uint64_t ns) {
    const std::int64_t pixels = std::int64_t{piece.width} * piece.height;
    if (pixels <= 0) return;
    cost.known = true;
    cost.ns_per_pixel = double(ns) / double(pixels);
    cost.last_pixels = pixels;
}

}  // namespace player
