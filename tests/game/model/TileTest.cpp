#include "ModelTestHelpers.h"
#include "game/model/GameBoard.h"
#include "game/model/ModelHelper.h"
#include "game/model/Player.h"
#include <gtest/gtest.h>
#include <set>

using namespace game::model;

TEST(Tile, ValueSemantics)
{
    EXPECT_TRUE(Tile(3, 3).IsDouble());
    EXPECT_FALSE(Tile(3, 4).IsDouble());
    EXPECT_NE(Tile(3, 4), Tile(4, 3));
    EXPECT_EQ(Tile(3, 4).GetHashCode(), Tile(4, 3).GetHashCode());
    EXPECT_EQ(Tile(3, 4).GetHashCode(), 7);
    Tile placed(2, 5);
    placed.TilePosition = TilePosition(1, 2, TileOrientation::Vertical);
    EXPECT_EQ(placed, Tile(2, 5)); // the position is not part of a tile's identity
    EXPECT_EQ(TileEnd(4), TileEnd(4));
    EXPECT_EQ(TileEnd(4).ToString(), "4");
    EXPECT_EQ(TileEnd(6).GetHashCode(), 6);
    // Absent ends: two absent ones are equal, one absent one is not.
    std::optional<TileEnd> none, four = TileEnd(4);
    EXPECT_TRUE(none == std::optional<TileEnd>());
    EXPECT_FALSE(none == four);
    // CompareTo orders by pip total: a tile equals itself and its mirror, never by half values.
    EXPECT_EQ(Tile(3, 4).CompareTo(Tile(3, 4)), 0);
    EXPECT_EQ(Tile(3, 4).CompareTo(Tile(4, 3)), 0);
    EXPECT_EQ(Tile(6, 6).CompareTo(Tile(0, 1)), 11);
    EXPECT_EQ(Tile(0, 1).CompareTo(Tile(2, 0)), -1);
}

TEST(ModelHelper, DeckHoldsEverySetTileOnceWithTheSmallerHalfOnTop)
{
    DefaultRandomSource random(7);
    TileStack deck = ModelHelper::GenerateShuffledTailDeck(random);
    ASSERT_EQ(deck.size(), 28u);
    std::set<std::pair<int, int>> seen;
    for (const Tile& tile : deck) {
        EXPECT_LE(tile.Top().Value(), tile.Bottom().Value());
        EXPECT_GE(tile.Top().Value(), 0);
        EXPECT_LE(tile.Bottom().Value(), 6);
        seen.insert({tile.Top().Value(), tile.Bottom().Value()});
    }
    EXPECT_EQ(seen.size(), 28u);
}

TEST(ModelHelper, ShuffleWithFixedGenerators)
{
    // Always 0: each step swaps the last entry with the first; [0|0] travels to the top.
    modeltest::ScriptedRandom zeros;
    TileStack deck = ModelHelper::GenerateShuffledTailDeck(zeros);
    EXPECT_EQ(zeros.IntDraws, 27);
    EXPECT_EQ(deck.back(), Tile(0, 0));
    EXPECT_EQ(deck.front(), Tile(0, 1));
    // Always n: nothing moves; [6|6] is drawn first and [0|0] last.
    modeltest::ScriptedRandom maxima;
    maxima.IntFallback = -1;
    deck = ModelHelper::GenerateShuffledTailDeck(maxima);
    EXPECT_EQ(deck.back(), Tile(6, 6));
    EXPECT_EQ(deck.front(), Tile(0, 0));
    EXPECT_EQ(deck[1], Tile(0, 1));
    // Out-of-range answers must not break the set.
    modeltest::ScriptedRandom wild;
    wild.IntFallback = 99;
    deck = ModelHelper::GenerateShuffledTailDeck(wild);
    std::set<std::pair<int, int>> seen;
    for (const Tile& t : deck)
        seen.insert({t.Top().Value(), t.Bottom().Value()});
    EXPECT_EQ(seen.size(), 28u);
}

TEST(Player, CanPlaceTileAndHandValue)
{
    Player player("P", false);
    GameBoard board(true);
    EXPECT_TRUE(player.CanPlaceTile(board)); // empty board, even with an empty hand
    board.AddTile(Tile(5, 5), TileChainEnd::Left);
    board.AddTile(Tile(5, 1), TileChainEnd::Left);
    board.AddTile(Tile(5, 2), TileChainEnd::Right); // ends: left 1, right 2, top 5, bottom 5
    player.hand = {Tile(3, 4), Tile(6, 0)};
    EXPECT_FALSE(player.CanPlaceTile(board));
    EXPECT_EQ(player.GetHandValue(), 13);
    player.hand.push_back(Tile(4, 5)); // fits the top and bottom only
    EXPECT_TRUE(player.CanPlaceTile(board));
    player.hand = {Tile(0, 2)};
    EXPECT_TRUE(player.CanPlaceTile(board));
    EXPECT_EQ(player.IndexOf(Tile(2, 0)), -1);
    EXPECT_EQ(player.IndexOf(Tile(0, 2)), 0);
    EXPECT_EQ(Player().GetHandValue(), 0);
}
