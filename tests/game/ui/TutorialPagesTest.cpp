#include <gtest/gtest.h>

#include <numbers>

#include "game/ui/TutorialPages.h"

using namespace game::model;
using game::ui::TutorialPages;
using platform::Rectangle;
using TS = TutorialState;

namespace {

constexpr int BAR_WIDTH = 604;

struct Rig {
    GameSettings settings;
    GameModel model{settings};
    Rig(VelmoraGameType type, TS page)
    {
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

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.Text << " (" << s.Rect.X << "," << s.Rect.Y << "," << s.Rect.Width << "," << s.Rect.Height
               << ")";
}

std::vector<Shown> Visible(const TutorialPages::Page& page)
{
    std::vector<Shown> shown;
    for (const auto& block : page.Blocks)
        for (const auto& item : block.Items)
            if (item.color.A != 0)
                shown.push_back({item.str.value_or(""), item.rect});
    return shown;
}

struct PageCase {
    VelmoraGameType Type;
    TS Page;
    std::vector<Shown> Texts;
    int Arrows;
    int Laid; // items laid out, shown or not, which all share the group's scale
};

const Rectangle NON_MUGGINS{258, 180, 850, 400};
const Rectangle SCORING{243, 420, 880, 120};
const Shown BONEYARD{"<BoneyardInfo>", {620, 555, 600, 50}};

} // namespace

TEST(TutorialPages, EachPageShowsItsTextsInTheirPlaces)
{
    using VT = VelmoraGameType;
    const std::vector<PageCase> cases = {
        {VT::Muggins,
         TS::Welcome,
         {{"<Welcome>", {333, 200, 700, 100}}, {"<Navigate><Muggins>", {433, 330, 500, 200}}},
         0,
         2},
        {VT::Muggins, TS::GenericStartInfo, {{"<GenericStartInfoPart2>", {433, 300, 500, 170}}}, 0, 3},
        {VT::Block, TS::GenericStartInfo, {{"<GenericStartInfoPart2>", NON_MUGGINS}}, 0, 9},
        {VT::Muggins,
         TS::MugginsStartInfo,
         {{"<MugginsStartInfo1>", {383, 150, 600, 170}},
          {"<MugginsStartInfo2>", {383, 300, 600, 170}},
          BONEYARD},
         1,
         4},
        {VT::Muggins,
         TS::MugginsSpinnerInfo,
         {{"<MugginsSpinnerInfo1>", {223, 400, 350, 150}}, {"<MugginsSpinnerInfo2>", {820, 390, 450, 110}}},
         2,
         2},
        {VT::Muggins, TS::MugginsScoring1, {{"<MugginsScoring1>", SCORING}}, 0, 5},
        {VT::Muggins, TS::MugginsScoring4, {{"<MugginsScoring4>", SCORING}}, 0, 5},
        {VT::Muggins,
         TS::MugginsEndRound,
         {{"<MugginsEndRound1>", {383, 170, 600, 170}}, {"<MugginsEndRound2>", {383, 380, 600, 170}}},
         0,
         3},
        {VT::Muggins, TS::TutorialOver, {{"<TutorialOver><Muggins>", {333, 100, 700, 500}}}, 0, 3},
        {VT::Draw,
         TS::Welcome,
         {{"<Welcome>", {333, 200, 700, 100}}, {"<Navigate><Draw>", {433, 330, 500, 200}}},
         0,
         2},
        {VT::Draw, TS::NonMugginsStartInfo, {{"<NonMugginsStartInfo>", NON_MUGGINS}}, 0, 9},
        {VT::Draw,
         TS::DrawInfo,
         {{"<DrawInfo1>", {258, 150, 850, 170}}, {"<DrawInfo2>", {258, 350, 850, 170}}, BONEYARD},
         1,
         10},
        {VT::Block, TS::BlockInfo, {{"<BlockInfo>", NON_MUGGINS}}, 0, 9},
        // The second end-of-round page shows the third text.
        {VT::Block,
         TS::NonMugginsEndRound1,
         {{"<NonMugginsEndRound1>", {258, 150, 850, 170}}, {"<NonMugginsEndRound2>", {258, 350, 850, 170}}},
         0,
         9},
        {VT::Block, TS::NonMugginsEndRound2, {{"<NonMugginsEndRound3>", NON_MUGGINS}}, 0, 9},
        {VT::Block, TS::TutorialOver, {{"<TutorialOver><Block>", NON_MUGGINS}}, 0, 9},
        {VT::Draw, TS::None, {}, 0, 0},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.Type)) + "/" + std::to_string(int(c.Page)));
        Rig rig(c.Type, c.Page);
        const auto page = rig.Layout();
        ASSERT_TRUE(page.Shown);
        EXPECT_EQ(Visible(page), c.Texts);
        EXPECT_EQ(page.Arrows.size(), static_cast<size_t>(c.Arrows));
        size_t laid = 0;
        for (const auto& block : page.Blocks)
            laid += block.Items.size();
        EXPECT_EQ(laid, static_cast<size_t>(c.Laid));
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
    EXPECT_EQ(TutorialPages::ProgressWidth(3, 0, BAR_WIDTH), 0);
    EXPECT_EQ(TutorialPages::ProgressWidth(-2, 7, BAR_WIDTH), 0);
}

TEST(TutorialPages, NothingOutsideTheTutorial)
{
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

TEST(TutorialPages, NextPulsesOnTheFirstAndLastPageOnly)
{
    Rig rig(VelmoraGameType::Block, TS::Welcome);
    platform::TimeSpan timer;
    const auto frame = platform::TimeSpan::FromMilliseconds(250);
    TutorialPages::AdvanceNextTimer(rig.model, timer, frame);
    TutorialPages::AdvanceNextTimer(rig.model, timer, frame);
    EXPECT_DOUBLE_EQ(timer.TotalMilliseconds(), 500);
    EXPECT_EQ(TutorialPages::NextPulseColor(timer).A, 255);
    rig.model.tutorialState = TS::BlockInfo;
    EXPECT_FALSE(TutorialPages::NextPulses(rig.model));
    TutorialPages::AdvanceNextTimer(rig.model, timer, frame);
    EXPECT_EQ(timer.Ticks(), 0);
    rig.model.tutorialState = TS::TutorialOver;
    EXPECT_TRUE(TutorialPages::NextPulses(rig.model));
    EXPECT_EQ(TutorialPages::NextPulseColor(timer).A, 215);
    EXPECT_EQ(TutorialPages::NextPulseColor(platform::TimeSpan::FromMilliseconds(1500)).A, 175);
    // Outside the tutorial nothing pulses, whatever page was left behind.
    rig.model.gameState = VelmoraGameState::AskForPlayerMove;
    EXPECT_FALSE(TutorialPages::NextPulses(rig.model));
}
