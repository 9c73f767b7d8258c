// A frame in pieces sized by the cost of a pixel: every pixel drawn once,
// each piece about the budget (never a long first one while the cost is
// unknown), whole tile rows where pieces are large, the whole frame at once
// where it fits in the budget, and a dear part of the picture met after a
// cheap one overrunning the budget once, not again.
#include "player/frame_pieces.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace player {
namespace {

constexpr std::uint64_t BUDGET_NS = 40'000'000;

// Draws a frame of width x height where a pixel at (x, y) costs
// `cost_at(x, y)` ns; returns its pieces, each pixel's count in `drawn`.
std::vector<PieceRect> draw_frame(int width, int height, DrawCost& cost, const std::function<double(int, int)>& cost_at,
                                  std::vector<int>& drawn) {
    drawn.assign(std::size_t(width) * std::size_t(height), 0);
    FramePieces pieces;
    pieces_begin(pieces, width, height);
    std::vector<PieceRect> drawn_pieces;
    while (!pieces_done(pieces)) {
        const PieceRect piece = next_piece(pieces, cost, BUDGET_NS);
        EXPECT_GT(piece.width, 0);
        EXPECT_GT(piece.height, 0);
        double ns = 0;
        for (int y = piece.y; y < piece.y + piece.height; ++y) {
            for (int x = piece.x; x < piece.x + piece.width; ++x) {
                ++drawn[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                ns += cost_at(x, y);
            }
        }
        cost_measured(cost, piece, static_cast<std::uint64_t>(ns));
        drawn_pieces.push_back(piece);
        if (drawn_pieces.size() > 1'000'000) break;
    }
    return drawn_pieces;
}

double piece_ns(const PieceRect& piece, double ns_per_pixel) {
    return double(piece.width) * piece.height * ns_per_pixel;
}

TEST(FramePieces, EveryPixelIsDrawnOnceWhateverTheSizeAndCost) {
    struct Case {
        int width, height;
        double ns_per_pixel;
    };
    const Case cases[] = {
        {1280, 720, 350},        // the built-in scene on two cores
        {1280, 720, 260'000},    // a shader of four minutes a frame
        {1, 1, 1000},
        {1, 5000, 50'000},
        {5000, 1, 50'000},
        {333, 77, 9000},         // sides that are no multiple of a tile
        {64, 64, 0},             // a pixel that seems to cost nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.ns_per_pixel << " ns a pixel");
        DrawCost cost = {};
        std::vector<int> drawn;
        // Twice: the second frame starts from what the first measured.
        for (int frame = 0; frame < 2; ++frame) {
            draw_frame(c.width, c.height, cost, [&](int, int) { return c.ns_per_pixel; }, drawn);
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), std::ptrdiff_t(drawn.size()));
        }
    }
}

TEST(FramePieces, PiecesKeepToTheBudgetOnceTheCostIsKnownAndStartSmall) {
    for (double ns_per_pixel : {350.0, 5000.0, 260'000.0}) {
        SCOPED_TRACE(testing::Message() << ns_per_pixel << " ns a pixel");
        DrawCost cost = {};
        std::vector<int> drawn;
        const std::vector<PieceRect> first = draw_frame(1280, 720, cost, [&](int, int) { return ns_per_pixel; }, drawn);
        EXPECT_LE(first[0].width * first[0].height, 16 * 16) << "the first piece, its cost unknown";
        for (std::size_t i = 1; i < first.size(); ++i)
            EXPECT_LE(first[i].width * first[i].height, 4 * std::max(16 * 16, first[i - 1].width * first[i - 1].height));
        const std::vector<PieceRect> second = draw_frame(1280, 720, cost, [&](int, int) { return ns_per_pixel; }, drawn);
        for (const PieceRect& piece : second) {
            // Never past the budget, but for the smallest piece of 8 x 8.
            if (piece.width * piece.height > 64) {
                EXPECT_LE(piece_ns(piece, ns_per_pixel), double(BUDGET_NS));
            }
        }
        // Not needlessly many: most pieces use most of the budget.
        int full = 0;
        for (const PieceRect& piece : second) full += piece_ns(piece, ns_per_pixel) >= BUDGET_NS / 3.0;
        EXPECT_GE(full * 10, int(second.size()) * 8) << second.size() << " pieces";
    }
}

TEST(FramePieces, LargePiecesAreWholeTileRowsAndSmallOnesStayWithinATile) {
    for (double ns_per_pixel : {350.0, 260'000.0}) {
        DrawCost cost = {};
        std::vector<int> drawn;
        draw_frame(1280, 720, cost, [&](int, int) { return ns_per_pixel; }, drawn);
        for (const PieceRect& piece : draw_frame(1280, 720, cost, [&](int, int) { return ns_per_pixel; }, drawn)) {
            if (piece.height > 64) {
                EXPECT_EQ(piece.y % 64, 0);
                EXPECT_EQ(piece.width, 1280);
            } else {
                EXPECT_EQ(piece.y / 64, (piece.y + piece.height - 1) / 64) << "crosses a tile row at y " << piece.y;
            }
        }
    }
}

TEST(FramePieces, AFrameThatFitsTheBudgetIsOnePieceAndACheapPartMisleadsOnce) {
    DrawCost cost = {true, 10, 1280 * 720};
    std::vector<int> drawn;
    EXPECT_EQ(draw_frame(1280, 720, cost, [](int, int) { return 10.0; }, drawn).size(), 1u);

    // Cheap at the foot, dear above: the piece that first reaches the dear
    // part overruns, and the next ones are sized by what it cost.
    cost = {};
    const auto cost_at = [](int, int y) { return y < 100 ? 10.0 : 100'000.0; };
    int overruns = 0;
    for (const PieceRect& piece : draw_frame(1280, 720, cost, cost_at, drawn)) {
        double ns = 0;
        for (int y = piece.y; y < piece.y + piece.height; ++y) ns += cost_at(0, y) * piece.width;
        overruns += ns > 2.0 * BUDGET_NS;
    }
    EXPECT_LE(overruns, 1);
}

}  // namespace
}  // namespace player
