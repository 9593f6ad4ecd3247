#pragma once
#include "game/model/GameModel.h"
#include "game/model/Tile.h"
#include <vector>

namespace game::model {

// The prepared positions behind the tutorial pages: the human's hand and, in Muggins, the
// boards that show the spinner and the scoring. Only the human's hand entries and the board
// are replaced; the deal's other hands and the boneyard stay, so a prepared tile may be held
// twice on purpose. Nothing here is played: the board's own end operations lay the tiles.
class TutorialScript {
public:
    // The hand written over a human hand of dealtSize tiles: seven tiles for a seven-tile
    // hand, else five. At most dealtSize of them are ever written.
    static std::vector<Tile> TutorialHand(std::size_t dealtSize);

    // Replaces the board by the Muggins board with the buried 6-6 spinner and arms on all
    // four sides, then writes the tutorial hand.
    static void MakeGenericMugginsBoard(GameModel& model);

    // Sets up the page that model.tutorialState holds now, whichever way the step went.
    static void PrepareStep(GameModel& model);

private:
    static void NewBoard(GameModel& model);
    static void WriteTutorialHand(GameModel& model);
};

} // namespace game::model
