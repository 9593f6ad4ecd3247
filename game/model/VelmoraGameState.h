#pragma once

namespace game::model {

// The game-state machine's states; during play only GameModel::DoNext moves between them.
enum class VelmoraGameState : int {
    ShowTutorial = 0,       // a tutorial page is shown; play is halted
    DealNewRound = 1,       // hands dealt, the round is about to start
    AskForPlayerMove = 2,   // the active player must play, draw or pass
    ShowPlayerPlayTile = 3, // a tile was just played
    ShowPlayerDrawTile = 4, // a computer player just drew
    ShowPlayerPass = 5,     // the active player passed
    ShowPlayerScored = 6,   // Muggins: the active player just scored
    ShowRoundComplete = 7,  // the round has ended, not yet scored
    RoundComplete = 8,      // the round is scored
    GameComplete = 9,       // the game is over
};

// The tutorial's pages.
enum class TutorialState : int {
    None = 0,
    Welcome = 1,
    GenericStartInfo = 2,
    MugginsStartInfo = 3,
    MugginsSpinnerInfo = 4,
    MugginsScoring1 = 5,
    MugginsScoring2 = 6,
    MugginsScoring3 = 7,
    MugginsScoring4 = 8,
    MugginsScoring5 = 9,
    MugginsEndRound = 10,
    NonMugginsStartInfo = 11,
    DrawInfo = 12,
    BlockInfo = 13,
    NonMugginsEndRound1 = 14,
    NonMugginsEndRound2 = 15,
    TutorialOver = 16,
};

} // namespace game::model
