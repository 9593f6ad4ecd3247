/*
 * Checks the layout of the tutorial pages as data, without drawing anything. Each layout test puts
 * a model on one chosen page, asks for its layout and compares visible texts, arrows, step counter
 * or progress bar with what is expected. The expected texts and their places come from a table
 * shared through a header, while counters, arrow positions and pulse values are written out here.
 * The text lookup only wraps a key in angle brackets, so no result depends on a translation.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "game/model/TutorialPositions.h"
#include "game/ui/TutorialPages.h"
#include "TutorialPageTable.h"

using namespace game::model;
using game::ui::TutorialPages;
using platform::Rectangle;
using TS = TutorialState;

namespace {

constexpr int BAR_WIDTH = 604;

// Settings come before the model because members are built in declaration order and the model's
// constructor takes them.
struct Rig {
    GameSettings settings;
    GameModel model{settings};
    Rig(VelmoraGameType type, TS page)
    {
        // The variant must be in the settings before NewGame runs, and the page is set afterwards
        // so that starting the game cannot replace it.
        settings.GameType = type;
        model.NewGame(true);
        model.tutorialState = page;
        // The page must not read the settings: point them at another variant.
        settings.GameType =
            type == VelmoraGameType::Muggins ? VelmoraGameType::Draw : VelmoraGameType::Muggins;
    }
    TutorialPages::Page Layout(platform::TimeSpan total = {})
    {
        return TutorialPages::Layout(
            model, -12.5f, total, [](const std::string& key) { return "<" + key + ">"; }, BAR_WIDTH);
    }
};

struct Shown {
    std::string Text;
    Rectangle Rect;
    bool operator==(const Shown&) const = default;
};

// Lets GoogleTest print texts and rectangles in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.Text << " (" << s.Rect.X << "," << s.Rect.Y << "," << s.Rect.Width << "," << s.Rect.Height
               << ")";
}

// Flattens the blocks in layout order and drops items whose alpha is 0. An item without a string
// still takes its place in the list, as an empty text.
std::vector<Shown> Visible(const TutorialPages::Page& page)
{
    std::vector<Shown> shown;
    for (const auto& block : page.Blocks)
        for (const auto& item : block.Items)
            if (item.color.A != 0)
                shown.push_back({item.str.value_or(""), item.rect});
    return shown;
}

} // namespace

TEST(TutorialPages, EachPageShowsItsTextsInTheirPlaces)
{
    const auto lookup = [](const std::string& key) { return "<" + key + ">"; };
    for (VelmoraGameType type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw}) {
        auto pages = tutorialtest::Path(type);
        pages.push_back(TS::None);
        for (TS state : pages) {
            SCOPED_TRACE(std::to_string(int(type)) + "/" + std::to_string(int(state)));
            const auto expected = tutorialtest::PageOf(type, state);
            std::vector<Shown> texts;
            for (const auto& text : expected.Texts)
                texts.push_back({tutorialtest::TextOf(text, type, lookup), text.Rect});
            Rig rig(type, state);
            const auto page = rig.Layout();
            ASSERT_TRUE(page.Shown);
            EXPECT_EQ(Visible(page), texts);
            EXPECT_EQ(page.Arrows.size(), static_cast<size_t>(expected.Arrows));
            // Unlike Visible, this count includes the fully transparent items, so a hidden text
            // that is no longer laid out is noticed too.
            size_t laid = 0;
            for (const auto& block : page.Blocks)
                laid += block.Items.size();
            EXPECT_EQ(laid, static_cast<size_t>(expected.Laid));
        }
    }
}

TEST(TutorialPages, HeaderCountsTheGamesOwnStepsAndTheBarStaysInItsTexture)
{
    struct Case {
        VelmoraGameType Type;
        TS Page;
        const char* Counter;
        int Bar;
    };
    // The bar is step / count * 604 with the fraction dropped: 1 of 11 gives 54.9, so 54, and 4 of
    // 7 gives 345.1, so 345. Step 9 of 7 is held at the full 604.
    for (const Case c : {Case{VelmoraGameType::Muggins, TS::Welcome, "1  /  11", 54},
                         Case{VelmoraGameType::Muggins, TS::None, "0  /  11", 0},
                         Case{VelmoraGameType::Block, TS::TutorialOver, "7  /  7", BAR_WIDTH},
                         Case{VelmoraGameType::Draw, TS::DrawInfo, "4  /  7", 345},
                         // A Muggins page in a Block game (only a hand-edited save has one).
                         Case{VelmoraGameType::Block, TS::MugginsScoring5, "9  /  7", BAR_WIDTH}}) {
        Rig rig(c.Type, c.Page);
        const auto page = rig.Layout();
        EXPECT_EQ(page.Counter, c.Counter);
        EXPECT_EQ(page.BarSourceWidth, c.Bar) << c.Counter;
        EXPECT_FLOAT_EQ(page.Top, -12.5f);
    }
    // A count of zero must not lead to a division, and a negative step must not give a negative
    // width.
    EXPECT_EQ(TutorialPages::ProgressWidth(3, 0, BAR_WIDTH), 0);
    EXPECT_EQ(TutorialPages::ProgressWidth(-2, 7, BAR_WIDTH), 0);
}

TEST(TutorialPages, NothingOutsideTheTutorial)
{
    // The tutorial page stays set in the loop, so the game state alone has to hide it.
    Rig rig(VelmoraGameType::Muggins, TS::MugginsSpinnerInfo);
    for (VelmoraGameState state : {VelmoraGameState::DealNewRound, VelmoraGameState::AskForPlayerMove,
                                   VelmoraGameState::GameComplete}) {
        rig.model.gameState = state;
        const auto page = rig.Layout();
        EXPECT_FALSE(page.Shown);
        EXPECT_TRUE(page.Blocks.empty());
        EXPECT_TRUE(page.Arrows.empty());
    }
}

TEST(TutorialPages, ArrowsSwayAlongTheirLines)
{
    Rig rig(VelmoraGameType::Muggins, TS::MugginsSpinnerInfo);
    const auto start = rig.Layout(platform::TimeSpan::Zero());
    // After about 1571 ms the first arrow has gone from (583, 450) to (563, 470): 20 on both axes,
    // along the diagonal given by its rotation of -45 degrees.
    const auto half = rig.Layout(platform::TimeSpan::FromMilliseconds(500 * std::numbers::pi));
    ASSERT_EQ(start.Arrows.size(), 2u);
    ASSERT_EQ(half.Arrows.size(), 2u);
    EXPECT_NEAR(start.Arrows[0].Position.X, 583, 1e-3);
    EXPECT_NEAR(start.Arrows[0].Position.Y, 450, 1e-3);
    EXPECT_NEAR(half.Arrows[0].Position.X, 563, 1e-3);
    EXPECT_NEAR(half.Arrows[0].Position.Y, 470, 1e-3);
    EXPECT_NEAR(start.Arrows[0].Rotation, -0.785398f, 1e-5);
    EXPECT_NEAR(start.Arrows[1].Position.X, 990, 1e-3);
    EXPECT_NEAR(start.Arrows[1].Position.Y, 505, 1e-3);
    EXPECT_NEAR(start.Arrows[1].Rotation, 2.35619f, 1e-5);

    Rig draw(VelmoraGameType::Draw, TS::DrawInfo);
    const auto boneyard = draw.Layout(platform::TimeSpan::Zero());
    ASSERT_EQ(boneyard.Arrows.size(), 1u);
    EXPECT_NEAR(boneyard.Arrows[0].Position.X, 530, 1e-3);
    EXPECT_FLOAT_EQ(boneyard.Arrows[0].Position.Y, 560);
    EXPECT_FLOAT_EQ(boneyard.Arrows[0].Scale, 0.75f);
    EXPECT_TRUE(boneyard.Arrows[0].Mirrored);
}

TEST(TutorialPages, NextPulseSwingsAroundItsMiddle)
{
    struct Case {
        double Ms;
        int Alpha;
    };
    // The alpha follows a sine around 215 with a swing of 40 and a period of 2000 ms. At 2250 ms
    // the sine is 0.707, so 215 + 28.3 is cut to 243.
    for (const Case c : {Case{0, 215}, Case{500, 255}, Case{1000, 215}, Case{1500, 175}, Case{2250, 243}})
        EXPECT_EQ(TutorialPages::NextPulseColor(platform::TimeSpan::FromMilliseconds(c.Ms)).A, c.Alpha)
            << c.Ms;
}
