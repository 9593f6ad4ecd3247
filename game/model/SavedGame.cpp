#include "game/model/SavedGame.h"

#include <algorithm>
#include <array>

namespace game::model {
namespace {

bool ValidPips(const Tile& t)
{
    return t.top.Value() >= 0 && t.top.Value() <= 6 && t.bottom.Value() >= 0 && t.bottom.Value() <= 6;
}

int PairIndex(const Tile& t)
{
    const int a = std::min(t.top.Value(), t.bottom.Value());
    const int b = std::max(t.top.Value(), t.bottom.Value());
    return a * 7 + b;
}

bool Contains(const std::deque<Tile>& chain, const Tile& tile)
{
    return std::find(chain.begin(), chain.end(), tile) != chain.end();
}

// The round's score is counted: its winner is known from here on.
bool IsScored(VelmoraGameState s)
{
    return s == VelmoraGameState::RoundComplete || s == VelmoraGameState::GameComplete;
}

// The human's last tile played, an earlier build kept the indices of their
// last turn: with no hand and no move of theirs to come, they name nothing.
bool IndicesOfAnEmptiedHand(const SavedGame& g)
{
    return !g.Players.empty() && g.Players[0].hand.empty() &&
           !(g.GameState == VelmoraGameState::AskForPlayerMove && g.ActivePlayerIndex == 0);
}

} // namespace

SavedGame SavedGame::Capture(const GameModel& model)
{
    SavedGame g;
    g.GameInProgress = model.GameInProgress;
    g.Deck.assign(model.deck.rbegin(), model.deck.rend());
    g.GameState = model.gameState;
    g.AvailableHumanPlayerTiles = model.availableHumanPlayerTiles;
    g.ActivePlayerIndex = model.activePlayerIndex;
    g.Players = model.players;
    g.Limit = model.limit;
    g.GameType = model.gameType;
    g.RoundNumber = model.roundNumber;
    g.TutorialState = model.tutorialState;
    if (model.winnerIndex >= 0) {
        g.RoundWinnerIndex = model.winnerIndex;
    }
    if (model.gameBoard) {
        g.Board = *model.gameBoard;
    }
    g.LastMoveTile = model.lastMoveTile;
    return g;
}

std::string SavedGame::Validate() const
{
    const int seats = static_cast<int>(Players.size());
    if (seats < 2 || seats > 4) {
        return "player count " + std::to_string(seats);
    }
    if (!Players[0].isHuman) {
        return "the human is not in seat 0";
    }
    for (int i = 1; i < seats; ++i) {
        if (Players[static_cast<std::size_t>(i)].isHuman) {
            return "more than one human";
        }
    }
    if (ActivePlayerIndex < 0 || ActivePlayerIndex >= seats) {
        return "active seat " + std::to_string(ActivePlayerIndex);
    }
    const std::vector<int> none;
    for (int index : IndicesOfAnEmptiedHand(*this) ? none : AvailableHumanPlayerTiles) {
        if (index < 0 || index >= static_cast<int>(Players[0].hand.size())) {
            return "hand index " + std::to_string(index);
        }
    }
    if (RoundWinnerIndex && (*RoundWinnerIndex < -1 || *RoundWinnerIndex >= seats)) {
        return "round winner " + std::to_string(*RoundWinnerIndex);
    }
    if (static_cast<int>(GameType) < 0 || static_cast<int>(GameType) > 2) {
        return "unknown variant";
    }
    if (Limit != 50 && Limit != 100 && Limit != 200) {
        return "victory limit " + std::to_string(Limit);
    }
    if (static_cast<int>(GameState) < 0 || static_cast<int>(GameState) > 9) {
        return "unknown game state";
    }
    if (TutorialState && (static_cast<int>(*TutorialState) < 0 || static_cast<int>(*TutorialState) > 16)) {
        return "unknown tutorial page";
    }

    // Every tile of the set exactly once across boneyard, hands and board.
    std::array<int, 49> seen{};
    std::string problem;
    auto count = [&](const Tile& t) {
        if (!ValidPips(t)) {
            problem = "pips out of range: " + t.ToString();
            return;
        }
        ++seen[static_cast<std::size_t>(PairIndex(t))];
    };
    for (const Tile& t : Deck)
        count(t);
    for (const Player& p : Players) {
        for (const Tile& t : p.hand)
            count(t);
    }
    for (const Tile& t : Board.horizontalChain)
        count(t);
    for (const Tile& t : Board.verticalChain) {
        // The spinner stands in both chains.
        if (!(Board.spinner && t == *Board.spinner && Contains(Board.horizontalChain, t))) {
            count(t);
        }
    }
    if (!problem.empty()) {
        return problem;
    }
    if (Board.spinner) {
        if (!ValidPips(*Board.spinner) || !Board.spinner->IsDouble() ||
            !Contains(Board.horizontalChain, *Board.spinner)) {
            return "spinner not a double of the chain";
        }
    } else if (!Board.verticalChain.empty()) {
        return "a vertical chain without a spinner";
    }
    for (const auto& end : {Board.openTop, Board.openBottom, Board.openLeft, Board.openRight}) {
        if (end && (end->Value() < 0 || end->Value() > 6)) {
            return "open end out of range";
        }
    }
    // A tutorial page writes its prepared hand and board over the deal, so a tile may stand
    // there once more in each and another may be gone; any other game holds the set exactly.
    const bool tutorial = GameState == VelmoraGameState::ShowTutorial;
    const int mostTimes = tutorial ? 3 : 1;
    for (int a = 0; a <= 6; ++a) {
        for (int b = 0; b <= 6; ++b) {
            const int n = seen[static_cast<std::size_t>(a * 7 + b)];
            if (b < a) {
                continue;
            }
            if (n > mostTimes) {
                return "tile [" + std::to_string(a) + "|" + std::to_string(b) + "] appears " +
                       std::to_string(n) + " times";
            }
            if (n == 0 && !tutorial) {
                return "tile [" + std::to_string(a) + "|" + std::to_string(b) + "] is missing";
            }
        }
    }
    return {};
}

namespace {

std::optional<BoardVector> PlaceOnBoard(const GameBoard& board, const Tile& tile)
{
    const auto placeIn = [&](const std::deque<Tile>& chain) -> std::optional<BoardVector> {
        for (const Tile& t : chain) {
            if (t == tile && t.TilePosition)
                return t.TilePosition->Position;
        }
        return std::nullopt;
    };
    if (board.Spinner() && *board.Spinner() == tile && board.Spinner()->TilePosition)
        return board.Spinner()->TilePosition->Position;
    if (auto p = placeIn(board.HorizonatalChain()))
        return p;
    return placeIn(board.VerticalChain());
}

} // namespace

std::string SavedGame::RestoreInto(GameModel& model) const
{
    std::string problem = Validate();
    if (!problem.empty()) {
        return problem;
    }
    // Build everything first; the assignments below cannot fail halfway.
    auto board = std::make_unique<GameBoard>(Board);
    board->checkForSpinner = GameType == VelmoraGameType::Muggins;
    TileStack deck(Deck.rbegin(), Deck.rend());
    std::vector<Player> players = Players;

    model.GameInProgress = GameInProgress;
    model.deck = std::move(deck);
    model.gameState = GameState;
    model.availableHumanPlayerTiles =
        IndicesOfAnEmptiedHand(*this) ? std::vector<int>{} : AvailableHumanPlayerTiles;
    model.activePlayerIndex = ActivePlayerIndex;
    model.players = std::move(players);
    model.limit = Limit;
    model.gameType = GameType;
    model.roundNumber = RoundNumber;
    if (TutorialState) {
        model.tutorialState = *TutorialState;
    }
    model.humanIndex = 0;
    model.gameBoard = std::move(board);
    model.lastMoveTile = LastMoveTile;
    // A flight restored mid-way ends where the board itself holds the tile.
    model.lastMoveDestinationVector = {};
    if (LastMoveTile) {
        if (const auto place = PlaceOnBoard(*model.gameBoard, *LastMoveTile))
            model.lastMoveDestinationVector = *place;
    }
    model.InitPlayerHandSize();
    model.PrepareAi();
    // Until a round is scored the winner is the last round's (none in the
    // first); a scored round's, missing from an older file, is in the hands.
    model.winnerIndex = RoundWinnerIndex.value_or(-1);
    if (model.winnerIndex < 0 && IsScored(GameState)) {
        model.winnerIndex = model.FindRoundWinner();
    }
    return {};
}

} // namespace game::model
