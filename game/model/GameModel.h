#pragma once
#include "game/model/AI.h"
#include "game/model/EndRoundStatistic.h"
#include "game/model/GameBoard.h"
#include "game/model/GameSettings.h"
#include "game/model/ModelHelper.h"
#include "game/model/Player.h"
#include "game/model/RandomSource.h"
#include "game/model/VelmoraGameState.h"
#include "game/model/VelmoraGameType.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game::model {

// The rules of one game in progress: players, hands, boneyard, board, whose turn it is and
// the game-state machine, moved one step at a time by DoNext. Draws nothing; the board
// screen derives from it and overrides the virtual set-up operations (calling these first).
//
// State is public so the saved game can write and restore it.
class GameModel {
public:
    using SoundSink = std::function<void(const std::string&)>;

    // settings must outlive the model. Either generator may be left out: each is then seeded
    // on its own from the system's entropy source.
    explicit GameModel(GameSettings& settings, SoundSink sounds = {},
                       std::unique_ptr<RandomSource> random = nullptr,
                       std::shared_ptr<RandomSource> aiRandom = nullptr);
    virtual ~GameModel();
    GameModel(const GameModel&) = delete;
    GameModel& operator=(const GameModel&) = delete;

    // Set-up (the board screen overrides these and calls the base first).
    virtual void NewRound();
    virtual void NewGame(bool showTutorial);
    virtual void DealTiles();
    virtual void TutorialDoNext(bool goBack);

    // One step of the state machine. index: a hand index of the active player or -1 (then
    // pass Bottom). In AskForPlayerMove it refuses (answers false, changes nothing) what the
    // board would refuse: an index outside the hand, a tile that may not be played now or
    // does not fit the destination, Top or Bottom unless the spinner is buried (Muggins), a
    // pass unless IsPlayerPassAvailable, a draw unless IsPlayerDrawAvailable.
    bool DoNext(int index, TileChainEnd destination, bool doPass, bool doDraw);
    // The active computer player's turn: draws, plays or passes through DoNext.
    bool PlayAi();

    void PlayTile(int index, TileChainEnd destination);
    bool DrawTile();
    void NextPlayer();
    void AddTailToBoard(const Tile& tile, TileChainEnd destination);

    bool IsHumanPlayer() const;
    bool IsDrawAvailable() const;
    bool IsPlayerDrawAvailable() const;
    bool IsPlayerPassAvailable() const;
    bool IsGameBlocked() const;

    // The tiles of the player's hand that may be played now, in hand order.
    std::vector<Tile> GetAvailableTilesList(const Player& player) const;
    // Refreshes availableHumanPlayerTiles: every index for the tutorial, else the human's
    // playable tiles on the human's turn, else nothing.
    void PrepareAvailableTilesIndexList(bool isTutorial = false);
    void InitPlayerHandSize();
    // Where the tile may be dropped: copies of the board's next positions.
    std::vector<TilePosition> GetTileAvailablePositions(const Tile& tile) const;

    int CurrentTutorialStep() const;
    int NumTutorialSteps() const;

    // Round end and scoring.
    void EndRound();
    bool GameScoreExceedsLimit() const;
    void EndGame();
    // The round's winner from the hands as they are: the first player who went out, else the
    // best blocked hand (least pip total, then least lightest tile, then least smallest half).
    int FindRoundWinner() const;
    static int SmallestTileTotal(const Player& player);
    static int SmallestHalf(const Player& player);
    // The seat that opens a game: the highest double, else the heaviest tile.
    int ChooseOpener() const;

    // Re-creates the strategy for gameType (after a saved game is restored).
    void PrepareAi();

    Player& Human() { return players.at(humanIndex); }
    Player& ActivePlayer() { return players.at(activePlayerIndex); }
    const Player& ActivePlayer() const { return players.at(activePlayerIndex); }
    Player* Winner();
    GameSettings& Settings() { return *settings; }
    const GameSettings& Settings() const { return *settings; }
    RandomSource& Random() { return *random; }
    const std::shared_ptr<RandomSource>& AiRandom() const { return aiRandom; }

    bool GameOver = false; // kept for the saved form; nothing sets it
    bool GameInProgress = false;
    int limit = 50;
    VelmoraGameType gameType = VelmoraGameType::Muggins;
    TutorialState tutorialState = TutorialState::None;
    TileStack deck; // back() is the top, drawn next
    std::vector<Player> players;
    int humanIndex = 0;
    std::unique_ptr<GameBoard> gameBoard; // absent until the first game is set up
    std::vector<int> availableHumanPlayerTiles;
    int activePlayerIndex = 0;
    int roundNumber = 0;
    int winnerIndex = -1; // the last round's winner; at game end the game's winner
    EndRoundStatistic endRoundStatistic;
    VelmoraGameState gameState = VelmoraGameState::DealNewRound;
    std::vector<int> playerHandSize;
    std::unique_ptr<AI> ai;
    std::optional<Tile> lastMoveTile;
    BoardVector lastMoveDestinationVector;
    TileChainEnd lastMoveDestination = TileChainEnd::Left;

protected:
    void PlaySound(const std::string& name) const;

private:
    // A game is set up and the active seat exists.
    bool HasGame() const;
    bool IsLegalMove(int index, TileChainEnd destination) const;
    bool HighestDouble(const Player& player, Tile& found) const;

    GameSettings* settings;
    SoundSink sounds;
    std::unique_ptr<RandomSource> random;
    std::shared_ptr<RandomSource> aiRandom;
    // The variant of the game that follows a finished tutorial.
    std::optional<VelmoraGameType> nextGameType;
};

} // namespace game::model
