#pragma once
// What each tutorial page shows on the table, worked out by hand: the chains as the board
// keeps them (left or top end first) and the open-end total the page talks about.
#include "game/model/GameBoard.h"
#include "game/model/VelmoraGameState.h"
#include "game/model/VelmoraGameType.h"
#include <string>
#include <vector>

namespace tutorialtest {

struct PagePosition {
    std::string Horizontal;
    std::string Vertical;
    int OpenPoints;
};

inline PagePosition ExpectedPosition(game::model::TutorialState state)
{
    using T = game::model::TutorialState;
    // The 6-6 spinner with 2-1 and 2 at the left, 3-2 at the right, 0-3 above, 6-4 below.
    const PagePosition generic{"[2|1][6|2][6|6][6|3][3|2]", "[0|3][6|0][6|6][6|4]", 1 + 2 + 3 + 4};
    switch (state) {
    case T::MugginsSpinnerInfo:
    case T::MugginsScoring1:
    case T::MugginsScoring5:
        return generic;
    case T::MugginsScoring2:
        return {"[5|5]", "[5|5]", 10};
    case T::MugginsScoring3:
        return {"[4|2][4|4]", "[4|4]", 2 + 8};
    case T::MugginsScoring4:
        return {"[4|2][4|4][4|3]", "[4|4]", 2 + 3};
    default:
        return {"", "", 0};
    }
}

// The pages of a variant's tutorial in NEXT order.
inline std::vector<game::model::TutorialState> Path(game::model::VelmoraGameType type)
{
    using TS = game::model::TutorialState;
    if (type == game::model::VelmoraGameType::Muggins)
        return {TS::Welcome,         TS::GenericStartInfo, TS::MugginsStartInfo, TS::MugginsSpinnerInfo,
                TS::MugginsScoring1, TS::MugginsScoring2,  TS::MugginsScoring3,  TS::MugginsScoring4,
                TS::MugginsScoring5, TS::MugginsEndRound,  TS::TutorialOver};
    return {TS::Welcome,
            TS::GenericStartInfo,
            TS::NonMugginsStartInfo,
            type == game::model::VelmoraGameType::Block ? TS::BlockInfo : TS::DrawInfo,
            TS::NonMugginsEndRound1,
            TS::NonMugginsEndRound2,
            TS::TutorialOver};
}

template <class Chain> std::string ChainText(const Chain& chain)
{
    std::string text;
    for (const auto& tile : chain)
        text += tile.ToString();
    return text;
}

} // namespace tutorialtest
