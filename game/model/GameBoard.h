#pragma once
#include "game/model/Tile.h"
#include "game/model/TileChainEnd.h"
#include <deque>
#include <optional>

namespace game::model {

// The table of one round: the horizontal chain, in Muggins the spinner with its vertical
// chain, the open half and the points of each end, and where the next tile at each end
// will lie. The board lays every tile out itself; arms bend back near the table's edges.
//
// All state is public so the saved game can write and restore it field by field; the
// member names are the saved game's keys. A chain with no tiles is a chain that does not
// exist yet.
class GameBoard {
public:
    static constexpr float MAX_HORIZONTAL = 11.0f;
    static constexpr float MAX_VERTICAL = 6.5f;
    static constexpr float CENTER_HORIZONTAL_MARGIN = 2.0f;
    static constexpr float CENTER_VERTICAL_MARGIN = 2.0f;

    // checkForSpinner: Muggins, where the first double laid becomes the spinner.
    explicit GameBoard(bool checkForSpinner);

    // Lays the tile at that end; does not check the fit (callers test CanPlace first).
    void AddTile(const Tile& tile, TileChainEnd destination);
    void AddToLeft(Tile tile);
    void AddToRight(Tile tile);
    void AddToTop(Tile tile);    // needs the spinner
    void AddToBottom(Tile tile); // needs the spinner
    // Makes the double just laid at the left (isToLeft) or right end the spinner and re-lays
    // the horizontal chain around it.
    void AddSpinner(const Tile& tile, bool isToLeft);

    // Whether the tile may be laid at that end (an empty board takes anything at Left/Right).
    bool CanPlace(const Tile& tile, TileChainEnd destination) const;
    // OpenPoints exactly as it will be after laying the tile there; throws
    // std::invalid_argument when the tile does not fit.
    int SimulateAddTile(const Tile& tile, TileChainEnd destination) const;
    static TileDirection InverseDirection(TileDirection direction);

    int OpenPoints() const;
    bool IsMainChainEmpty() const { return horizontalChain.empty(); }
    bool IsTwoChains() const { return !verticalChain.empty(); }
    bool SpinnerBuried() const;
    bool IsDoubleOnLeftEnd() const;
    bool IsDoubleOnRightEnd() const;
    bool IsDoubleOnTopEnd() const;
    bool IsDoubleOnBottomEnd() const;
    const std::optional<TileEnd>& OpenTop() const { return openTop; }
    const std::optional<TileEnd>& OpenBottom() const { return openBottom; }
    const std::optional<TileEnd>& OpenLeft() const { return openLeft; }
    const std::optional<TileEnd>& OpenRight() const { return openRight; }
    const std::deque<Tile>& HorizonatalChain() const { return horizontalChain; }
    const std::deque<Tile>& VerticalChain() const { return verticalChain; }
    const std::optional<Tile>& Spinner() const { return spinner; }

    // The end whose next place (plain or double) lies at the point, in the order Left,
    // Right, Top, Bottom; none when no next place is there.
    std::optional<TileChainEnd> EndAt(const BoardVector& point) const;

    // The open end at a destination (absent when that end does not exist).
    const std::optional<TileEnd>& OpenEnd(TileChainEnd end) const;

    bool checkForSpinner = false;
    std::optional<Tile> spinner;
    std::deque<Tile> horizontalChain; // left end first
    std::deque<Tile> verticalChain;   // top end first, the spinner among them
    std::optional<TileEnd> openTop, openBottom, openLeft, openRight;
    int pointsTop = 0, pointsBottom = 0, pointsLeft = 0, pointsRight = 0;
    // Top and bottom places are absent until the spinner exists.
    std::optional<TilePosition> NextTopPosition, NextTopDoublePosition;
    std::optional<TilePosition> NextBottomPosition, NextBottomDoublePosition;
    std::optional<TilePosition> NextLeftPosition, NextLeftDoublePosition;
    std::optional<TilePosition> NextRightPosition, NextRightDoublePosition;
    // One-shot: the next tile at that end is turned a further half turn.
    bool inverseLeftDirection = false, inverseRightDirection = false;
    bool inverseTopDirection = false, inverseBottomDirection = false;
    // The next-double place of that end is the corner place.
    bool doubleLeftChangsDirection = false, doubleRightChangsDirection = false;
    bool doubleTopChangsDirection = false, doubleBottomChangsDirection = false;
    // Which way each arm grows (left/right arms: TopLeft = -x; top/bottom arms: TopLeft = -y).
    TileDirection horiontalChainRightEndDirection = TileDirection::BottomRight;
    TileDirection horiontalChainLeftEndDirection = TileDirection::TopLeft;
    TileDirection verticalChainTopEndDirection = TileDirection::TopLeft;
    TileDirection verticalChainBottomEndDirection = TileDirection::BottomRight;
    // Whether pointsLeft / pointsRight count in OpenPoints.
    bool IsLeftEndEnable = true;
    bool IsRightEndEnable = true;

private:
    void LayFirstTile(Tile& tile, bool atLeft);
    void UpdateNextLeft(const Tile& laid);
    void UpdateNextRight(const Tile& laid);
    void UpdateNextTop(const Tile& laid);
    void UpdateNextBottom(const Tile& laid);
};

} // namespace game::model
