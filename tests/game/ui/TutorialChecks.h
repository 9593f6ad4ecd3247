#pragma once
// Checks of a tutorial page as the board screen shows it: the prepared position in the
// rules and what one recorded frame drew (texts, arrows, progress bar, step buttons).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "TutorialPageTable.h"
#include "game/model/TutorialPositions.h"
#include "game/model/TutorialScript.h"
#include "game/ui/GameModelUI.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

namespace tutorialtest {

constexpr int BAR_TEXTURE_WIDTH = 604;

// What one frame drew of the tutorial.
struct Drawn {
    int Glyphs = 0; // visible, non-blank glyphs of the tutorial's font
    int Arrows = 0;
    int BarWidth = -1; // source width of the progress bar; -1 when it was not drawn
    int NextButtons = 0;
    int PreviousButtons = 0;
    std::array<platform::Vector2, 4> Back{}, Bar{}; // window corners of the trough and the bar
};

inline Drawn Recorded(const platform::RecordingGraphicsDevice& recorder)
{
    Drawn d;
    for (const auto& draw : recorder.Draws()) {
        const auto source = platform::QuadSource(draw.Quad);
        if (draw.TextureName == "fonts/calibribold" && draw.Quad.Tint.A > 0 &&
            source.Width * source.Height > 0) {
            ++d.Glyphs;
        } else if (draw.TextureName == "gamemodel/arrow") {
            ++d.Arrows;
        } else if (draw.TextureName == "gamemodel/progressbar") {
            d.BarWidth = source.Width;
            d.Bar = draw.Corners;
        } else if (draw.TextureName == "gamemodel/progressback") {
            d.Back = draw.Corners;
        } else if (draw.TextureName == "gamemodel/nextbutton") {
            ++d.NextButtons;
        } else if (draw.TextureName == "gamemodel/previousbutton") {
            ++d.PreviousButtons;
        }
    }
    return d;
}

inline int NonBlank(const std::string& text)
{
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\n'; }));
}

// Page `index` of the variant's tutorial, as the rules hold it and as `drawn` shows it.
inline void ExpectPage(const game::ui::GameModelUI& board, game::model::VelmoraGameType type, size_t index,
                       const Drawn& drawn, const std::function<std::string(const std::string&)>& lookup,
                       const std::vector<game::model::Tile>& hand)
{
    using game::model::TutorialState;
    const auto path = Path(type);
    ASSERT_LT(index, path.size());
    const TutorialState page = path[index];
    SCOPED_TRACE(int(page));
    ASSERT_EQ(board.tutorialState, page);
    ASSERT_EQ(board.gameState, game::model::VelmoraGameState::ShowTutorial);
    const auto position = ExpectedPosition(page);
    EXPECT_EQ(ChainText(board.gameBoard->horizontalChain), position.Horizontal);
    EXPECT_EQ(ChainText(board.gameBoard->verticalChain), position.Vertical);
    EXPECT_EQ(board.players.front().hand, hand);
    EXPECT_EQ(board.availableHumanPlayerTiles.size(), hand.size()) << "every hand tile shows as playable";

    const auto expected = PageOf(type, page);
    int glyphs = NonBlank(std::to_string(index + 1) + "/" + std::to_string(path.size()));
    for (const auto& text : expected.Texts)
        glyphs += NonBlank(TextOf(text, type, lookup));
    EXPECT_EQ(drawn.Glyphs, glyphs);
    EXPECT_EQ(drawn.Arrows, expected.Arrows);
    EXPECT_EQ(drawn.BarWidth, static_cast<int>(double(index + 1) / path.size() * BAR_TEXTURE_WIDTH));
    const bool pulse = page == TutorialState::Welcome || page == TutorialState::TutorialOver;
    EXPECT_EQ(drawn.NextButtons, pulse ? 2 : 1);
    EXPECT_EQ(drawn.PreviousButtons, 1);
}

} // namespace tutorialtest
