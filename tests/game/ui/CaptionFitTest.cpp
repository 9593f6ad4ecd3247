// Every caption of every button of the game's screens and dialogs, in each string table the
// game ships, laid out in its font as the framework draws it: the ink stays inside the
// caption box, sits on the button's face with a margin all round and leaves room at its
// sides. The carousel's play and homepage buttons, which the dialog draws itself, are read
// from a recorded frame. The header's names keep clear of the tile rows under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "BoardSession.h"
#include "OfferMenuFixture.h"
#include "VelmoraSession.h"
#include "framework/QuarloSpriteBatch.h"
#include "game/ui/ClearStatsDialog.h"
#include "game/ui/GameOverDialog.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/ReviewPopup.h"
#include "game/ui/ShowTutorialDialog.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"
#include "promo/ads/AdPopupDialogUI.h"

using framework::BMFont;
using framework::GameButton;
using framework::QuarloGameComponent;
using platform::Rectangle;
using platform::Vector2;

namespace {

// Window pixels of face at 1366x768 between a caption's ink and the edge of its button.
constexpr float MARGIN_PX = 3;
// The widest share of its button's width a caption may span: the menus' widest ("New
// Game") spans 0.72, and a caption that nearly fills its button reads as crammed.
constexpr float MAX_FILL = 0.75f;

struct Bounds {
    float Left = 1e9f, Top = 1e9f, Right = -1e9f, Bottom = -1e9f;
    bool Empty() const { return Right < Left; }
    void Add(Vector2 p)
    {
        Left = std::min(Left, p.X);
        Top = std::min(Top, p.Y);
        Right = std::max(Right, p.X);
        Bottom = std::max(Bottom, p.Y);
    }
};

// The ink of a text laid out by the framework: the union of its glyph quads.
Bounds Ink(const std::string& text, Rectangle box, bool multiline, BMFont& font)
{
    platform::RecordingGraphicsDevice device(1366, 1366);
    framework::QuarloSpriteBatch batch(device);
    batch.Begin();
    BMFont* fonts[] = {&font};
    batch.DrawWrappedString(text, box, framework::FontMode::Center, framework::VerticalAlign::Center,
                            platform::Color::White(), multiline, fonts);
    batch.End();
    Bounds b;
    for (const auto& draw : device.Draws())
        for (const Vector2& corner : draw.Corners)
            b.Add(corner);
    return b;
}

// The alpha of a content texture, read back from the software renderer.
class Alpha {
public:
    explicit Alpha(const std::string& key) : device(1, 1)
    {
        auto texture = device.LoadTexture(testsupport::ContentDir() / (key + ".qoi"));
        width = texture->Width();
        height = texture->Height();
        device.ResizeBackBuffer(width, height);
        device.Clear(platform::Color(0, 0, 0, 0));
        platform::SpriteBatch batch(device);
        batch.Begin();
        batch.Draw(*texture, Vector2(0, 0), platform::Color::White());
        batch.End();
        pixels = device.ReadPixels({0, 0, width, height});
    }
    // Whether every pixel of the rectangle is at least half opaque.
    bool Solid(int left, int top, int right, int bottom) const
    {
        if (left < 0 || top < 0 || right >= width || bottom >= height)
            return false;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if ((pixels[static_cast<size_t>(y) * width + x] >> 24) < 128)
                    return false;
        return true;
    }

    int Width() const { return width; }
    int Height() const { return height; }

private:
    platform::SdlGraphicsDevice device;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Window pixels per design unit of a design resolution in a 1366x768 window.
float WindowScale(const framework::DrawMode& mode)
{
    framework::DrawMode fitted(mode.BaseWidth, mode.BaseHeight);
    fitted.Fit(1366, 768);
    return fitted.Scale.X;
}

// The ink, grown by margin, lies on the opaque face of a texture drawn stretched over
// `drawn` (ink, drawn and margin in the same units).
void ExpectOnFace(const std::string& what, const Bounds& ink, const Bounds& drawn, const Alpha& face,
                  float margin)
{
    const float kx = face.Width() / (drawn.Right - drawn.Left),
                ky = face.Height() / (drawn.Bottom - drawn.Top);
    const int left = int(std::floor((ink.Left - margin - drawn.Left) * kx));
    const int right = int(std::floor((ink.Right + margin - drawn.Left) * kx));
    const int top = int(std::floor((ink.Top - margin - drawn.Top) * ky));
    const int bottom = int(std::floor((ink.Bottom + margin - drawn.Top) * ky));
    EXPECT_TRUE(face.Solid(left, top, right, bottom))
        << what << ": the ink with a margin of " << MARGIN_PX << " px is (" << left << ", " << top << ")-("
        << right << ", " << bottom << ") in a " << face.Width() << "x" << face.Height()
        << " texture, not all on the face";
    EXPECT_LE(ink.Right - ink.Left, MAX_FILL * (drawn.Right - drawn.Left))
        << what << ": the ink spans " << (ink.Right - ink.Left) / (drawn.Right - drawn.Left)
        << " of the button's width";
}

struct Screen {
    std::string Name;
    QuarloGameComponent* Component;
};

std::vector<Screen> Screens(velmoratest::VelmoraSession& s)
{
    auto& game = s.Game();
    auto* newGame = dynamic_cast<game::ui::NewGameScreen*>(game.Item("newGame"));
    std::vector<Screen> screens = {
        {"main menu", &s.Menu()},
        {"clear-statistics dialog", &s.Menu().ClearStats()},
        {"review prompt", &s.Menu().Review()},
        {"new game", newGame},
        {"tutorial question", newGame ? &newGame->TutorialQuestion() : nullptr},
        {"options", game.Item("optionsMenu")},
        {"round-end dialog", game.RoundEndDialog()},
        {"board", &s.Board()},
        {"pop-up", &s.Menu().PopupDialog()},
    };
    return screens;
}

void CheckEveryCaption(const std::string& language)
{
    velmoratest::VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    // The pop-up sets its captions when it draws; these are its texts.
    auto& popupButtons = s.Menu().PopupDialog().AllDrawModes.at(0)->Buttons;
    popupButtons.at(promo::ads::AdPopupDialogBase::YES_BUTTON)->Caption =
        framework::QuarloGame::PlatformHelper->GetResourceString("Crosspromo/Yes");
    popupButtons.at(promo::ads::AdPopupDialogBase::NO_BUTTON)->Caption =
        framework::QuarloGame::PlatformHelper->GetResourceString("Crosspromo/No");
    std::map<std::string, std::unique_ptr<Alpha>> faces;
    int checked = 0;
    for (const Screen& screen : Screens(s)) {
        ASSERT_NE(screen.Component, nullptr) << screen.Name;
        for (const auto& mode : screen.Component->AllDrawModes) {
            for (size_t i = 0; i < mode->Buttons.size(); ++i) {
                const GameButton& button = *mode->Buttons[i];
                if (button.ButtonFont.empty() || button.Caption.empty())
                    continue;
                // A caption group is drawn in the font of its first button.
                std::string fontKey = button.ButtonFont;
                for (const auto& other : mode->Buttons)
                    if (button.GroupID != GameButton::DEFAULT_GROUP && other->GroupID == button.GroupID) {
                        fontKey = other->ButtonFont;
                        break;
                    }
                framework::AssetHelper::Demand(button.ButtonTex);
                const platform::Texture2D* texture = framework::AssetHelper::GetTexture(button.ButtonTex);
                BMFont* font = framework::AssetHelper::GetBMFont(fontKey);
                ASSERT_NE(texture, nullptr) << button.ButtonTex;
                ASSERT_NE(font, nullptr) << fontKey;
                const std::string what = language + ", " + screen.Name + ", button " + std::to_string(i) +
                                         " \"" + button.Caption + "\" on " + button.ButtonTex;
                const Rectangle box = screen.Component->CaptionRect(button);
                const Bounds ink = Ink(button.Caption, box, button.CaptionMultiline, *font);
                ASSERT_FALSE(ink.Empty()) << what;
                EXPECT_TRUE(ink.Left >= box.X - 0.5f && ink.Right <= box.X + box.Width + 0.5f &&
                            ink.Top >= box.Y - 0.5f && ink.Bottom <= box.Y + box.Height + 0.5f)
                    << what << ": ink (" << ink.Left << ", " << ink.Top << ")-(" << ink.Right << ", "
                    << ink.Bottom << ") leaves its box (" << box.X << ", " << box.Y << ", " << box.Width
                    << ", " << box.Height << ")";
                // The texture is drawn centred on Center at the button's scale.
                auto& face = faces[button.ButtonTex];
                if (!face)
                    face = std::make_unique<Alpha>(button.ButtonTex);
                const float w = texture->Width() * button.Scale, h = texture->Height() * button.Scale;
                const Bounds drawn{button.Center.X - w / 2, button.Center.Y - h / 2, button.Center.X + w / 2,
                                   button.Center.Y + h / 2};
                ExpectOnFace(what, ink, drawn, *face, MARGIN_PX / WindowScale(*mode));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0) << "no caption was found";
}

// Runs check once in each string table the game ships, LANGUAGE set to it.
void ForEachShippedLanguage(const std::function<void(const std::string&)>& check)
{
    std::vector<std::string> languages;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::ContentDir() / "strings"))
        if (entry.path().extension() == ".json")
            languages.push_back(entry.path().stem().string());
    ASSERT_FALSE(languages.empty());
    const char* before = std::getenv("LANGUAGE");
    const std::string saved = before ? before : "";
    for (const std::string& language : languages) {
        std::string posix = language;
        std::replace(posix.begin(), posix.end(), '-', '_');
        setenv("LANGUAGE", posix.c_str(), 1);
        check(language);
    }
    if (before)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

TEST(CaptionFit, EveryButtonCaptionSitsOnItsFaceInEveryShippedLanguage)
{
    ForEachShippedLanguage(CheckEveryCaption);
}

// The carousel draws its play and homepage buttons itself: a stretched face with the
// caption over it. Read both from what one frame draws, in window pixels.
class CarouselCaptions : public offermenu::OfferMenuTest {
protected:
    void CheckOpenCarousel(const std::string& language, const std::string& captionKey)
    {
        VelmoraSession s;
        ToSettledMenu(s);
        const std::string caption = framework::QuarloGame::PlatformHelper->GetResourceString(captionKey);
        auto& carousel = s.Menu().CrossPromoDialog();
        ASSERT_TRUE(FramesUntil(s, [&] { return s.Menu().GridButton().Shown(); }));
        s.Click(s.Menu(), s.Menu().GridButtonPosition());
        ASSERT_TRUE(FramesUntil(s, [&] {
            return carousel.IsSetUp() && carousel.GetTransitionMode() == framework::TransitionMode::FadedIn;
        }));
        auto& recorder = *s.Host().Recorder();
        recorder.Reset();
        s.Frame();
        const std::string faceKey = promo::ads::AdCrossPromoDialogUI::CommonAssets::AdButton;
        const std::string fontPage = promo::ads::AdCrossPromoDialogUI::FONT;
        const auto bounds = [](const platform::RecordedDraw& d) {
            Bounds b;
            for (const Vector2& c : d.Corners)
                b.Add(c);
            return b;
        };
        Alpha face(faceKey);
        int checked = 0;
        for (const auto& drawn : recorder.Draws()) {
            if (drawn.TextureName != faceKey)
                continue;
            const Bounds on = bounds(drawn);
            Bounds ink;
            for (const auto& glyph : recorder.Draws()) {
                const Bounds g = bounds(glyph);
                const Vector2 middle((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2);
                if (glyph.TextureName == fontPage && middle.X > on.Left && middle.X < on.Right &&
                    middle.Y > on.Top && middle.Y < on.Bottom) {
                    ink.Add({g.Left, g.Top});
                    ink.Add({g.Right, g.Bottom});
                }
            }
            const std::string what = language + ", carousel, \"" + caption + "\" on " + faceKey;
            ASSERT_FALSE(ink.Empty()) << what << ": no caption on the face";
            ExpectOnFace(what, ink, on, face, MARGIN_PX);
            ++checked;
        }
        EXPECT_GT(checked, 0) << language << ": no " << faceKey << " was drawn";
    }
};

TEST_F(CarouselCaptions, ThePlayButtonOfEachOfferInEveryShippedLanguage)
{
    fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    ForEachShippedLanguage(
        [this](const std::string& language) { CheckOpenCarousel(language, "Crosspromo/Play"); });
}

TEST_F(CarouselCaptions, TheHomepageButtonWithoutOffersInEveryShippedLanguage)
{
    velmoratest::CollectionPage page;
    ForEachShippedLanguage(
        [this](const std::string& language) { CheckOpenCarousel(language, "Crosspromo/Homepage"); });
}

// Names with descenders over the tile rows of the header, two and four players.
class HeaderNames : public testing::TestWithParam<int> {};

TEST_P(HeaderNames, KeepClearOfTheTileRowBelow)
{
    game::model::GameSettings settings;
    settings.PlayerCount = GetParam();
    boardtest::BoardSession session(settings, 3);
    session.StartGame();
    auto& m = session.Board();
    for (auto& p : m.players)
        p.SetName("Jojo Quigley");
    session.Host().Recorder()->Reset();
    session.Frame();
    struct Box {
        Bounds Name, Tiles;
    };
    // The header's glyphs between the score columns are the names; its small tiles the rows.
    std::map<std::pair<int, int>, Box> boxes;
    for (const auto& draw : session.Host().Recorder()->Draws()) {
        Bounds b;
        for (const Vector2& c : draw.Corners)
            b.Add(c);
        const float middle = (b.Left + b.Right) / 2;
        const bool name =
            draw.TextureName.find("segoeui32") != std::string::npos && middle > 522 && middle < 845;
        const bool tile =
            draw.TextureName.find("gamemodel/dominoback") != std::string::npos && b.Bottom - b.Top < 20;
        if ((!name && !tile) || b.Top > 120)
            continue;
        auto& box = boxes[{b.Top < 55 ? 0 : 1, middle < 683 ? 0 : 1}];
        (name ? box.Name : box.Tiles).Add({b.Left, b.Top});
        (name ? box.Name : box.Tiles).Add({b.Right, b.Bottom});
    }
    int seen = 0;
    for (const auto& [where, box] : boxes) {
        if (box.Name.Empty() || box.Tiles.Empty())
            continue;
        ++seen;
        EXPECT_LE(box.Name.Bottom + 2, box.Tiles.Top)
            << "row " << where.first << ", side " << where.second << ": the name ends at " << box.Name.Bottom
            << ", its tiles start at " << box.Tiles.Top;
    }
    EXPECT_EQ(seen, GetParam());
}

INSTANTIATE_TEST_SUITE_P(TwoAndFourPlayers, HeaderNames, testing::Values(2, 4));

} // namespace
