#pragma once
// What each tutorial page shows, as the pages are designed: the texts by resource key with
// their boxes (a key ending in "+" has the variant's name appended), the arrows, and how
// many texts are laid out in all, the other pages' hidden ones included.
#include <functional>
#include <string>
#include <vector>

#include "game/model/VelmoraGameState.h"
#include "game/model/VelmoraGameType.h"
#include "platform/system/Math.h"

namespace tutorialtest {

struct PageText {
    std::string Key;
    platform::Rectangle Rect;
};

struct ExpectedPage {
    std::vector<PageText> Texts;
    int Arrows = 0;
    int Laid = 0;
};

inline ExpectedPage PageOf(game::model::VelmoraGameType type, game::model::TutorialState state)
{
    using T = game::model::TutorialState;
    const bool muggins = type == game::model::VelmoraGameType::Muggins;
    const platform::Rectangle wide{300, 180, 808, 400};
    const platform::Rectangle scoring{300, 420, 823, 120};
    const PageText boneyard{"BoneyardInfo", {620, 555, 600, 50}};
    // The non-Muggins group holds nine texts; the Muggins start group three, the end group three.
    switch (state) {
    case T::None:
        return {};
    case T::Welcome:
        return {{{"Welcome", {333, 200, 700, 100}}, {"Navigate+", {433, 330, 500, 200}}}, 0, 2};
    case T::GenericStartInfo:
        if (muggins)
            return {{{"GenericStartInfoPart2", {433, 300, 500, 170}}}, 0, 3};
        return {{{"GenericStartInfoPart2", wide}}, 0, 9};
    case T::MugginsStartInfo:
        return {{{"MugginsStartInfo1", {383, 150, 600, 170}},
                 {"MugginsStartInfo2", {383, 300, 600, 170}},
                 boneyard},
                1,
                4};
    case T::MugginsSpinnerInfo:
        return {
            {{"MugginsSpinnerInfo1", {300, 400, 273, 150}}, {"MugginsSpinnerInfo2", {820, 390, 450, 110}}},
            2,
            2};
    case T::MugginsScoring1:
        return {{{"MugginsScoring1", scoring}}, 0, 5};
    case T::MugginsScoring2:
        return {{{"MugginsScoring2", scoring}}, 0, 5};
    case T::MugginsScoring3:
        return {{{"MugginsScoring3", scoring}}, 0, 5};
    case T::MugginsScoring4:
        return {{{"MugginsScoring4", scoring}}, 0, 5};
    case T::MugginsScoring5:
        return {{{"MugginsScoring5", scoring}}, 0, 5};
    case T::MugginsEndRound:
        return {
            {{"MugginsEndRound1", {383, 170, 600, 170}}, {"MugginsEndRound2", {383, 380, 600, 170}}}, 0, 3};
    case T::NonMugginsStartInfo:
        return {{{"NonMugginsStartInfo", wide}}, 0, 9};
    case T::DrawInfo:
        return {{{"DrawInfo1", {300, 150, 808, 170}}, {"DrawInfo2", {300, 350, 808, 170}}, boneyard}, 1, 10};
    case T::BlockInfo:
        return {{{"BlockInfo", wide}}, 0, 9};
    case T::NonMugginsEndRound1:
        // The first end-of-round page shows the first two texts, the second page the third.
        return {
            {{"NonMugginsEndRound1", {300, 150, 808, 170}}, {"NonMugginsEndRound2", {300, 350, 808, 170}}},
            0,
            9};
    case T::NonMugginsEndRound2:
        return {{{"NonMugginsEndRound3", wide}}, 0, 9};
    case T::TutorialOver:
        if (muggins)
            return {{{"TutorialOver+", {333, 100, 700, 500}}}, 0, 3};
        return {{{"TutorialOver+", wide}}, 0, 9};
    }
    return {};
}

// The text of a page entry through the string table.
inline std::string TextOf(const PageText& text, game::model::VelmoraGameType type,
                          const std::function<std::string(const std::string&)>& lookup)
{
    if (!text.Key.empty() && text.Key.back() == '+')
        return lookup(text.Key.substr(0, text.Key.size() - 1)) + lookup(game::model::VariantNameKey(type));
    return lookup(text.Key);
}

} // namespace tutorialtest
