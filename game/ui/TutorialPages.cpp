/*
 * Turns the state of a running tutorial into a page and paints it, in two steps. Layout reads the
 * model and returns a Page of plain data with texts, boxes and arrow positions already worked out;
 * Draw puts such a page on the batch without looking at the model. Inside Layout a short-lived
 * Builder appends blocks and arrows according to the tutorial state and the variant. Related pages
 * put their texts into one common group in which just the current ones are opaque, so the text
 * size holds steady as the player steps through them.
 */
#include "game/ui/TutorialPages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/QuarloSpriteBatch.h"
#include "game/ui/ScreenConstants.h"
#include "platform/graphics/Texture2D.h"

namespace game::ui {
namespace {

using framework::FontMode;
using framework::VerticalAlign;
using framework::WrappedTextCall;
using game::model::TutorialState;
using game::model::VelmoraGameType;
using platform::Color;
using platform::Rectangle;
using T = TutorialState;

// A text box that would begin inside the left banner strip begins at its end instead, its
// right edge kept: a banner may stand there while the tutorial shows, at any window size.
Rectangle BesideBanner(Rectangle rect)
{
    // The strip's end is the leftmost X a text may have. Moving the left side in shortens the
    // width by the same amount: if the strip ended at 300, a box at 223 with width 350 would
    // become one at 300 with width 273, both ending at 573. A box lying wholly inside the strip
    // would get a negative width, which max turns into 0.
    const int left = ScreenConstants::LEFT_BANNER_STRIP_END;
    if (rect.X >= left)
        return rect;
    return {left, rect.Y, std::max(0, rect.X + rect.Width - left), rect.Height};
}

// One item of a group: centred both ways and multiline unless told otherwise; white on its
// own page, transparent on the others.
WrappedTextCall Item(std::string text, Rectangle rect, bool shown, FontMode hAlign = FontMode::Center)
{
    // A hidden item is made transparent instead of being dropped, because the group's scale is
    // measured over all its items. Leaving one out could change the text size between pages.
    return WrappedTextCall(std::move(text), BesideBanner(rect), hAlign, VerticalAlign::Center,
                           Color::White() * (shown ? 1.0f : 0.0f), true);
}

TutorialPages::TextBlock Single(std::string text, Rectangle rect, bool multiline)
{
    return {false,
            {WrappedTextCall(std::move(text), BesideBanner(rect), FontMode::Center, VerticalAlign::Center,
                             Color::White(), multiline)}};
}

// Fills one page on behalf of Layout. It holds references only, so it must not outlive the model,
// the lookup and the page it was given. Its methods append and never clear, which lets Layout
// combine several of them for one page.
struct Builder {
    const game::model::GameModel& model;
    const TutorialPages::Lookup& text;
    TutorialPages::Page& page;

    T State() const { return model.tutorialState; }
    bool Muggins() const { return model.gameType == VelmoraGameType::Muggins; }
    std::string VariantName() const { return text(game::model::VariantNameKey(model.gameType)); }

    void MugginsStartInfo()
    {
        // Two states share this group: MugginsStartInfo shows the first two items,
        // GenericStartInfo the third alone. The second and third boxes overlap, but no state makes
        // both opaque.
        page.Blocks.push_back(
            {true,
             {Item(text("MugginsStartInfo1"), {383, 150, 600, 170}, State() == T::MugginsStartInfo),
              Item(text("MugginsStartInfo2"), {383, 300, 600, 170}, State() == T::MugginsStartInfo),
              Item(text("GenericStartInfoPart2"), {433, 300, 500, 170}, State() == T::GenericStartInfo)}});
    }

    void MugginsScoringInstructions()
    {
        TutorialPages::TextBlock block{true, {}};
        const T steps[] = {T::MugginsScoring1, T::MugginsScoring2, T::MugginsScoring3, T::MugginsScoring4,
                           T::MugginsScoring5};
        // The index picks the state steps[i] and the key numbered i + 1, so i = 2 pairs
        // "MugginsScoring3" with T::MugginsScoring3. The array and the numbered keys must stay in
        // the same order.
        for (int i = 0; i < 5; ++i)
            block.Items.push_back(Item(text("MugginsScoring" + std::to_string(i + 1)), {243, 420, 880, 120},
                                       State() == steps[i]));
        page.Blocks.push_back(std::move(block));
    }

    void MugginsEndInstructions()
    {
        page.Blocks.push_back(
            {true,
             {Item(text("MugginsEndRound1"), {383, 170, 600, 170}, State() == T::MugginsEndRound),
              Item(text("MugginsEndRound2"), {383, 380, 600, 170}, State() == T::MugginsEndRound),
              Item(text("TutorialOver") + VariantName(), {333, 100, 700, 500}, State() == T::TutorialOver)}});
    }

    void NonMugginsInstructions()
    {
        // Rows with the same Step are opaque together. The two DrawInfo texts stand one above the
        // other, from 150 to 320 and from 350 to 520, while a text that is alone on its page gets
        // the tall box from 180 to 580.
        const struct {
            const char* Key;
            int Y, Height;
            T Step;
        } items[] = {
            {"GenericStartInfoPart2", 180, 400, T::GenericStartInfo},
            {"NonMugginsEndRound1", 150, 170, T::NonMugginsEndRound1},
            {"NonMugginsEndRound2", 350, 170, T::NonMugginsEndRound1},
            {"NonMugginsEndRound3", 180, 400, T::NonMugginsEndRound2},
            {"BlockInfo", 180, 400, T::BlockInfo},
            {"DrawInfo1", 150, 170, T::DrawInfo},
            {"DrawInfo2", 350, 170, T::DrawInfo},
            {"NonMugginsStartInfo", 180, 400, T::NonMugginsStartInfo},
            {"TutorialOver", 180, 400, T::TutorialOver},
        };
        TutorialPages::TextBlock block{true, {}};
        for (const auto& item : items) {
            std::string words = text(item.Key);
            if (item.Step == T::TutorialOver)
                words += VariantName();
            block.Items.push_back(
                Item(std::move(words), {258, item.Y, 850, item.Height}, State() == item.Step));
        }
        page.Blocks.push_back(std::move(block));
    }

    void BoneyardNote()
    {
        page.Blocks.push_back(
            {true, {Item(text("BoneyardInfo"), {620, 555, 600, 50}, true, FontMode::LeftJustify)}});
    }

    void Arrows(bool a, bool bc, double totalMs)
    {
        // The cosine swings c between -10 and 10 units and repeats after 2 pi times 500 ms, about
        // 3.14 seconds. Since it comes from the total time, no animation state has to be kept
        // between frames.
        const float c = static_cast<float>(10.0 * std::cos(totalMs / 500.0));
        const float quarter = std::numbers::pi_v<float> / 4;
        if (a)
            page.Arrows.push_back({{520 + c, 560}, 0, 0.75f, true});
        if (bc) {
            // Y grows downwards, so adding c to X and taking it from Y moves an arrow up and to
            // the right. After a turn of -45 or 135 degrees the texture's horizontal axis lies on
            // that same diagonal, so both arrows slide along it.
            page.Arrows.push_back({{573 + c, 460 - c}, -quarter, 1, false});
            page.Arrows.push_back({{980 + c, 515 - c}, 3 * quarter, 1, false});
        }
    }
};

} // namespace

int TutorialPages::ProgressWidth(int step, int total, int textureWidth)
{
    // A total of zero must not reach the division below.
    if (total <= 0 || textureWidth <= 0)
        return 0;
    // The division runs in double, as an integer one would give 0 for every step before the last.
    // Step 3 of 8 on a texture 300 columns wide gives 112.5, cut to 112.
    const int width = static_cast<int>(static_cast<double>(step) / total * textureWidth);
    return std::clamp(width, 0, textureWidth);
}

TutorialPages::Page TutorialPages::Layout(const game::model::GameModel& model, float top,
                                          platform::TimeSpan totalTime, const Lookup& text,
                                          int barTextureWidth)
{
    Page page;
    // Outside the tutorial the default page goes back, with Shown false, and Draw returns at once
    // on it.
    if (model.gameState != game::model::VelmoraGameState::ShowTutorial)
        return page;
    page.Shown = true;
    page.Top = top;
    const int step = model.CurrentTutorialStep();
    const int total = model.NumTutorialSteps();
    page.Counter = std::to_string(step) + "  /  " + std::to_string(total);
    page.BarSourceWidth = ProgressWidth(step, total, barTextureWidth);

    Builder b{model, text, page};
    const double ms = totalTime.TotalMilliseconds();
    switch (model.tutorialState) {
    case T::Welcome:
        page.Blocks.push_back(Single(text("Welcome"), {333, 200, 700, 100}, false));
        page.Blocks.push_back(Single(text("Navigate") + b.VariantName(), {433, 330, 500, 200}, true));
        break;
    // The text is the same in both variants' groups, but each group scales it to fit with its own
    // neighbours.
    case T::GenericStartInfo:
        if (b.Muggins())
            b.MugginsStartInfo();
        else
            b.NonMugginsInstructions();
        break;
    case T::MugginsStartInfo:
        b.MugginsStartInfo();
        b.BoneyardNote();
        b.Arrows(true, false, ms);
        break;
    case T::MugginsSpinnerInfo:
        page.Blocks.push_back({true,
                               {Item(text("MugginsSpinnerInfo1"), {223, 400, 350, 150}, true),
                                Item(text("MugginsSpinnerInfo2"), {820, 390, 450, 110}, true)}});
        b.Arrows(false, true, ms);
        break;
    case T::MugginsScoring1:
    case T::MugginsScoring2:
    case T::MugginsScoring3:
    case T::MugginsScoring4:
    case T::MugginsScoring5:
        b.MugginsScoringInstructions();
        break;
    case T::MugginsEndRound:
        b.MugginsEndInstructions();
        break;
    case T::NonMugginsStartInfo:
    case T::BlockInfo:
    case T::NonMugginsEndRound1:
    case T::NonMugginsEndRound2:
        b.NonMugginsInstructions();
        break;
    case T::DrawInfo:
        b.NonMugginsInstructions();
        b.BoneyardNote();
        b.Arrows(true, false, ms);
        break;
    case T::TutorialOver:
        if (b.Muggins())
            b.MugginsEndInstructions();
        else
            b.NonMugginsInstructions();
        break;
    case T::None:
        break;
    }
    return page;
}

void TutorialPages::Draw(framework::QuarloSpriteBatch& batch, const Page& page)
{
    using framework::AssetHelper;
    if (!page.Shown)
        return;
    // Yields null for a key that is not loaded, so each picture below can be skipped without
    // affecting the others.
    auto texture = [](const char* key) {
        return AssetHelper::Contains(key) ? AssetHelper::GetTexture(key) : nullptr;
    };
    const Color white = Color::White();
    if (const platform::Texture2D* back = texture(PROGRESS_BACK))
        batch.Draw(*back, {683, 110 + page.Top}, std::nullopt, white, 0,
                   {back->Width() / 2.0f, back->Height() / 2.0f}, 0.5f, platform::SpriteEffects::None, 1);
    // The source rectangle cuts the texture on the right, so the bar grows from a fixed left edge.
    // At half scale 112 columns cover 56 units. The width is capped once more because Layout got
    // the texture width as an argument, which need not match the texture found here.
    if (const platform::Texture2D* bar = texture(PROGRESS_BAR); bar && page.BarSourceWidth > 0)
        batch.Draw(*bar, {532, 94 + page.Top},
                   Rectangle{0, 0, std::min(page.BarSourceWidth, bar->Width()), bar->Height()}, white, 0,
                   {0, 0}, 0.5f, platform::SpriteEffects::None, 1);
    framework::BMFont* font = AssetHelper::Contains(FONT) ? AssetHelper::GetBMFont(FONT) : nullptr;
    if (font) {
        framework::BMFont* fonts[] = {font};
        batch.DrawWrappedString(page.Counter, {483, static_cast<int>(96 + page.Top), 400, 32},
                                FontMode::Center, VerticalAlign::Center, white, false, fonts);
        for (const TextBlock& block : page.Blocks) {
            // A group goes out in one call so that its items share a scale; the items of other
            // blocks are drawn one by one and each is fitted alone.
            if (block.Group) {
                batch.DrawWrappedString(font, block.Items);
                continue;
            }
            for (const WrappedTextCall& item : block.Items)
                batch.DrawWrappedString(item.str.value_or(""), item.rect, item.hAlign, item.vAlign,
                                        item.color, item.multiline, fonts);
        }
    }
    if (const platform::Texture2D* arrow = texture(ARROW))
        for (const Arrow& a : page.Arrows)
            batch.Draw(*arrow, a.Position, std::nullopt, white, a.Rotation, {0, 0}, a.Scale,
                       a.Mirrored ? platform::SpriteEffects::FlipHorizontally : platform::SpriteEffects::None,
                       1);
}

Color TutorialPages::NextPulseColor(platform::TimeSpan timer)
{
    // Starts at 215, reaches 255 after half a second, sinks to 175 after one and a half, and
    // repeats every two seconds.
    const int a = static_cast<int>(215 + 40 * std::sin(std::numbers::pi * timer.TotalSeconds()));
    return Color(255, 255, 255, std::clamp(a, 0, 255));
}

} // namespace game::ui
