#include "game/model/TutorialScript.h"
#include <algorithm>

namespace game::model {

std::vector<Tile> TutorialScript::TutorialHand(std::size_t dealtSize)
{
    if (dealtSize >= 7)
        return {Tile(3, 3), Tile(2, 2), Tile(2, 0), Tile(1, 1), Tile(6, 5), Tile(6, 1), Tile(5, 0)};
    return {Tile(3, 3), Tile(2, 2), Tile(2, 0), Tile(1, 1), Tile(5, 0)};
}

void TutorialScript::NewBoard(GameModel& model)
{
    model.gameBoard = std::make_unique<GameBoard>(model.gameType == VelmoraGameType::Muggins);
}

void TutorialScript::WriteTutorialHand(GameModel& model)
{
    if (model.players.empty() || model.humanIndex < 0 ||
        model.humanIndex >= static_cast<int>(model.players.size()))
        return;
    // Chosen by the hand the human holds, not by the player count now in the settings: the
    // settings may have changed since this game was dealt.
    std::vector<Tile>& hand = model.Human().hand;
    const std::vector<Tile> tutorial = TutorialHand(hand.size());
    const std::size_t count = std::min(hand.size(), tutorial.size());
    for (std::size_t i = 0; i < count; ++i)
        hand[i] = tutorial[i];
    model.PrepareAvailableTilesIndexList(true);
}

void TutorialScript::MakeGenericMugginsBoard(GameModel& model)
{
    NewBoard(model);
    GameBoard& board = *model.gameBoard;
    board.AddToLeft(Tile(6, 6));
    board.AddToLeft(Tile(6, 2));
    board.AddToLeft(Tile(2, 1));
    board.AddToRight(Tile(6, 3));
    board.AddToRight(Tile(3, 2));
    board.AddToTop(Tile(6, 0));
    board.AddToTop(Tile(0, 3));
    board.AddToBottom(Tile(6, 4));
    WriteTutorialHand(model);
}

void TutorialScript::PrepareStep(GameModel& model)
{
    using T = TutorialState;
    switch (model.tutorialState) {
    case T::Welcome:
        WriteTutorialHand(model);
        break;
    case T::MugginsStartInfo:
    case T::MugginsEndRound:
    case T::TutorialOver:
        NewBoard(model);
        break;
    case T::MugginsSpinnerInfo:
    case T::MugginsScoring1:
    case T::MugginsScoring5:
        // Without a spinner (a tutorial of another variant restored on these pages) the board
        // cannot take tiles at its top and bottom: leave it empty.
        if (model.gameType == VelmoraGameType::Muggins) {
            MakeGenericMugginsBoard(model);
        } else {
            NewBoard(model);
            WriteTutorialHand(model);
        }
        break;
    case T::MugginsScoring2:
        NewBoard(model);
        model.gameBoard->AddToLeft(Tile(5, 5));
        WriteTutorialHand(model);
        break;
    case T::MugginsScoring3:
    case T::MugginsScoring4:
        NewBoard(model);
        model.gameBoard->AddToLeft(Tile(4, 4));
        model.gameBoard->AddToLeft(Tile(4, 2));
        if (model.tutorialState == T::MugginsScoring4)
            model.gameBoard->AddToRight(Tile(4, 3));
        WriteTutorialHand(model);
        break;
    default:
        break;
    }
}

} // namespace game::model
