/*
 * Checks how GameBoard lays dominoes on a plane: where a tile lands, which value stays open at an
 * end, where the next plain tile or double would go, and what the open ends count. The fixed
 * sequences compare the board's fields with worked coordinates; a tile covers two unit squares and
 * y grows downward, so the top arm runs into negative y. The geometry helpers work from laid
 * tiles, and CheckBoard applies them after each step of random legal games. There the predicted
 * count and the drop target are read before AddTile, because the play moves the ends.
 */
#include "game/model/GameBoard.h"
#include "ModelTestHelpers.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

using namespace game::model;
using modeltest::Lay;
using modeltest::LayAll;
constexpr auto L = TileChainEnd::Left;
constexpr auto R = TileChainEnd::Right;
constexpr auto T = TileChainEnd::Top;
constexpr auto B = TileChainEnd::Bottom;
constexpr auto H = TileOrientation::Horizontal;
constexpr auto V = TileOrientation::Vertical;
// TL and BR tell where a tile's first half lies: on a horizontal tile TL means right and BR left,
// on a vertical one TL means above and BR below. Halves turns this rule into coordinates.
constexpr auto TL = TileDirection::TopLeft;
constexpr auto BR = TileDirection::BottomRight;

namespace {

// Failures are reported at the lines of this helper, so the label in what is needed to tell which
// call went wrong.
void ExpectPosition(const std::optional<TilePosition>& actual, float x, float y, TileOrientation o,
                    const std::string& what)
{
    // Without a position the lines below would read an empty optional. ASSERT leaves only this
    // helper; the calling test runs on.
    ASSERT_TRUE(actual.has_value()) << what;
    EXPECT_FLOAT_EQ(actual->Position.X, x) << what;
    EXPECT_FLOAT_EQ(actual->Position.Y, y) << what;
    EXPECT_EQ(actual->Orientation, o) << what;
}

} // namespace

TEST(GameBoard, EmptyBoardStartsAtTheCentre)
{
    GameBoard board(false);
    EXPECT_TRUE(board.IsMainChainEmpty());
    EXPECT_FALSE(board.IsTwoChains());
    EXPECT_EQ(board.OpenPoints(), 0);
    // Before the first tile both ends share the origin. A plain tile is to lie along the row and a
    // double across it, hence H and V at the same point.
    ExpectPosition(board.NextLeftPosition, 0, 0, H, "left");
    ExpectPosition(board.NextLeftDoublePosition, 0, 0, V, "left double");
    ExpectPosition(board.NextRightPosition, 0, 0, H, "right");
    ExpectPosition(board.NextRightDoublePosition, 0, 0, V, "right double");
    EXPECT_FALSE(board.NextTopPosition.has_value());
    EXPECT_TRUE(board.CanPlace(Tile(2, 6), L));
    EXPECT_TRUE(board.CanPlace(Tile(2, 6), R));
    EXPECT_FALSE(board.CanPlace(Tile(2, 6), T));
    // A closed end is an ordinary refusal and gives false, while a value outside the enum is a
    // caller's error and throws.
    EXPECT_THROW(board.CanPlace(Tile(1, 1), static_cast<TileChainEnd>(7)), std::invalid_argument);
    EXPECT_THROW(GameBoard::InverseDirection(static_cast<TileDirection>(5)), std::invalid_argument);
    EXPECT_EQ(GameBoard::InverseDirection(GameBoard::InverseDirection(BR)), BR);
    // Both first places lie at the centre: a drop there is taken at the left.
    EXPECT_EQ(board.EndAt({0, 0}), std::optional<TileChainEnd>(L));
    // A point away from the next places belongs to no end; the answer is empty and not the nearest
    // end.
    EXPECT_FALSE(board.EndAt({5, 5}).has_value());
}

TEST(GameBoard, FirstTileAtLeft)
{
    GameBoard board(false);
    board.AddTile(Tile(3, 5), L);
    const Tile& laid = board.horizontalChain.front();
    ExpectPosition(laid.TilePosition, 0, 0, H, "laid");
    // TL puts the first half, 3, on the right, so the left end shows 5, the right end shows 3, and
    // the count is 5 + 3 = 8.
    EXPECT_EQ(laid.TilePosition->Direction, TL);
    EXPECT_EQ(board.openLeft->Value(), 5);
    EXPECT_EQ(board.openRight->Value(), 3);
    EXPECT_EQ(board.OpenPoints(), 8);
    // The laid tile spans x from -1 to 1. A plain neighbour is two units long, so its centre is at
    // -1 - 1 = -2; a double stands across the row, is one unit wide, and sits at -1 - 0.5 = -1.5.
    ExpectPosition(board.NextLeftPosition, -2, 0, H, "left");
    ExpectPosition(board.NextLeftDoublePosition, -1.5f, 0, V, "left double");
    ExpectPosition(board.NextRightPosition, 2, 0, H, "right");
    ExpectPosition(board.NextRightDoublePosition, 1.5f, 0, V, "right double");
}

// With no neighbour to match, the named end does not change the result: the 3 still faces right,
// and the next places are those of a first tile laid at the left.
TEST(GameBoard, FirstTileAtRightMirrorsTheLeft)
{
    GameBoard board(false);
    board.AddTile(Tile(3, 5), R);
    EXPECT_EQ(board.horizontalChain.front().TilePosition->Direction, TL); // top half on the right
    EXPECT_EQ(board.openRight->Value(), 3);
    ExpectPosition(board.NextLeftPosition, -2, 0, H, "left");
    ExpectPosition(board.NextRightPosition, 2, 0, H, "right");
    ExpectPosition(board.NextRightDoublePosition, 1.5f, 0, V, "right double");
}

TEST(GameBoard, FirstDoubleWithoutSpinnerCountsNothing)
{
    GameBoard board(false);
    board.AddTile(Tile(4, 4), L);
    ExpectPosition(board.horizontalChain.front().TilePosition, 0, 0, V, "laid");
    EXPECT_EQ(board.openLeft->Value(), 4);
    EXPECT_EQ(board.openRight->Value(), 4);
    EXPECT_EQ(board.OpenPoints(), 0);
    // The double stands upright and reaches only 0.5 to each side, so a plain neighbour is centred
    // at 0.5 + 1 = 1.5.
    ExpectPosition(board.NextLeftPosition, -1.5f, 0, H, "left");
    ExpectPosition(board.NextLeftDoublePosition, -1.5f, 0, H, "left double");
    ExpectPosition(board.NextRightPosition, 1.5f, 0, H, "right");
    // A plain tile then counts its outer half, a double its outer half twice.
    board.AddTile(Tile(4, 1), L);
    // The right end is still the opening double, and it goes on adding nothing: the count is 1,
    // not 1 + 8.
    EXPECT_EQ(board.OpenPoints(), 1);
    board.AddTile(Tile(4, 3), R);
    EXPECT_EQ(board.OpenPoints(), 4);
    board.AddTile(Tile(3, 3), R);
    EXPECT_EQ(board.OpenPoints(), 1 + 6);
}

TEST(GameBoard, FirstDoubleInMugginsIsALoneSpinner)
{
    GameBoard board(true);
    board.AddTile(Tile(5, 5), L);
    ASSERT_TRUE(board.spinner.has_value());
    ExpectPosition(board.spinner->TilePosition, 0, 0, V, "spinner");
    // A lone spinner counts through its top and bottom, 5 + 5. Its bare sides are not enabled as
    // ends, so they add nothing although tiles may be laid there.
    EXPECT_EQ(board.OpenPoints(), 10);
    EXPECT_FALSE(board.IsLeftEndEnable);
    EXPECT_FALSE(board.IsRightEndEnable);
    EXPECT_FALSE(board.SpinnerBuried());
    // The upright spinner covers y from -1 to 1, so an upright tile above it is centred at -1 - 1
    // = -2.
    ExpectPosition(board.NextTopPosition, 0, -2, V, "top");
    ExpectPosition(board.NextTopDoublePosition, 0, -2, H, "top double");
    ExpectPosition(board.NextBottomPosition, 0, 2, V, "bottom");
    ExpectPosition(board.NextLeftPosition, -1.5f, 0, H, "left");
    ExpectPosition(board.NextRightDoublePosition, 1.5f, 0, V, "right double");
    // The spinner is where the two chains cross and is stored in both. Code that walks both chains
    // has to skip one copy, as CheckBoard does.
    EXPECT_EQ(board.horizontalChain.size(), 1u);
    EXPECT_EQ(board.verticalChain.size(), 1u);
    EXPECT_FALSE(board.IsDoubleOnTopEnd());
    EXPECT_TRUE(board.IsDoubleOnLeftEnd());
}

// [2|3] opens (left end 3, right end 2); [3|3] is laid where it fits, at the left, and becomes
// the spinner; the opener is re-laid on its right.
TEST(GameBoard, SpinnerMadeFromALaterDoubleRelaysTheChain)
{
    GameBoard board(true);
    LayAll(board, {{2, 3, L}, {3, 3, L}});
    ASSERT_TRUE(board.spinner.has_value());
    ASSERT_EQ(board.horizontalChain.size(), 2u);
    EXPECT_EQ(board.horizontalChain.front(), Tile(3, 3));
    const Tile& relaid = board.horizontalChain.back();
    // The opener lay at the origin until the spinner took that place; it now starts at the
    // spinner's right edge, 0.5, and is centred at 0.5 + 1 = 1.5.
    ExpectPosition(relaid.TilePosition, 1.5f, 0, H, "re-laid opener");
    EXPECT_EQ(relaid.TilePosition->Direction, TL); // its 2 shows on the right, outward
    EXPECT_EQ(board.openRight->Value(), 2);
    // The left side of the spinner is still bare, so only the right end counts. The sum is the
    // spinner's top and bottom, 3 + 3, plus the open 2.
    EXPECT_FALSE(board.IsLeftEndEnable);
    EXPECT_TRUE(board.IsRightEndEnable);
    EXPECT_EQ(board.OpenPoints(), 3 + 3 + 2);
    EXPECT_FALSE(board.SpinnerBuried());
    // Burying the spinner drops its top and bottom.
    board.AddTile(Tile(3, 6), L);
    // Buried means that both sides are covered. The total stays at 8 here, but for another reason:
    // 3 + 3 drops out and the new open 6 comes in.
    EXPECT_TRUE(board.SpinnerBuried());
    EXPECT_EQ(board.openLeft->Value(), 6);
    ExpectPosition(board.horizontalChain.front().TilePosition, -1.5f, 0, H, "left of spinner");
    EXPECT_EQ(board.horizontalChain.front().TilePosition->Direction, TL); // 3 on the right, 6 outward
    EXPECT_EQ(board.OpenPoints(), 2 + 6);
    // The top and bottom then count once a tile lies there.
    board.AddTile(Tile(3, 4), T);
    EXPECT_EQ(board.openTop->Value(), 4);
    ExpectPosition(board.verticalChain.front().TilePosition, 0, -2, V, "above spinner");
    EXPECT_EQ(board.verticalChain.front().TilePosition->Direction, BR); // the 3 below, touching
    EXPECT_EQ(board.OpenPoints(), 2 + 6 + 4);
    board.AddTile(Tile(3, 5), B);
    EXPECT_EQ(board.verticalChain.back().TilePosition->Direction, TL);
    EXPECT_EQ(board.OpenPoints(), 2 + 6 + 4 + 5);
}

TEST(GameBoard, DoubleAtTheRightOfTheOpenerBecomesSpinnerWithTheOpenerOnItsLeft)
{
    GameBoard board(true);
    // The opener shows 3 on the left and 2 on the right, so the double fits at the right and the
    // mirror image of the test above follows: the opener moves to the spinner's left and its 3
    // stays open.
    LayAll(board, {{2, 3, R}, {2, 2, R}});
    ASSERT_TRUE(board.spinner.has_value());
    EXPECT_EQ(board.horizontalChain.back(), Tile(2, 2));
    ExpectPosition(board.horizontalChain.front().TilePosition, -1.5f, 0, H, "re-laid opener");
    EXPECT_EQ(board.openLeft->Value(), 3);
    EXPECT_TRUE(board.IsLeftEndEnable);
    EXPECT_FALSE(board.IsRightEndEnable);
    EXPECT_EQ(board.OpenPoints(), 2 + 2 + 3);
}

TEST(GameBoard, LeftArmTurnsAtTheEdgeWithoutSpinner)
{
    GameBoard board(false);
    // A chain of plain tiles going left: 0-1, 1-2, 2-3, 3-4, 4-5, 5-6, then the corner 6-0.
    LayAll(board, {{0, 1, L}, {1, 2, L}, {2, 3, L}, {3, 4, L}, {4, 5, L}, {5, 6, L}});
    float x = 0;
    // The deque runs from left to right, so walking it backwards visits the tiles in the order
    // they were laid: x = 0, -2, and so on to -10.
    for (auto it = board.horizontalChain.rbegin(); it != board.horizontalChain.rend(); ++it, x -= 2)
        ExpectPosition(it->TilePosition, x, 0, H, "straight run");
    // The last straight tile is centred at -10, with its open 6 on the outer square at -10.5. The
    // corner tile stands upright under that square, at y = 0.5 + 1 = 1.5.
    ExpectPosition(board.NextLeftPosition, -10.5f, 1.5f, V, "corner");
    board.AddTile(Tile(6, 0), L);
    EXPECT_EQ(board.horizontalChain.front().TilePosition->Direction, TL); // 6 above, the open 0 below
    EXPECT_EQ(board.horiontalChainLeftEndDirection, BR);
    // The corner tile reaches down to y = 2.5, so the return run lies at 2.5 + 0.5 = 3. Its first
    // tile has its near half under the open 0 at x = -10.5, which puts the centre at -10.
    ExpectPosition(board.NextLeftPosition, -10, 3, H, "back run");
    board.AddTile(Tile(0, 2), L);
    EXPECT_EQ(board.horizontalChain.front().TilePosition->Direction,
              BR); // 0 on the left, open 2 on the right
    ExpectPosition(board.NextLeftPosition, -8, 3, H, "back run");
}

TEST(GameBoard, SpinnerArmsTurnBackTwoUnitsFromTheCentre)
{
    GameBoard board(true);
    // Spinner, then the right arm runs out to the edge and back.
    std::vector<Lay> lays{{6, 6, L}, {6, 0, R}, {0, 1, R}, {1, 2, R}, {2, 3, R}, {3, 4, R}};
    LayAll(board, lays);
    // The spinner ends at x = 0.5, so the five tiles on its right are centred at 1.5, 3.5, 5.5,
    // 7.5 and 9.5.
    ExpectPosition(board.horizontalChain.back().TilePosition, 9.5f, 0, H, "last straight");
    // The right arm turns upward, whereas the left arm in the test above turns downward.
    ExpectPosition(board.NextRightPosition, 10, -1.5f, V, "corner up");
    // [4|5] is the corner; the next three run back along y = -3 at x = 9.5, 7.5 and 5.5.
    LayAll(board, {{4, 5, R}, {5, 0, R}, {0, 2, R}, {2, 4, R}});
    ExpectPosition(board.horizontalChain.back().TilePosition, 5.5f, -3, H, "back run");
    board.AddTile(Tile(4, 1), R);
    ExpectPosition(board.horizontalChain.back().TilePosition, 3.5f, -3, H, "last back-run tile");
    // 3.5 - 2 < 2: the next one is the corner that turns the arm away again.
    ExpectPosition(board.NextRightPosition, 3, -4.5f, V, "second corner");
    // The flag is already set while the second corner is only the next place and no tile lies
    // there yet.
    EXPECT_TRUE(board.inverseRightDirection);
}

TEST(GameBoard, DoublesOnTheTopArmLieAcrossAndACornerDoubleTurnsIt)
{
    GameBoard board(true);
    LayAll(board, {{1, 1, L}, {1, 2, L}, {1, 3, R}, {1, 4, T}});
    ExpectPosition(board.verticalChain.front().TilePosition, 0, -2, V, "first top");
    // The first top tile reaches up to y = -3. On this arm a double lies flat and is one unit
    // high, so its centre is at -3 - 0.5 = -3.5.
    ExpectPosition(board.NextTopDoublePosition, 0, -3.5f, H, "top double");
    board.AddTile(Tile(4, 4), T);
    ExpectPosition(board.verticalChain.front().TilePosition, 0, -3.5f, H, "double across");
    EXPECT_EQ(board.OpenPoints(), 2 + 3 + 8); // the bottom went to 0 at the burial
    ExpectPosition(board.NextTopPosition, 0, -5, V, "after double");
    board.AddTile(Tile(4, 5), T);
    // At y = -5 a double no longer fits straight on (-5 - 3 < -6.5): its place is the corner.
    ExpectPosition(board.NextTopDoublePosition, -1.5f, -5.5f, H, "corner double");
    EXPECT_TRUE(board.doubleTopChangsDirection);
    board.AddTile(Tile(5, 5), T);
    // Laying the corner double spends the pending turn: the flag is cleared and the arm now heads
    // down.
    EXPECT_EQ(board.verticalChainTopEndDirection, BR);
    EXPECT_FALSE(board.doubleTopChangsDirection);
    // The corner double ends at x = -2.5, so the next upright tile is centred at -3. Its upper
    // half is level with the double at y = -5.5, which puts its centre at -5.
    ExpectPosition(board.NextTopPosition, -3, -5, V, "after corner double");
}

TEST(GameBoard, SimulateAddTileMatchesTheBoardBesideALoneSpinner)
{
    GameBoard board(true);
    board.AddTile(Tile(5, 5), L);
    // Nothing is buried by a play beside a lone spinner: its top and bottom still count.
    EXPECT_EQ(board.SimulateAddTile(Tile(5, 0), L), 10);
    // The play goes to a copy, so the simulated count and the real one start from the same
    // position.
    GameBoard after = board;
    after.AddTile(Tile(5, 0), L);
    EXPECT_EQ(after.OpenPoints(), 10);
    // The play that buries it does take them out.
    EXPECT_EQ(after.SimulateAddTile(Tile(5, 4), R), 0 + 4);
    after.AddTile(Tile(5, 4), R);
    EXPECT_EQ(after.OpenPoints(), 4);
}

TEST(GameBoard, SimulateAddTileCountsAsTheBoardWill)
{
    GameBoard board(false);
    EXPECT_EQ(board.SimulateAddTile(Tile(2, 6), L), 8);
    // [4|1] laid at the left leaves 1 open on the left and 4 on the right; the sums below replace
    // one of these by the new outer half.
    LayAll(board, {{4, 1, L}});
    // A double at an end counts both halves.
    EXPECT_EQ(board.SimulateAddTile(Tile(4, 4), R), 1 + 8);
    EXPECT_EQ(board.SimulateAddTile(Tile(1, 6), L), 4 + 6);
    // In Muggins the first double becomes the spinner: its top and bottom count, its sides not.
    GameBoard muggins(true);
    LayAll(muggins, {{1, 4, L}});
    EXPECT_EQ(muggins.SimulateAddTile(Tile(4, 4), L), 4 + 4 + 1);
    EXPECT_EQ(muggins.OpenPoints(), 5); // the board itself is left alone
    // [2|3] does not match the open 1. [4|3] would fit the 4 at the right, but a board without a
    // spinner has no top. Both are refused by an exception, so a caller has to know that the move
    // is legal.
    EXPECT_THROW(board.SimulateAddTile(Tile(2, 3), L), std::invalid_argument);
    EXPECT_THROW(board.SimulateAddTile(Tile(4, 3), T), std::invalid_argument);
}

// ---- Random legal sequences ----------------------------------------------------------------

namespace {

// One half of a laid tile: the centre of its unit square and its pips.
struct Square {
    float X, Y;
    int Value;
};

// The centres of a laid tile's two unit squares, top half first.
std::pair<Square, Square> Halves(const Tile& tile)
{
    // Only for laid tiles, since the position is dereferenced. A horizontal [3|5] at the origin
    // with direction TL gives 3 at (0.5, 0) and 5 at (-0.5, 0).
    const TilePosition& p = *tile.TilePosition;
    float dx = 0, dy = 0;
    if (p.Orientation == V)
        dy = p.Direction == TL ? -0.5f : 0.5f; // top half above
    else
        dx = p.Direction == TL ? 0.5f : -0.5f; // top half on the right
    return {{p.Position.X + dx, p.Position.Y + dy, tile.Top().Value()},
            {p.Position.X - dx, p.Position.Y - dy, tile.Bottom().Value()}};
}

// Equality for coordinates, with a tolerance far below the half-unit steps of the layout.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

// Two unit squares share a stretch of edge.
bool Touch(const Square& a, const Square& b)
{
    // Centres one unit apart on one axis and less than one on the other share an edge; exactly one
    // on both is mere corner contact and does not count. A double at the origin has squares at y =
    // -0.5 and 0.5, so the near square of a plain tile at (-1, 0) touches both.
    float dx = std::fabs(a.X - b.X), dy = std::fabs(a.Y - b.Y);
    return (Near(dx, 1) && dy < 1 - 1e-4f) || (Near(dy, 1) && dx < 1 - 1e-4f);
}

// The edges of a tile's outline. As y grows downward, T is the smaller y and B the larger. Inside
// this struct the member names hide the file's constants for the ends.
struct Box {
    float L, T, R, B;
};

Box BoxOf(const TilePosition& p)
{
    float hw = p.Orientation == H ? 1 : 0.5f, hh = p.Orientation == H ? 0.5f : 1;
    return {p.Position.X - hw, p.Position.Y - hh, p.Position.X + hw, p.Position.Y + hh};
}

bool Overlap(const Box& a, const Box& b)
{
    // The common area must have real width and height. Neighbours that only share an edge have a
    // width or height of 0 and do not overlap.
    return std::min(a.R, b.R) - std::max(a.L, b.L) > 1e-4f && std::min(a.B, b.B) - std::max(a.T, b.T) > 1e-4f;
}

bool BoxTouchesSquare(const Box& box, const Square& s)
{
    Box sq{s.X - 0.5f, s.Y - 0.5f, s.X + 0.5f, s.Y + 0.5f};
    float ox = std::min(box.R, sq.R) - std::max(box.L, sq.L);
    float oy = std::min(box.B, sq.B) - std::max(box.T, sq.T);
    // One axis must just meet and the other must have a common stretch. Corner contact gives 0 on
    // both axes and fails, as does a real overlap.
    return (Near(ox, 0) && oy > 1e-4f) || (Near(oy, 0) && ox > 1e-4f);
}

void CheckChainLinks(const std::deque<Tile>& chain, const std::string& name)
{
    // Neighbours in the deque must be neighbours on the table. Writing i + 1 < size keeps an empty
    // chain from wrapping the unsigned size below zero.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        auto [a1, a2] = Halves(chain[i]);
        auto [b1, b2] = Halves(chain[i + 1]);
        int touching = 0;
        for (const Square& a : {a1, a2})
            for (const Square& b : {b1, b2})
                if (Touch(a, b)) {
                    // Counting goes on after the first contact, because a plain tile beside a
                    // double touches both of its halves and each contact has to match.
                    ++touching;
                    EXPECT_EQ(a.Value, b.Value)
                        << name << " link " << i << ": " << chain[i].ToString() << " and "
                        << chain[i + 1].ToString() << " touch with unequal pips";
                }
        EXPECT_GT(touching, 0) << name << " link " << i << ": " << chain[i].ToString() << " and "
                               << chain[i + 1].ToString() << " do not touch";
    }
}

// The open half shows on the end tile, and both next places for that end touch it without
// covering any laid tile.
void CheckEnd(const GameBoard& board, const Tile& endTile, const std::optional<TileEnd>& open,
              const std::optional<TilePosition>& next, const std::optional<TilePosition>& nextDouble,
              const std::vector<Box>& laid, const std::string& name)
{
    // These assertions guard the dereferences below and leave only this helper, so the other ends
    // are still checked.
    ASSERT_TRUE(open.has_value()) << name;
    ASSERT_TRUE(next && nextDouble) << name;
    auto [a, b] = Halves(endTile);
    EXPECT_TRUE(a.Value == open->Value() || b.Value == open->Value()) << name;
    // No double can follow a double (each value pair exists once), so a double's double place
    // is never used.
    std::vector<TilePosition> places{*next};
    if (!endTile.IsDouble())
        places.push_back(*nextDouble);
    for (const auto& place : places) {
        Box box = BoxOf(place);
        // Only a half that shows the open value counts as a contact. On a plain tile this rejects
        // a place beside the covered half; on a double either half will do.
        bool touches = (a.Value == open->Value() && BoxTouchesSquare(box, a)) ||
                       (b.Value == open->Value() && BoxTouchesSquare(box, b));
        EXPECT_TRUE(touches) << name << " next place does not touch the open half of " << endTile.ToString();
        for (const Box& other : laid)
            EXPECT_FALSE(Overlap(box, other))
                << name << " next place (" << place.Position.X << ", " << place.Position.Y << ") is covered";
    }
    (void)board;
}

// Checks the whole layout after a play. The opener is passed along because the recount of the
// points needs it.
void CheckBoard(const GameBoard& board, const Tile& opener)
{
    std::vector<Box> laid;
    std::vector<const Tile*> tiles;
    for (const Tile& t : board.horizontalChain)
        tiles.push_back(&t);
    // The spinner was already taken from the horizontal chain; a second copy would be reported as
    // overlapping itself.
    for (const Tile& t : board.verticalChain)
        if (!(board.spinner && t == *board.spinner))
            tiles.push_back(&t);
    for (const Tile* t : tiles) {
        ASSERT_TRUE(t->TilePosition.has_value()) << t->ToString();
        Box box = BoxOf(*t->TilePosition);
        // laid[i] is the box of tiles[i], since both lists grow in the same order. That lets the
        // message name the tile that is hit.
        for (size_t i = 0; i < laid.size(); ++i)
            ASSERT_FALSE(Overlap(box, laid[i])) << t->ToString() << " overlaps " << tiles[i]->ToString();
        laid.push_back(box);
    }
    CheckChainLinks(board.horizontalChain, "horizontal");
    CheckChainLinks(board.verticalChain, "vertical");
    EXPECT_EQ(board.OpenPoints(), modeltest::RecountOpenPoints(board, opener));
    if (board.horizontalChain.empty())
        return;
    const auto& h = board.horizontalChain;
    // A lone spinner is both the front and the back of the row, so there is no outer tile to
    // check. The same holds below for a side of the spinner that is still bare.
    bool lone = board.spinner && h.size() == 1;
    if (!lone) {
        if (!(board.spinner && h.front() == *board.spinner))
            CheckEnd(board, h.front(), board.openLeft, board.NextLeftPosition, board.NextLeftDoublePosition,
                     laid, "left");
        if (!(board.spinner && h.back() == *board.spinner))
            CheckEnd(board, h.back(), board.openRight, board.NextRightPosition, board.NextRightDoublePosition,
                     laid, "right");
    }
    // Top and bottom come into play only after the burial. While no tile lies there, the end tile
    // is the spinner itself, at the front and the back of the vertical chain alike.
    if (board.SpinnerBuried()) {
        CheckEnd(board, board.verticalChain.front(), board.openTop, board.NextTopPosition,
                 board.NextTopDoublePosition, laid, "top");
        CheckEnd(board, board.verticalChain.back(), board.openBottom, board.NextBottomPosition,
                 board.NextBottomDoublePosition, laid, "bottom");
    }
}

} // namespace

TEST(GameBoard, RandomLegalSequencesKeepTheLayoutSound)
{
    for (unsigned seed = 0; seed < 3000; ++seed) {
        std::mt19937 rng(seed);
        // Seeds divisible by 3 play without a spinner: 1000 of the 3000 games, against 2000 with
        // one.
        const bool muggins = seed % 3 != 0;
        GameBoard board(muggins);
        std::vector<Tile> pool;
        // Builds the 28 different tiles, each in a random order of its halves, so that AddTile has
        // to turn tiles both ways.
        for (int i = 0; i <= 6; ++i)
            for (int j = i; j <= 6; ++j)
                pool.push_back(rng() % 2 ? Tile(i, j) : Tile(j, i));
        // Open with a plain tile now and then, so that spinners also arise from later doubles.
        std::shuffle(pool.begin(), pool.end(), rng);
        Tile opener;
        // The loop has no condition of its own. Each step takes one tile from the pool, so it ends
        // after 28 steps at the latest, or earlier when nothing fits.
        for (int step = 0;; ++step) {
            std::vector<std::pair<size_t, TileChainEnd>> moves;
            for (size_t i = 0; i < pool.size(); ++i)
                for (TileChainEnd end : {L, R, T, B}) {
                    // The burial is tested apart from CanPlace, because a matching value alone
                    // does not make the spinner's top and bottom playable.
                    bool offered = end == L || end == R || board.SpinnerBuried();
                    if (offered && board.CanPlace(pool[i], end))
                        moves.emplace_back(i, end);
                }
            if (moves.empty())
                break;
            auto [index, end] = moves[rng() % moves.size()];
            // Copied before the erase, which shifts the later tiles to other indices.
            Tile tile = pool[index];
            pool.erase(pool.begin() + index);
            if (step == 0)
                opener = tile;
            // A drop on the place the tile is offered maps back to its end.
            if (!board.IsMainChainEmpty()) {
                // Picks the place just as a player would be shown it, by end and by kind of tile.
                // The first play is left out, since both ends share the centre and EndAt answers
                // left.
                const auto& place =
                    end == L   ? (tile.IsDouble() ? board.NextLeftDoublePosition : board.NextLeftPosition)
                    : end == R ? (tile.IsDouble() ? board.NextRightDoublePosition : board.NextRightPosition)
                    : end == T
                        ? (tile.IsDouble() ? board.NextTopDoublePosition : board.NextTopPosition)
                        : (tile.IsDouble() ? board.NextBottomDoublePosition : board.NextBottomPosition);
                EXPECT_EQ(board.EndAt(place->Position), std::optional<TileChainEnd>(end)) << "seed " << seed;
            }
            // Has to run before AddTile, as it predicts the count from the position before the
            // play.
            const int expected = board.SimulateAddTile(tile, end);
            board.AddTile(tile, end);
            EXPECT_EQ(expected, board.OpenPoints()) << "seed " << seed; // CheckBoard recounts it
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " +
                         tile.ToString());
            CheckBoard(board, opener);
            // A broken layout would fail again at later steps, so the first failing step ends the
            // test and its trace names the seed to replay.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A turn pending at the old right end (from a return run) must not turn the re-laid tiles
// once the arms restart from a new spinner.
TEST(GameBoard, NewSpinnerDropsTurnsPendingAtTheOldEnds)
{
    GameBoard board(true);
    board.AddTile(Tile(2, 3), L);
    // The turns are set by hand, which spares laying a long return run. The chain is just [2|3],
    // with 3 open on the left and 2 on the right.
    board.inverseRightDirection = true;
    board.doubleRightChangsDirection = true;
    board.AddTile(Tile(3, 3), L);
    // TL keeps the first half, 2, on the right. A pending turn still in force would have swapped
    // the halves and put the 3 outward.
    EXPECT_EQ(board.horizontalChain.back().TilePosition->Direction, TL); // its 2 outward
    EXPECT_FALSE(board.inverseRightDirection);
    EXPECT_FALSE(board.doubleRightChangsDirection);
}
