/*
 * Keeps the laid dominoes as a horizontal chain and, once a double becomes the spinner, a vertical
 * chain that crosses it. AddTile routes to one arm method, which updates that arm's open half and
 * points, stores the tile with its position and facing, and has the matching UpdateNext method
 * work out where a single or a double would go next. When spinners are wanted, the first double
 * makes AddSpinner centre the board on it and lay the other tiles again. Callers test a move with
 * CanPlace first, since a half that does not match is caught only by an assert.
 */
#include "game/model/GameBoard.h"
#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace game::model {

namespace {

constexpr auto H = TileOrientation::Horizontal;
constexpr auto V = TileOrientation::Vertical;
constexpr auto TL = TileDirection::TopLeft;
constexpr auto BR = TileDirection::BottomRight;

bool HasHalf(const Tile& tile, const TileEnd& end)
{
    return tile.Top() == end || tile.Bottom() == end;
}

// A laid tile's outward half: the top when it differs from the end it was laid against.
// Returns whether the top half became the open one.
bool TopBecomesOpen(const Tile& tile, const std::optional<TileEnd>& open)
{
    // Against an open 6, tile 6|2 gives false and leaves 2 open; against an open 2 it gives true
    // and leaves 6 open. A double gives false, where either half would do.
    return !(open && tile.Top() == *open);
}

// A double counts with both halves: 4|4 gives 8, while 4|1 with the 4 open gives 4.
int EndPoints(const Tile& tile, const TileEnd& open)
{
    return tile.IsDouble() ? open.Value() * 2 : open.Value();
}

// Which way a laid tile faces: its base facing, turned when its arm runs back and once more
// for a pending one-shot turn, which this consumes.
TileDirection Facing(TileDirection base, bool armRunsBack, bool& turnOnce)
{
    // The two turns can cancel out: TL becomes BR and then TL again. Clearing turnOnce keeps the
    // following tile on the arm from being turned as well.
    if (armRunsBack)
        base = GameBoard::InverseDirection(base);
    if (turnOnce) {
        base = GameBoard::InverseDirection(base);
        turnOnce = false;
    }
    return base;
}

} // namespace

// Left and right places all start at the origin, so the first tile lands there from either side.
// Top and bottom get no place until AddSpinner runs.
GameBoard::GameBoard(bool checkForSpinner)
    : checkForSpinner(checkForSpinner), NextLeftPosition(TilePosition(0, 0, H)),
      NextLeftDoublePosition(TilePosition(0, 0, V)), NextRightPosition(TilePosition(0, 0, H)),
      NextRightDoublePosition(TilePosition(0, 0, V))
{
}

void GameBoard::AddTile(const Tile& tile, TileChainEnd destination)
{
    switch (destination) {
    case TileChainEnd::Left:
        AddToLeft(tile);
        break;
    case TileChainEnd::Right:
        AddToRight(tile);
        break;
    case TileChainEnd::Top:
        AddToTop(tile);
        break;
    case TileChainEnd::Bottom:
        AddToBottom(tile);
        break;
    }
}

// Prepares the side opposite to the caller's, whose own UpdateNext call handles the other. A
// single reaches 1 from its centre and a double lying across reaches 0.5, so the next single's
// centre is 2 or 1.5 away. Both ends open at once: the top half at the right, the bottom half at
// the left.
void GameBoard::LayFirstTile(Tile& tile, bool atLeft)
{
    horizontalChain.push_back(tile);
    openRight = tile.Top();
    openLeft = tile.Bottom();
    pointsLeft = tile.IsDouble() ? 0 : tile.Bottom().Value();
    pointsRight = tile.IsDouble() ? 0 : tile.Top().Value();
    if (atLeft) {
        NextRightPosition = TilePosition(tile.IsDouble() ? 1.5f : 2.0f, 0, H);
        NextRightDoublePosition = TilePosition(1.5f, 0, V);
    } else {
        NextLeftPosition = TilePosition(tile.IsDouble() ? -1.5f : -2.0f, 0, H);
        NextLeftDoublePosition = TilePosition(-1.5f, 0, V);
    }
}

void GameBoard::AddToLeft(Tile tile)
{
    IsLeftEndEnable = true;
    TileDirection base = TL;
    if (!horizontalChain.empty()) {
        assert(openLeft && HasHalf(tile, *openLeft) && "tile does not match the left end");
        bool topOpen = TopBecomesOpen(tile, openLeft);
        openLeft = topOpen ? tile.Top() : tile.Bottom();
        base = topOpen ? BR : TL;
        pointsLeft = EndPoints(tile, *openLeft);
        horizontalChain.push_front(tile);
    } else {
        LayFirstTile(tile, true);
    }
    // Runs after the tile has joined the chain, because SpinnerBuried looks at the spinner's
    // neighbours. With tiles on both sides the spinner stops counting as an open double, provided
    // that no vertical tile has been laid.
    if (SpinnerBuried() && verticalChain.size() == 1) {
        pointsTop = 0;
        pointsBottom = 0;
    }
    TilePosition position = tile.IsDouble() ? *NextLeftDoublePosition : *NextLeftPosition;
    position.Direction = Facing(base, horiontalChainLeftEndDirection == BR, inverseLeftDirection);
    Tile& laid = horizontalChain.front();
    laid.TilePosition = position;
    UpdateNextLeft(laid);
    // Comes after UpdateNextLeft, because AddSpinner replaces the places and flags which that call
    // has just set. Once spinner is set, later doubles are ordinary tiles.
    if (checkForSpinner && !spinner && laid.IsDouble())
        AddSpinner(laid, true);
}

void GameBoard::AddToRight(Tile tile)
{
    IsRightEndEnable = true;
    TileDirection base = BR;
    if (!horizontalChain.empty()) {
        assert(openRight && HasHalf(tile, *openRight) && "tile does not match the right end");
        bool topOpen = TopBecomesOpen(tile, openRight);
        openRight = topOpen ? tile.Top() : tile.Bottom();
        base = topOpen ? BR : TL;
        pointsRight = EndPoints(tile, *openRight);
        horizontalChain.push_back(tile);
    } else {
        LayFirstTile(tile, false);
    }
    if (SpinnerBuried() && verticalChain.size() == 1) {
        pointsTop = 0;
        pointsBottom = 0;
    }
    TilePosition position = tile.IsDouble() ? *NextRightDoublePosition : *NextRightPosition;
    position.Direction = Facing(base, horiontalChainRightEndDirection == BR, inverseRightDirection);
    Tile& laid = horizontalChain.back();
    laid.TilePosition = position;
    UpdateNextRight(laid);
    if (checkForSpinner && !spinner && laid.IsDouble())
        AddSpinner(laid, false);
}

// Throws before changing anything when no spinner has started the vertical chain. The end's points
// then follow the new tile instead of the spinner's half: 6|2 laid on 6|6 makes pointsTop 2.
void GameBoard::AddToTop(Tile tile)
{
    if (verticalChain.empty() || !NextTopPosition || !NextTopDoublePosition)
        throw std::logic_error("GameBoard::AddToTop: there is no spinner");
    assert(openTop && HasHalf(tile, *openTop) && "tile does not match the top end");
    bool topOpen = TopBecomesOpen(tile, openTop);
    openTop = topOpen ? tile.Top() : tile.Bottom();
    pointsTop = EndPoints(tile, *openTop);
    TilePosition position = tile.IsDouble() ? *NextTopDoublePosition : *NextTopPosition;
    position.Direction = Facing(topOpen ? TL : BR, verticalChainTopEndDirection == BR, inverseTopDirection);
    tile.TilePosition = position;
    verticalChain.push_front(tile);
    UpdateNextTop(verticalChain.front());
}

void GameBoard::AddToBottom(Tile tile)
{
    if (verticalChain.empty() || !NextBottomPosition || !NextBottomDoublePosition)
        throw std::logic_error("GameBoard::AddToBottom: there is no spinner");
    assert(openBottom && HasHalf(tile, *openBottom) && "tile does not match the bottom end");
    bool topOpen = TopBecomesOpen(tile, openBottom);
    openBottom = topOpen ? tile.Top() : tile.Bottom();
    pointsBottom = EndPoints(tile, *openBottom);
    TilePosition position = tile.IsDouble() ? *NextBottomDoublePosition : *NextBottomPosition;
    position.Direction =
        Facing(topOpen ? BR : TL, verticalChainBottomEndDirection == TL, inverseBottomDirection);
    tile.TilePosition = position;
    verticalChain.push_back(tile);
    UpdateNextBottom(verticalChain.back());
}

// Moves the double to the origin, where both chains cross, and lays the rest again from there.
// When 6|6 is added at the left of 6|4 and 4|2, it goes to (0, 0) and the others to x = 1.5 and
// 3.5, if the row is wide enough.
void GameBoard::AddSpinner(const Tile& tile, bool isToLeft)
{
    // Copied first, because tile refers to an element of horizontalChain, which is emptied below.
    Tile theSpinner = tile;
    TilePosition position = tile.TilePosition.value_or(TilePosition());
    position.Position = BoardVector{0, 0};
    position.Orientation = V;
    theSpinner.TilePosition = position;
    // Set before the tiles are laid again, so that the turning limits in UpdateNextLeft and
    // UpdateNextRight already allow for a spinner.
    spinner = theSpinner;
    verticalChain.assign(1, theSpinner);
    openTop = openLeft = theSpinner.Top();
    openBottom = openRight = theSpinner.Bottom();
    pointsLeft = pointsRight = 0;
    horiontalChainLeftEndDirection = TL;
    horiontalChainRightEndDirection = BR;
    // The double's whole count sits in the top and bottom points: 6|6 gives 6 + 6 = 12, with left
    // and right at 0 until tiles are laid there.
    pointsTop = pointsBottom = theSpinner.Top().Value();
    NextTopPosition = TilePosition(0, -2, V);
    NextTopDoublePosition = TilePosition(0, -2, H);
    NextBottomPosition = TilePosition(0, 2, V);
    NextBottomDoublePosition = TilePosition(0, 2, H);
    NextLeftPosition = TilePosition(-1.5f, 0, H);
    NextLeftDoublePosition = TilePosition(-1.5f, 0, V);
    NextRightPosition = TilePosition(1.5f, 0, H);
    NextRightDoublePosition = TilePosition(1.5f, 0, V);
    // The arms restart from the spinner, so what the old ends had pending no longer applies.
    inverseLeftDirection = inverseRightDirection = false;
    doubleLeftChangsDirection = doubleRightChangsDirection = false;

    std::deque<Tile> old;
    old.swap(horizontalChain);
    horizontalChain.push_back(theSpinner);
    bool others = old.size() > 1;
    // The tiles are taken from the spinner's neighbour outward, so each one finds its matching
    // half open.
    if (isToLeft) {
        IsLeftEndEnable = false;
        IsRightEndEnable = others;
        old.pop_front();
        while (!old.empty()) {
            AddToRight(old.front());
            old.pop_front();
        }
    } else {
        IsLeftEndEnable = others;
        IsRightEndEnable = false;
        old.pop_back();
        while (!old.empty()) {
            AddToLeft(old.back());
            old.pop_back();
        }
    }
}

// An unset left or right end means an empty board, which takes any tile; an unset top or bottom
// end means no spinner, which takes none.
bool GameBoard::CanPlace(const Tile& tile, TileChainEnd destination) const
{
    switch (destination) {
    case TileChainEnd::Left:
    case TileChainEnd::Right: {
        const auto& open = OpenEnd(destination);
        return !open || HasHalf(tile, *open);
    }
    case TileChainEnd::Top:
    case TileChainEnd::Bottom: {
        const auto& open = OpenEnd(destination);
        return open && HasHalf(tile, *open);
    }
    }
    throw std::invalid_argument("GameBoard::CanPlace: unknown destination");
}

// The comparison is exact, which works because the places lie on half units that a float holds
// without rounding. Left is first in the table, so the origin of an empty board answers Left, not
// Right.
std::optional<TileChainEnd> GameBoard::EndAt(const BoardVector& point) const
{
    const std::pair<const std::optional<TilePosition>*, TileChainEnd> places[] = {
        {&NextLeftPosition, TileChainEnd::Left},     {&NextLeftDoublePosition, TileChainEnd::Left},
        {&NextRightPosition, TileChainEnd::Right},   {&NextRightDoublePosition, TileChainEnd::Right},
        {&NextTopPosition, TileChainEnd::Top},       {&NextTopDoublePosition, TileChainEnd::Top},
        {&NextBottomPosition, TileChainEnd::Bottom}, {&NextBottomDoublePosition, TileChainEnd::Bottom},
    };
    for (const auto& [place, end] : places)
        if (*place && (*place)->Position == point)
            return end;
    return std::nullopt;
}

const std::optional<TileEnd>& GameBoard::OpenEnd(TileChainEnd end) const
{
    switch (end) {
    case TileChainEnd::Left:
        return openLeft;
    case TileChainEnd::Right:
        return openRight;
    case TileChainEnd::Top:
        return openTop;
    case TileChainEnd::Bottom:
        return openBottom;
    }
    throw std::invalid_argument("GameBoard::OpenEnd: unknown destination");
}

// Returns the whole open total after the move, not the gain, and leaves this board as it is. With
// only the spinner 5|5 laid, 5|3 at Right gives 5 + 5 + 3 = 13.
int GameBoard::SimulateAddTile(const Tile& tile, TileChainEnd destination) const
{
    if (!CanPlace(tile, destination))
        throw std::invalid_argument("GameBoard::SimulateAddTile: " + tile.ToString() + " does not fit");
    // Laying it on a copy counts doubles, a new spinner and a buried one exactly as play will.
    GameBoard after = *this;
    after.AddTile(tile, destination);
    return after.OpenPoints();
}

TileDirection GameBoard::InverseDirection(TileDirection direction)
{
    switch (direction) {
    case TL:
        return BR;
    case BR:
        return TL;
    }
    throw std::invalid_argument("GameBoard::InverseDirection: unknown direction");
}

// After the spinner 6|6 the total is 12; 6|2 at Right makes it 14; 6|3 at Left then buries the
// spinner and leaves 3 + 2 = 5.
int GameBoard::OpenPoints() const
{
    return pointsTop + pointsBottom + (IsLeftEndEnable ? pointsLeft : 0) +
           (IsRightEndEnable ? pointsRight : 0);
}

bool GameBoard::SpinnerBuried() const
{
    if (!spinner)
        return false;
    auto it = std::find(horizontalChain.begin(), horizontalChain.end(), *spinner);
    return it != horizontalChain.end() && it != horizontalChain.begin() &&
           std::next(it) != horizontalChain.end();
}

bool GameBoard::IsDoubleOnLeftEnd() const
{
    return !horizontalChain.empty() && horizontalChain.front().IsDouble();
}

bool GameBoard::IsDoubleOnRightEnd() const
{
    return !horizontalChain.empty() && horizontalChain.back().IsDouble();
}

// A lone spinner is both ends of the vertical chain but does not count as an end double here,
// unlike in the left and right tests.
bool GameBoard::IsDoubleOnTopEnd() const
{
    return !verticalChain.empty() && verticalChain.front().IsDouble() &&
           !(spinner && verticalChain.front() == *spinner);
}

bool GameBoard::IsDoubleOnBottomEnd() const
{
    return !verticalChain.empty() && verticalChain.back().IsDouble() &&
           !(spinner && verticalChain.back() == *spinner);
}

// Next places. (x, y) is the centre of the tile just laid; each arm runs straight and turns
// a corner near the edge of its quarter of the table.

void GameBoard::UpdateNextLeft(const Tile& laid)
{
    const float x = laid.TilePosition->Position.X, y = laid.TilePosition->Position.Y;
    // On its way back the arm turns before the centre when there is a spinner, which keeps it off
    // the vertical chain; without one it may run to the far edge.
    const float back = spinner ? -CENTER_HORIZONTAL_MARGIN : MAX_HORIZONTAL;
    auto& arm = horiontalChainLeftEndDirection;
    auto& flag = doubleLeftChangsDirection;
    auto set = [&](TilePosition next, std::optional<TilePosition> nextDouble = std::nullopt) {
        NextLeftPosition = next;
        NextLeftDoublePosition = nextDouble ? *nextDouble : next;
    };
    if (laid.TilePosition->Orientation == H) {
        TilePosition next, nextDouble;
        if (arm == TL) {
            // The corner tile stands beside the outer half of the last tile, hence 0.5 further out
            // and 1.5 along y. If MAX_HORIZONTAL were 10, a tile at x = -8 would let a single go
            // straight on to -10, and the one at -10 would send the next to x = -10.5 in the
            // corner.
            next = x - 2 < -MAX_HORIZONTAL ? TilePosition(x - 0.5f, y + 1.5f, V) : TilePosition(x - 2, y, H);
            // A double turns one unit sooner. Laid straight at x - 1.5 it would have its follower
            // at x - 3, and no turn is made after a straight double, so when that follower would
            // pass the edge the double takes the corner itself.
            flag = x - 3 < -MAX_HORIZONTAL;
            nextDouble = flag ? TilePosition(x - 0.5f, y + 1.5f, V) : TilePosition(x - 1.5f, y, V);
        } else {
            if (x + 2 > back) {
                next = TilePosition(x + 0.5f, y + 1.5f, V);
                inverseLeftDirection = true;
            } else {
                next = TilePosition(x + 2, y, H);
            }
            flag = x + 3 > back;
            nextDouble = flag ? TilePosition(x + 0.5f, y + 1.5f, V) : TilePosition(x + 1.5f, y, V);
        }
        set(next, nextDouble);
    } else if (laid.IsDouble() && !flag) {
        set(arm == TL ? TilePosition(x - 1.5f, y, H) : TilePosition(x + 1.5f, y, H));
    } else {
        // A corner tile, or a double laid in the corner place.
        set(arm == TL ? TilePosition(x + 0.5f, y + 1.5f, H) : TilePosition(x - 0.5f, y + 1.5f, H));
        // The new row runs the opposite way, 3 units from the last: from (-10, 0) through the
        // corner (-10.5, 1.5) to (-10, 3).
        arm = InverseDirection(arm);
        if (laid.IsDouble())
            flag = false;
    }
}

// Mirror of UpdateNextLeft: it starts toward positive x and its rows step toward negative y, so
// the two arms wind away from each other.
void GameBoard::UpdateNextRight(const Tile& laid)
{
    const float x = laid.TilePosition->Position.X, y = laid.TilePosition->Position.Y;
    const float back = spinner ? CENTER_HORIZONTAL_MARGIN : -MAX_HORIZONTAL;
    auto& arm = horiontalChainRightEndDirection;
    auto& flag = doubleRightChangsDirection;
    auto set = [&](TilePosition next, std::optional<TilePosition> nextDouble = std::nullopt) {
        NextRightPosition = next;
        NextRightDoublePosition = nextDouble ? *nextDouble : next;
    };
    if (laid.TilePosition->Orientation == H) {
        TilePosition next, nextDouble;
        if (arm == BR) {
            next = x + 2 > MAX_HORIZONTAL ? TilePosition(x + 0.5f, y - 1.5f, V) : TilePosition(x + 2, y, H);
            flag = x + 3 > MAX_HORIZONTAL;
            nextDouble = flag ? TilePosition(x + 0.5f, y - 1.5f, V) : TilePosition(x + 1.5f, y, V);
        } else {
            if (x - 2 < back) {
                next = TilePosition(x - 0.5f, y - 1.5f, V);
                inverseRightDirection = true;
            } else {
                next = TilePosition(x - 2, y, H);
            }
            flag = x - 3 < back;
            nextDouble = flag ? TilePosition(x - 0.5f, y - 1.5f, V) : TilePosition(x - 1.5f, y, V);
        }
        set(next, nextDouble);
    } else if (laid.IsDouble() && !flag) {
        set(arm == BR ? TilePosition(x + 1.5f, y, H) : TilePosition(x - 1.5f, y, H));
    } else {
        set(arm == BR ? TilePosition(x - 0.5f, y - 1.5f, H) : TilePosition(x + 0.5f, y - 1.5f, H));
        arm = InverseDirection(arm);
        if (laid.IsDouble())
            flag = false;
    }
}

// Works like the horizontal arms with x and y exchanged: it starts toward negative y and its
// columns step toward negative x. The limit on the way back does not depend on spinner, because
// this arm exists only with one.
void GameBoard::UpdateNextTop(const Tile& laid)
{
    const float x = laid.TilePosition->Position.X, y = laid.TilePosition->Position.Y;
    const float back = -CENTER_VERTICAL_MARGIN;
    auto& arm = verticalChainTopEndDirection;
    auto& flag = doubleTopChangsDirection;
    auto set = [&](TilePosition next, std::optional<TilePosition> nextDouble = std::nullopt) {
        NextTopPosition = next;
        NextTopDoublePosition = nextDouble ? *nextDouble : next;
    };
    if (laid.TilePosition->Orientation == V) {
        TilePosition next, nextDouble;
        if (arm == TL) {
            if (y - 2 < -MAX_VERTICAL) {
                next = TilePosition(x - 1.5f, y - 0.5f, H);
                // Here the one-shot turn is set at the outer edge, whereas the horizontal arms set
                // it at the turn on the way back.
                inverseTopDirection = true;
            } else {
                next = TilePosition(x, y - 2, V);
            }
            flag = y - 3 < -MAX_VERTICAL;
            nextDouble = flag ? TilePosition(x - 1.5f, y - 0.5f, H) : TilePosition(x, y - 1.5f, H);
        } else {
            next = y + 2 > back ? TilePosition(x - 1.5f, y + 0.5f, H) : TilePosition(x, y + 2, V);
            flag = y + 3 > back;
            nextDouble = flag ? TilePosition(x - 1.5f, y + 0.5f, H) : TilePosition(x, y + 1.5f, H);
        }
        set(next, nextDouble);
    } else if (laid.IsDouble() && !flag) {
        set(arm == TL ? TilePosition(x, y - 1.5f, V) : TilePosition(x, y + 1.5f, V));
    } else {
        set(arm == TL ? TilePosition(x - 1.5f, y + 0.5f, V) : TilePosition(x - 1.5f, y - 0.5f, V));
        arm = InverseDirection(arm);
        if (laid.IsDouble())
            flag = false;
    }
}

// Mirror of UpdateNextTop, toward positive y and positive x. If MAX_VERTICAL were 6, a single
// after a tile at (0, 6) would take the corner (1.5, 6.5), and the next one would go to (3, 6),
// heading back.
void GameBoard::UpdateNextBottom(const Tile& laid)
{
    const float x = laid.TilePosition->Position.X, y = laid.TilePosition->Position.Y;
    const float back = CENTER_VERTICAL_MARGIN;
    auto& arm = verticalChainBottomEndDirection;
    auto& flag = doubleBottomChangsDirection;
    auto set = [&](TilePosition next, std::optional<TilePosition> nextDouble = std::nullopt) {
        NextBottomPosition = next;
        NextBottomDoublePosition = nextDouble ? *nextDouble : next;
    };
    if (laid.TilePosition->Orientation == V) {
        TilePosition next, nextDouble;
        if (arm == BR) {
            if (y + 2 > MAX_VERTICAL) {
                next = TilePosition(x + 1.5f, y + 0.5f, H);
                inverseBottomDirection = true;
            } else {
                next = TilePosition(x, y + 2, V);
            }
            flag = y + 3 > MAX_VERTICAL;
            nextDouble = flag ? TilePosition(x + 1.5f, y + 0.5f, H) : TilePosition(x, y + 1.5f, H);
        } else {
            next = y - 2 < back ? TilePosition(x + 1.5f, y - 0.5f, H) : TilePosition(x, y - 2, V);
            flag = y - 3 < back;
            nextDouble = flag ? TilePosition(x + 1.5f, y - 0.5f, H) : TilePosition(x, y - 1.5f, H);
        }
        set(next, nextDouble);
    } else if (laid.IsDouble() && !flag) {
        set(arm == BR ? TilePosition(x, y + 1.5f, V) : TilePosition(x, y - 1.5f, V));
    } else {
        set(arm == BR ? TilePosition(x + 1.5f, y - 0.5f, V) : TilePosition(x + 1.5f, y + 0.5f, V));
        arm = InverseDirection(arm);
        if (laid.IsDouble())
            flag = false;
    }
}

} // namespace game::model
