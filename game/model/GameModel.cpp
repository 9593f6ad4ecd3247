/*
 * Runs a tile game as a state machine: NewGame or NewRound deals and picks who starts, then each
 * DoNext call checks one request against the current state and moves to the next. PlayAi chooses a
 * computer player's move but still goes through DoNext, so both kinds of player meet the same
 * legality checks. The hands, the deck, the board and activePlayerIndex are the shared state;
 * playable tiles, passes and blocked rounds are worked out from them. A finished round goes
 * through EndRound, which adds the winner's points before the limit is tested. The tutorial keeps
 * its own state and ends by starting a real game.
 */
#include "game/model/GameModel.h"
#include "game/model/BasicAi.h"
#include <algorithm>
#include <climits>

namespace game::model {

namespace {

constexpr int MIN_PLAYERS = 2;
constexpr int MAX_PLAYERS = 4;

// An absent end matches nothing, so callers can pass ends that do not exist yet without testing
// them first.
bool Matches(const Tile& tile, const std::optional<TileEnd>& end)
{
    return end && (tile.Top() == *end || tile.Bottom() == *end);
}

} // namespace

// Only the address of the settings is kept, so they must outlive the model; NewGame,
// TutorialDoNext and EndGame write to them.
GameModel::GameModel(GameSettings& settings, SoundSink sounds, std::unique_ptr<RandomSource> random,
                     std::shared_ptr<RandomSource> aiRandom)
    : settings(&settings), sounds(std::move(sounds)), random(std::move(random)), aiRandom(std::move(aiRandom))
{
    // The parameters have the members' names and were moved from above, so the tests must go
    // through this-> to see the stored pointers.
    if (!this->random)
        this->random = std::make_unique<DefaultRandomSource>();
    if (!this->aiRandom)
        this->aiRandom = std::make_shared<DefaultRandomSource>();
}

GameModel::~GameModel() = default;

void GameModel::PlaySound(const std::string& name) const
{
    if (sounds)
        sounds(name);
}

// Builds the strategy for the current gameType, so gameType must be set before the call.
void GameModel::PrepareAi()
{
    ai = ModelHelper::PrepereAi(gameType, aiRandom);
}

// Returns null while winnerIndex names no seat. The pointer leads into players, so it must not be
// kept across NewGame, which rebuilds that vector.
Player* GameModel::Winner()
{
    return winnerIndex >= 0 && winnerIndex < static_cast<int>(players.size()) ? &players[winnerIndex]
                                                                              : nullptr;
}

// ---- Set-up -------------------------------------------------------------------------------

void GameModel::NewGame(bool showTutorial)
{
    // Round 0 marks the first round of a game; GetAvailableTilesList relies on it for the Muggins
    // opening rule.
    roundNumber = 0;
    limit = VictoryLimitToPoints(settings->VictoryLimit);
    // nextGameType overrides the settings for one game only, hence the reset right after it is
    // read.
    gameType = nextGameType.value_or(settings->GameType);
    nextGameType.reset();
    PrepareAi();

    // The settings file is outside input: keep the table at 2 to 4 seats with a name each.
    const int count = std::clamp(settings->PlayerCount, MIN_PLAYERS, MAX_PLAYERS);
    // Missing names are written into the settings themselves, not just into this game. With one
    // stored name and three seats, the loop adds defaults[1] and defaults[2] and leaves the first
    // name alone.
    const auto defaults = DefaultPlayerNames();
    while (static_cast<int>(settings->PlayerNames.size()) < count)
        settings->PlayerNames.push_back(defaults[settings->PlayerNames.size()]);
    players.clear();
    // Seat 0 is the human and the remaining seats are computer players.
    players.emplace_back(settings->PlayerNames[0], true);
    humanIndex = 0;
    for (int i = 1; i < count; ++i)
        players.emplace_back(settings->PlayerNames[i], false);

    gameBoard = std::make_unique<GameBoard>(gameType == VelmoraGameType::Muggins);
    deck = ModelHelper::GenerateShuffledTailDeck(*random);
    GameInProgress = true;
    DealTiles();
    // The opener can be chosen only after the deal, because the choice looks at the hands.
    // DealTiles has by then filled the playable list for the previous activePlayerIndex, so the
    // list is built again at the end.
    activePlayerIndex = ChooseOpener();
    // This must follow DealTiles, which sets gameState to DealNewRound. A tutorial game is not
    // counted in GamesPlayed; the real game started when the tutorial ends is.
    if (showTutorial) {
        gameState = VelmoraGameState::ShowTutorial;
        tutorialState = TutorialState::None;
    } else {
        settings->GamesPlayed += 1;
    }
    PrepareAvailableTilesIndexList();
}

// The highest double in any hand opens; without doubles, the tile with the most pips does.
// Comparisons are strict, so a tie stays with the lower seat: if seat 0 holds [3|6], seat 1 holds
// [4|5] and nothing beats 9 pips, seat 0 opens.
int GameModel::ChooseOpener() const
{
    // [0|0] is a double too, so the search starts below every value.
    int holder = -1, best = -1;
    for (size_t p = 0; p < players.size(); ++p)
        for (const Tile& tile : players[p].hand)
            if (tile.IsDouble() && tile.Top().Value() > best) {
                best = tile.Top().Value();
                holder = static_cast<int>(p);
            }
    if (holder >= 0)
        return holder;
    best = -1;
    holder = 0;
    for (size_t p = 0; p < players.size(); ++p)
        for (const Tile& tile : players[p].hand)
            if (tile.PipTotal() > best) {
                best = tile.PipTotal();
                holder = static_cast<int>(p);
            }
    return holder;
}

void GameModel::NewRound()
{
    // From here on roundNumber is above 0, so the opener of this round may lay any tile, even in
    // Muggins.
    roundNumber += 1;
    gameBoard = std::make_unique<GameBoard>(gameType == VelmoraGameType::Muggins);
    deck = ModelHelper::GenerateShuffledTailDeck(*random);
    // A restored game may not know the last round's winner: work it out from the hands.
    if (winnerIndex < 0 || winnerIndex >= static_cast<int>(players.size()))
        winnerIndex = FindRoundWinner();
    // The last round's winner opens. This is set before DealTiles because the playable list built
    // there depends on whose turn it is, and the winner had to be found before the hands are
    // cleared below.
    activePlayerIndex = winnerIndex;
    for (Player& player : players) {
        // DealTiles only adds tiles, so the old hands must be emptied first. Total points stay;
        // only the points of the round start again.
        player.hand.clear();
        player.roundPoints = 0;
    }
    DealTiles();
}

// Deals one tile per seat in each pass, seven passes for two players and five for three or four,
// so four players take 20 tiles. The hands must be empty beforehand. It also sets DealNewRound,
// which takes the game out of RoundComplete or the tutorial.
void GameModel::DealTiles()
{
    gameState = VelmoraGameState::DealNewRound;
    const int passes = players.size() > 2 ? 5 : 7;
    for (int pass = 0; pass < passes; ++pass)
        for (Player& player : players) {
            // This leaves only the inner loop; later passes find the deck empty too and deal
            // nothing.
            if (deck.empty())
                break;
            player.hand.push_back(deck.back());
            deck.pop_back();
        }
    InitPlayerHandSize();
    availableHumanPlayerTiles.clear();
    PrepareAvailableTilesIndexList();
}

// Records the sizes as dealt; later plays and draws do not update them.
void GameModel::InitPlayerHandSize()
{
    playerHandSize.clear();
    for (const Player& player : players)
        playerHandSize.push_back(static_cast<int>(player.hand.size()));
}

// Returns false and leaves found untouched when the hand has no double. The search starts at -1 so
// that [0|0] counts.
bool GameModel::HighestDouble(const Player& player, Tile& found) const
{
    int best = -1;
    for (const Tile& tile : player.hand)
        if (tile.IsDouble() && tile.Top().Value() > best) {
            best = tile.Top().Value();
            found = tile;
        }
    return best >= 0;
}

// Lists the tiles a player may lay by matching halves against the open ends, without saying which
// end. IsLegalMove adds the checks for a particular destination.
std::vector<Tile> GameModel::GetAvailableTilesList(const Player& player) const
{
    // An absent openLeft stands for an empty board, since no tile has given the chain an end yet.
    const bool empty = !gameBoard || !gameBoard->openLeft;
    // In the first Muggins round the opening tile must be the player's highest double.
    // ChooseOpener picks the holder of the highest double overall, so the two rules agree; without
    // a double the whole hand is allowed.
    if (empty && gameType == VelmoraGameType::Muggins && roundNumber == 0) {
        Tile highest;
        if (HighestDouble(player, highest))
            return {highest};
        return player.hand;
    }
    if (empty)
        return player.hand;
    std::vector<Tile> result;
    for (const Tile& tile : player.hand)
        if (Matches(tile, gameBoard->openLeft) || Matches(tile, gameBoard->openRight) ||
            Matches(tile, gameBoard->openTop) || Matches(tile, gameBoard->openBottom))
            result.push_back(tile);
    return result;
}

// Stores positions in the human's hand, not tiles, so the list is valid only until that hand
// changes. It stays empty when it is another player's turn, except in the tutorial, where every
// tile is listed.
void GameModel::PrepareAvailableTilesIndexList(bool isTutorial)
{
    availableHumanPlayerTiles.clear();
    if (players.empty() || humanIndex < 0 || humanIndex >= static_cast<int>(players.size()))
        return;
    const Player& human = players[humanIndex];
    if (isTutorial) {
        for (const Tile& tile : human.hand)
            availableHumanPlayerTiles.push_back(human.IndexOf(tile));
    } else if (activePlayerIndex == 0) {
        for (const Tile& tile : GetAvailableTilesList(human))
            availableHumanPlayerTiles.push_back(human.IndexOf(tile));
    }
}

// ---- Tutorial -----------------------------------------------------------------------------

void GameModel::TutorialDoNext(bool goBack)
{
    using T = TutorialState;
    // The tutorial follows the variant of its own game, whatever the settings say now.
    const bool muggins = gameType == VelmoraGameType::Muggins;
    const bool block = gameType == VelmoraGameType::Block;
    T next = tutorialState;
    switch (tutorialState) {
    // None and Welcome ignore goBack, as there is no earlier step to return to.
    case T::None:
        next = T::Welcome;
        break;
    case T::Welcome:
        next = T::GenericStartInfo;
        break;
    case T::GenericStartInfo:
        next = goBack ? T::Welcome : (muggins ? T::MugginsStartInfo : T::NonMugginsStartInfo);
        break;
    case T::MugginsStartInfo:
        next = goBack ? T::GenericStartInfo : T::MugginsSpinnerInfo;
        break;
    case T::MugginsSpinnerInfo:
        next = goBack ? T::MugginsStartInfo : T::MugginsScoring1;
        break;
    case T::MugginsScoring1:
        next = goBack ? T::MugginsSpinnerInfo : T::MugginsScoring2;
        break;
    case T::MugginsScoring2:
        next = goBack ? T::MugginsScoring1 : T::MugginsScoring3;
        break;
    case T::MugginsScoring3:
        next = goBack ? T::MugginsScoring2 : T::MugginsScoring4;
        break;
    case T::MugginsScoring4:
        next = goBack ? T::MugginsScoring3 : T::MugginsScoring5;
        break;
    case T::MugginsScoring5:
        next = goBack ? T::MugginsScoring4 : T::MugginsEndRound;
        break;
    case T::MugginsEndRound:
        next = goBack ? T::MugginsScoring5 : T::TutorialOver;
        break;
    case T::NonMugginsStartInfo:
        next = goBack ? T::GenericStartInfo : (block ? T::BlockInfo : T::DrawInfo);
        break;
    case T::DrawInfo:
    case T::BlockInfo:
        next = goBack ? T::NonMugginsStartInfo : T::NonMugginsEndRound1;
        break;
    case T::NonMugginsEndRound1:
        next = goBack ? (block ? T::BlockInfo : T::DrawInfo) : T::NonMugginsEndRound2;
        break;
    case T::NonMugginsEndRound2:
        next = goBack ? T::NonMugginsEndRound1 : T::TutorialOver;
        break;
    case T::TutorialOver:
        // Going back from the last step returns to the final page of the variant being taught.
        if (goBack) {
            next = muggins ? T::MugginsEndRound : T::NonMugginsEndRound2;
            break;
        }
        if (muggins)
            settings->HasAskedForMugginsTutorial = true;
        else if (block)
            settings->HasAskedForBlockTutorial = true;
        else
            settings->HasAskedForDrawTutorial = true;
        // Carries the tutorial's variant into the real game, which would otherwise take the one in
        // the settings.
        nextGameType = gameType;
        NewGame(false);
        // Returns at once so that the assignment below the switch does not run after NewGame has
        // set up the new game.
        return;
    }
    tutorialState = next;
}

// Counts the TutorialOver step as well: Muggins has ten pages before it, the other variants six.
int GameModel::NumTutorialSteps() const
{
    return gameType == VelmoraGameType::Muggins ? 11 : 7;
}

// Steps of different variants share numbers because one game shows only one branch. These numbers
// must stay in line with the order in TutorialDoNext and the totals in NumTutorialSteps.
int GameModel::CurrentTutorialStep() const
{
    using T = TutorialState;
    switch (tutorialState) {
    case T::None:
        return 0;
    case T::Welcome:
        return 1;
    case T::GenericStartInfo:
        return 2;
    case T::MugginsStartInfo:
    case T::NonMugginsStartInfo:
        return 3;
    case T::MugginsSpinnerInfo:
    case T::DrawInfo:
    case T::BlockInfo:
        return 4;
    case T::MugginsScoring1:
    case T::NonMugginsEndRound1:
        return 5;
    case T::MugginsScoring2:
    case T::NonMugginsEndRound2:
        return 6;
    case T::MugginsScoring3:
        return 7;
    case T::MugginsScoring4:
        return 8;
    case T::MugginsScoring5:
        return 9;
    case T::MugginsEndRound:
        return 10;
    case T::TutorialOver:
        return NumTutorialSteps();
    }
    return 1;
}

// ---- Turns --------------------------------------------------------------------------------

bool GameModel::IsLegalMove(int index, TileChainEnd destination) const
{
    if (!gameBoard || activePlayerIndex < 0 || activePlayerIndex >= static_cast<int>(players.size()))
        return false;
    const Player& player = players[activePlayerIndex];
    if (index < 0 || index >= static_cast<int>(player.hand.size()))
        return false;
    const Tile& tile = player.hand[index];
    // Relies on Left being the first and Bottom the last value of the enum; a value cast from a
    // number outside that range is refused.
    if (destination < TileChainEnd::Left || destination > TileChainEnd::Bottom)
        return false;
    // Needed besides CanPlace, which accepts any tile on an empty board and so would not enforce
    // the opening double.
    const auto available = GetAvailableTilesList(player);
    if (std::find(available.begin(), available.end(), tile) == available.end())
        return false;
    // The spinner's top and bottom are offered only once both its sides are covered.
    const bool vertical = destination == TileChainEnd::Top || destination == TileChainEnd::Bottom;
    if (vertical && !(gameType == VelmoraGameType::Muggins && gameBoard->SpinnerBuried()))
        return false;
    return gameBoard->CanPlace(tile, destination);
}

// Advances the game by one step and returns false when the request is refused or the state must be
// left another way. While a move is awaited, an index other than -1 takes precedence over doPass,
// and doPass over doDraw; in other states the arguments are ignored.
bool GameModel::DoNext(int index, TileChainEnd destination, bool doPass, bool doDraw)
{
    using S = VelmoraGameState;
    if (!HasGame())
        return false;
    switch (gameState) {
    case S::ShowTutorial:
        return false; // the tutorial leaves this state through TutorialDoNext
    // The active player stays the same, so after a computer player's draw the same player is asked
    // again.
    case S::DealNewRound:
    case S::ShowPlayerDrawTile:
        gameState = S::AskForPlayerMove;
        return true;
    case S::AskForPlayerMove:
        if (index != -1) {
            if (!IsLegalMove(index, destination))
                return false;
            PlayTile(index, destination);
            gameState = S::ShowPlayerPlayTile;
            return true;
        }
        if (doPass) {
            if (!IsPlayerPassAvailable())
                return false;
            gameState = S::ShowPlayerPass;
            return true;
        }
        if (doDraw) {
            if (!IsPlayerDrawAvailable())
                return false;
            DrawTile();
            // The human stays in AskForPlayerMove and can play or draw again at once; a computer
            // player's draw gets a state of its own first.
            if (!IsHumanPlayer())
                gameState = S::ShowPlayerDrawTile;
            return true;
        }
        return false;
    case S::ShowPlayerPlayTile: {
        Player& player = ActivePlayer();
        if (gameType == VelmoraGameType::Muggins) {
            // Scoring comes before the empty-hand test, so a player's last tile can still score;
            // ShowPlayerScored then sees the empty hand and ends the round. Open points of 15
            // score 15, while 12 or 0 score nothing.
            const int p = gameBoard->OpenPoints();
            if (p > 0 && p % 5 == 0) {
                player.points += p;
                player.roundPoints += p;
                gameState = S::ShowPlayerScored;
                PlaySound("sounds/score");
                return true;
            }
        }
        if (player.hand.empty()) {
            gameState = S::ShowRoundComplete;
        } else {
            NextPlayer();
            gameState = S::AskForPlayerMove;
        }
        return true;
    }
    case S::ShowPlayerPass:
    case S::ShowPlayerScored:
        // A blocked round is noticed here: a player who cannot move passes, and the round ends if
        // nobody else can move either. Reaching the limit by scoring ends the round at once, even
        // with tiles in hand.
        if (!ActivePlayer().hand.empty() && !IsGameBlocked() && !GameScoreExceedsLimit()) {
            NextPlayer();
            gameState = S::AskForPlayerMove;
        } else {
            gameState = S::ShowRoundComplete;
        }
        return true;
    case S::ShowRoundComplete:
        // EndRound must run before the limit test because it may add the points that reach the
        // limit.
        EndRound();
        if (GameScoreExceedsLimit()) {
            // The game goes to the highest total, which need not be the round's winner, so
            // winnerIndex is overwritten before EndGame reads it. Equal totals go to the lower
            // seat.
            int best = 0;
            for (size_t i = 1; i < players.size(); ++i)
                if (players[i].points > players[best].points)
                    best = static_cast<int>(i);
            winnerIndex = best;
            EndGame();
            gameState = S::GameComplete;
        } else {
            gameState = S::RoundComplete;
        }
        return true;
    // Only NewRound or NewGame leads on from here, through the state set in DealTiles.
    case S::RoundComplete:
        return false;
    case S::GameComplete:
        return true;
    }
    return false;
}

// Expects a move already accepted by IsLegalMove; it does no check of its own beyond the bounds
// test of at().
void GameModel::PlayTile(int index, TileChainEnd destination)
{
    PlaySound("sounds/move");
    Player& player = ActivePlayer();
    // Copied, not referenced, because the erase below removes the original from the hand.
    Tile tile = player.hand.at(index);
    player.hand.erase(player.hand.begin() + index);
    // The human's indices named the hand before this tile left it; nothing is
    // playable again until their next turn (a round this tile ends has none).
    if (activePlayerIndex == humanIndex)
        availableHumanPlayerTiles.clear();
    gameBoard->AddTile(tile, destination);
    // The board keeps its own copy; find it to learn where it went.
    const Tile* laid = nullptr;
    // A tile laid at an end becomes the outermost one of its chain, at the front for Left and Top
    // and at the back for Right and Bottom.
    switch (destination) {
    case TileChainEnd::Left:
        laid = &gameBoard->horizontalChain.front();
        break;
    case TileChainEnd::Right:
        laid = &gameBoard->horizontalChain.back();
        break;
    case TileChainEnd::Top:
        laid = &gameBoard->verticalChain.front();
        break;
    case TileChainEnd::Bottom:
        laid = &gameBoard->verticalChain.back();
        break;
    }
    // A double that became the spinner was moved to the centre.
    if (gameBoard->spinner && *gameBoard->spinner == tile)
        laid = &*gameBoard->spinner;
    lastMoveTile = *laid;
    lastMoveDestination = destination;
    lastMoveDestinationVector = laid->TilePosition ? laid->TilePosition->Position : BoardVector{};
}

// Takes from the back of the deck, as dealing does. Whether the player may draw is decided in
// DoNext, not here.
bool GameModel::DrawTile()
{
    if (deck.empty())
        return false;
    PlaySound("sounds/draw");
    ActivePlayer().hand.push_back(deck.back());
    deck.pop_back();
    return true;
}

// Seats take turns in order and wrap round; the playable list is rebuilt because it depends on
// whose turn it is.
void GameModel::NextPlayer()
{
    activePlayerIndex += 1;
    if (activePlayerIndex >= static_cast<int>(players.size()))
        activePlayerIndex = 0;
    PrepareAvailableTilesIndexList();
}

void GameModel::AddTailToBoard(const Tile& tile, TileChainEnd destination)
{
    gameBoard->AddTile(tile, destination);
}

// Makes one step for the active player: draw if nothing fits and the deck allows it, otherwise
// play, otherwise pass. A draw is one tile per call, so the caller must call again after it.
bool GameModel::PlayAi()
{
    if (!HasGame())
        return false;
    Player& player = ActivePlayer();
    const bool canPlace = player.CanPlaceTile(*gameBoard);
    // The destination is only a filler here; DoNext does not read it when the index is -1.
    if (IsDrawAvailable() && !canPlace && !deck.empty())
        return DoNext(-1, TileChainEnd::Bottom, false, true);
    if (canPlace) {
        const auto available = GetAvailableTilesList(player);
        std::optional<AiMove> move;
        if (ai)
            move = ai->PlayAi(available, *gameBoard, lastMoveDestination);
        // The strategy's answer names a tile, so it is turned into a hand index and checked like
        // any other move before it is played.
        int index = move ? player.IndexOf(move->Tile) : -1;
        if (index >= 0 && IsLegalMove(index, move->Destination))
            return DoNext(index, move->Destination, false, false);
        // The strategy gave nothing usable: play the first playable tile so the game goes on.
        for (const Tile& tile : available)
            if (auto end = BasicAi::FirstFittingEnd(tile, *gameBoard)) {
                index = player.IndexOf(tile);
                if (IsLegalMove(index, *end))
                    return DoNext(index, *end, false, false);
            }
        if (IsDrawAvailable())
            return DoNext(-1, TileChainEnd::Bottom, false, true);
    }
    return DoNext(-1, TileChainEnd::Bottom, true, false);
}

// Stays true after EndGame, since it looks at the board and the active seat and not at
// GameInProgress.
bool GameModel::HasGame() const
{
    return gameBoard && activePlayerIndex >= 0 && activePlayerIndex < static_cast<int>(players.size());
}

bool GameModel::IsHumanPlayer() const
{
    return HasGame() && ActivePlayer().isHuman;
}

// Block never draws, even though undealt tiles may remain in its deck.
bool GameModel::IsDrawAvailable() const
{
    return gameType != VelmoraGameType::Block && !deck.empty();
}

bool GameModel::IsPlayerDrawAvailable() const
{
    return HasGame() && IsDrawAvailable() && !ActivePlayer().CanPlaceTile(*gameBoard);
}

// Passing is allowed only when no tile fits and drawing cannot help: the deck is empty, or the
// variant is Block.
bool GameModel::IsPlayerPassAvailable() const
{
    return HasGame() && !ActivePlayer().CanPlaceTile(*gameBoard) &&
           (deck.empty() || gameType == VelmoraGameType::Block);
}

// While tiles can still be drawn the round is not blocked, even if no hand fits now.
bool GameModel::IsGameBlocked() const
{
    if (IsDrawAvailable() || !gameBoard)
        return false;
    return std::none_of(players.begin(), players.end(),
                        [&](const Player& player) { return player.CanPlaceTile(*gameBoard); });
}

// Gives the places where the tile could go, using each end's separate place for doubles. The top
// and bottom follow the same condition as in IsLegalMove, so that no place is offered that the
// move check would refuse.
std::vector<TilePosition> GameModel::GetTileAvailablePositions(const Tile& tile) const
{
    std::vector<TilePosition> result;
    if (!gameBoard)
        return result;
    const GameBoard& board = *gameBoard;
    const bool isDouble = tile.IsDouble();
    auto add = [&](const std::optional<TilePosition>& plain, const std::optional<TilePosition>& dbl) {
        const auto& chosen = isDouble ? dbl : plain;
        if (chosen)
            result.push_back(*chosen);
    };
    // On an empty board there is nothing to match, so both starting places are offered for any
    // tile.
    if (!board.openLeft) {
        add(board.NextLeftPosition, board.NextLeftDoublePosition);
        add(board.NextRightPosition, board.NextRightDoublePosition);
        return result;
    }
    if (Matches(tile, board.openLeft))
        add(board.NextLeftPosition, board.NextLeftDoublePosition);
    if (Matches(tile, board.openRight))
        add(board.NextRightPosition, board.NextRightDoublePosition);
    if (gameType == VelmoraGameType::Muggins && board.SpinnerBuried()) {
        if (Matches(tile, board.openTop))
            add(board.NextTopPosition, board.NextTopDoublePosition);
        if (Matches(tile, board.openBottom))
            add(board.NextBottomPosition, board.NextBottomDoublePosition);
    }
    return result;
}

// ---- Round end ----------------------------------------------------------------------------

int GameModel::SmallestTileTotal(const Player& player)
{
    int least = INT_MAX;
    for (const Tile& tile : player.hand)
        least = std::min(least, tile.PipTotal());
    return least;
}

int GameModel::SmallestHalf(const Player& player)
{
    int least = INT_MAX;
    for (const Tile& tile : player.hand)
        least = std::min(least, std::min(tile.Top().Value(), tile.Bottom().Value()));
    return least;
}

// An empty hand wins outright. Otherwise the least hand value wins, then the lightest single tile,
// then the smallest half. If two players tie on value and their lightest tiles are [0|3] and
// [1|2], both weigh 3, so the smallest half decides.
int GameModel::FindRoundWinner() const
{
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].hand.empty())
            return static_cast<int>(i);
    if (players.empty())
        return -1;
    std::vector<int> candidates;
    for (size_t i = 0; i < players.size(); ++i)
        candidates.push_back(static_cast<int>(i));
    // Keeps the candidates with the least measure, in seat order.
    auto narrow = [&](auto measure) {
        int least = INT_MAX;
        for (int c : candidates)
            least = std::min(least, measure(players[c]));
        std::vector<int> kept;
        for (int c : candidates)
            if (measure(players[c]) == least)
                kept.push_back(c);
        candidates.swap(kept);
    };
    narrow([](const Player& p) { return p.GetHandValue(); });
    if (candidates.size() > 1)
        narrow(&GameModel::SmallestTileTotal);
    if (candidates.size() > 1)
        narrow(&GameModel::SmallestHalf);
    // At least one candidate always has the least measure, so the list cannot become empty; a tie
    // left after all measures goes to the lowest seat.
    return candidates.front();
}

void GameModel::EndRound()
{
    winnerIndex = FindRoundWinner();
    Player& winner = players.at(winnerIndex);
    // The winner of a blocked round may still hold tiles, so their value is taken off. With hand
    // values 4, 9 and 11 and the first player winning, the total is 16.
    int total = -winner.GetHandValue();
    for (size_t i = 0; i < players.size(); ++i)
        if (static_cast<int>(i) != winnerIndex)
            total += players[i].GetHandValue();
    int victoryPoints = 0;
    // Muggins rounds the total before adding it: 16 becomes 15, 12 becomes 10 and 13 becomes 15.
    // If scoring during play has already reached the limit, nothing is added and victoryPoints
    // stays 0.
    if (gameType == VelmoraGameType::Muggins) {
        // Nearest multiple of five; an integer over 5 never falls halfway.
        const int rounded = (total >= 0 ? (total + 2) / 5 : -((-total + 2) / 5)) * 5;
        if (!GameScoreExceedsLimit()) {
            winner.points += std::max(rounded, 0);
            victoryPoints = rounded;
        }
    } else {
        winner.points += std::max(total, 0);
        winner.roundPoints += std::max(total, 0);
    }
    // Holds the address of players, so it shows their current state and not a copy from the end of
    // the round.
    endRoundStatistic = EndRoundStatistic{&players, winnerIndex, victoryPoints};
}

// Reaching the limit exactly is enough, despite the name.
bool GameModel::GameScoreExceedsLimit() const
{
    return std::any_of(players.begin(), players.end(), [&](const Player& p) { return p.points >= limit; });
}

// winnerIndex must already name the game's winner; without a valid one the game counts as lost.
void GameModel::EndGame()
{
    const Player* winner = Winner();
    if (winner && winner->isHuman) {
        settings->GamesWins += 1;
        PlaySound("sounds/win");
    } else {
        PlaySound("sounds/lose");
    }
    GameInProgress = false;
}

} // namespace game::model
