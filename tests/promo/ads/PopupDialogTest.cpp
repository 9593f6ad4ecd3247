// The pop-up dialog on the recorder back end: when it asks, what it shows and
// what taps do, over a scripted pop-up library.
#include <gtest/gtest.h>

#include "OfferHost.h"

namespace {

using namespace offertest;
using promo::ads::AdPopupDialogBase;

std::vector<uint8_t> Image160()
{
    return Picture(200, 200, Color(240, 180, 60), Color(160, 60, 30));
}

TEST(PopupDialog, AsksAfterATenthOfASecondThenEverySecond)
{
    OfferSession s;
    // A dialog of its own, stepped by hand as the menu's updates would.
    promo::ads::AdPopupDialogUI p(s.Game(), s.Libs.PopupCalls());
    const auto step = [&](double ms) {
        platform::GameTime t;
        t.ElapsedGameTime = platform::TimeSpan::FromMilliseconds(ms);
        p.CheckIfPopupShouldBeShown(t);
    };
    s.Libs.PopupChecks = 0;
    struct Step {
        double Ms;
        int Checks;
    };
    for (const Step& st : {Step{0, 0}, Step{99, 0}, Step{2, 1}, Step{950, 1}, Step{40, 1}, Step{20, 2},
                           Step{999, 2}, Step{2, 3}, Step{0, 3}}) {
        step(st.Ms);
        EXPECT_EQ(s.Libs.PopupChecks, st.Checks) << "after a step of " << st.Ms << " ms";
    }
    // Pop-ups switched off: no asking at all, however long.
    s.Libs.PopupsEnabled = false;
    for (int i = 0; i < 50; ++i)
        step(100);
    EXPECT_EQ(s.Libs.PopupChecks, 3);
    // Switched on again: the expired countdown asks at once.
    s.Libs.PopupsEnabled = true;
    step(0);
    EXPECT_EQ(s.Libs.PopupChecks, 4);
}

TEST(PopupDialog, ShowsOnceDecodedAndCountsTheShowing)
{
    OfferSession s;
    s.Libs.Popup = MakePopup(42, Image160(), "Mahjong Quest", "Tiles and temples");
    ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, {}, 40));
    auto& p = s.Popup();
    EXPECT_EQ(p.TextTitle, "Mahjong Quest");
    EXPECT_EQ(p.TextSubtitle, "Tiles and temples");
    EXPECT_EQ(s.Libs.PopupViews, std::vector<int64_t>{42});
    ASSERT_TRUE(p.ImageTexture());
    s.Recorder().Reset();
    s.Frame();
    bool image = false;
    for (const auto& d : s.Recorder().Draws())
        if (d.TextureName == "pop-up 42") {
            image = true;
            // 200 px wide drawn 160 design units wide.
            EXPECT_NEAR(d.Corners[1].X - d.Corners[0].X, 160 * p.DrawMode->Scale.X, 0.5f);
        }
    EXPECT_TRUE(image);
}

TEST(PopupDialog, AnUndecodableImageIsTriedOncePerStartAndInvalidated)
{
    OfferSession s;
    // Too wide to decode (the pixel cap), as a hostile service sent it.
    s.Libs.Popup = MakePopup(7, testsupport::PngBytes(30000, 1, [](int, int) { return Color(200, 40, 40); }),
                             "t", "s");
    ASSERT_TRUE(s.RunUntil([&] { return !s.Libs.PopupInvalidated.empty(); }, {}, 40));
    const int checks = s.Libs.PopupChecks;
    s.Frames(100, 100); // ten seconds of checks
    ASSERT_TRUE(s.RunUntil([&] { return !s.Popup().IsDecoding(); }));
    EXPECT_GE(s.Libs.PopupChecks, checks + 9) << "the library is still asked every second";
    EXPECT_EQ(s.Libs.PopupInvalidated, std::vector<int64_t>{7}) << "decoded again at a later check";
    EXPECT_FALSE(s.Popup().Visible());
    EXPECT_TRUE(s.Libs.PopupViews.empty());
    // Another pop-up is still shown.
    s.Libs.Popup = MakePopup(9, Image160(), "t", "s");
    ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, {}, 40));
    EXPECT_EQ(s.Libs.PopupViews, std::vector<int64_t>{9});
    // No bytes at all: never shown, nothing invalidated.
    OfferSession t;
    t.Libs.Popup = MakePopup(8, {}, "t", "s");
    t.Frames(80);
    EXPECT_FALSE(t.Popup().Visible());
    EXPECT_TRUE(t.Libs.PopupViews.empty());
    EXPECT_TRUE(t.Libs.PopupInvalidated.empty());
}

// A texture the device cannot make is no fault of the image: the pop-up is
// not let go, only left for the next start.
TEST(PopupDialog, ATextureThatCannotBeMadeDoesNotLetThePopupGo)
{
    OfferSession s;
    s.Recorder().FailTextureCreation(true);
    s.Libs.Popup = MakePopup(11, Image160(), "t", "s");
    ASSERT_TRUE(s.RunUntil([&] { return s.Libs.PopupChecks > 0 && !s.Popup().IsDecoding(); }, {}, 40));
    s.Frames(50, 100); // five seconds of checks
    EXPECT_TRUE(s.Libs.PopupInvalidated.empty());
    EXPECT_FALSE(s.Popup().Visible());
    EXPECT_TRUE(s.Libs.PopupViews.empty());
}

TEST(PopupDialog, TitleByLanguage)
{
    struct Case {
        const char* Language;
        bool AsianResource;
        const char* Title;
    };
    const Case cases[] = {
        {"en-US", true, "Offer title"},      {"de-DE", false, "Offer title"},
        {"zh-Hans", true, "Asian title"},    {"ja-JP", true, "Asian title"},
        {"ja-JP", false, "Check out our game"}, {"", false, "Offer title"},
    };
    for (const Case& c : cases) {
        OfferSession s;
        s.Libs.Language = c.Language;
        if (c.AsianResource)
            s.Helper.Strings["Crosspromo/PopupTitleAsian"] = "Asian title";
        s.Libs.Popup = MakePopup(1, Image160(), "Offer title", "Offer subtitle");
        ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, {}, 40)) << c.Language;
        EXPECT_EQ(s.Popup().TextTitle, c.Title) << c.Language << (c.AsianResource ? " with" : " without");
        EXPECT_EQ(s.Popup().TextSubtitle, "Offer subtitle") << c.Language;
    }
}

// What each kind of title or subtitle data does to the text of the pop-up shown before.
TEST(PopupDialog, TextDataReplacesKeepsOrEmptiesTheText)
{
    using Json = nlohmann::ordered_json;
    struct Case {
        const char* Name;
        std::optional<Json> Data;
        const char* Expected;
    };
    const Case cases[] = {
        {"a text", Json{{"text", "New"}}, "New"},
        {"an object without text", Json::object(), ""},
        {"other members only", Json{{"colour", "red"}}, ""},
        {"a text that is no string", Json{{"text", 5}}, "Old"},
        {"not an object", Json::array({"New"}), "Old"},
        {"a bare string", Json("New"), "Old"},
        {"missing", std::nullopt, "Old"},
    };
    for (const Case& c : cases) {
        OfferSession s;
        auto& p = s.Popup();
        p.ShowPopup(MakePopup(1, {}, "Old", "Old"));
        ASSERT_EQ(p.TextTitle, "Old");
        auto next = std::make_shared<promo::PopupResult>(*MakePopup(2, {}, "", ""));
        next->titleTextData = c.Data;
        next->subtitleTextData = c.Data;
        p.ShowPopup(next);
        EXPECT_EQ(p.TextTitle, c.Expected) << c.Name;
        EXPECT_EQ(p.TextSubtitle, c.Expected) << c.Name;
    }
}

TEST(PopupDialog, TapsOnTheFrameMeanYesButtonsAndBackMeanTheirOwn)
{
    struct Case {
        const char* Name;
        Vector2 Tap; // design point; none: the back action
        bool Back;
        bool Clicked;
    };
    // The frame's card covers (106, 214)-(854, 724): its tap area is 1.1 times that.
    const Case cases[] = {
        {"frame", {480, 710}, false, true},
        {"outside the drawn frame, inside the 1.1 area", {80, 469}, false, true},
        {"yes", {685, 645}, false, true},
        {"no", {275, 645}, false, false},
        {"close", {846, 266}, false, false},
        {"back", {}, true, false},
    };
    for (const Case& c : cases) {
        OfferSession s;
        s.Libs.Popup = MakePopup(5, Image160(), "t", "s");
        ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, {}, 40));
        s.Libs.Popup = nullptr;
        if (c.Back)
            s.Frame(sample::KeysDown({platform::Keys::Escape}));
        else
            s.Click(s.Popup(), c.Tap);
        EXPECT_FALSE(s.Popup().Visible()) << c.Name;
        EXPECT_EQ(s.Libs.PopupClicks.size(), c.Clicked ? 1u : 0u) << c.Name;
    }
}

// The card, (106, 214)-(854, 724), takes a tap within 1.1 times its size about its
// centre; the dimmed screen around it takes none, above and below it as beside it.
TEST(PopupDialog, ATapBesideTheCardDoesNothing)
{
    const Vector2 centre{480, 469};
    const float halfW = 1.1f * 374;
    const float halfH = 1.1f * 255;
    constexpr float BESIDE = 12; // past the 1.1 area and the card's few units of shadow
    constexpr float WITHIN = 4;
    struct Case {
        const char* Name;
        Vector2 Tap; // design point
        bool Followed;
    };
    const Case cases[] = {
        {"above", {centre.X, centre.Y - halfH - BESIDE}, false},
        {"below", {centre.X, centre.Y + halfH + BESIDE}, false},
        {"left", {centre.X - halfW - BESIDE, centre.Y}, false},
        {"right", {centre.X + halfW + BESIDE, centre.Y}, false},
        {"just inside the top", {centre.X, centre.Y - halfH + WITHIN}, true},
        {"just inside the bottom", {centre.X, centre.Y + halfH - WITHIN}, true},
        {"just inside the left", {centre.X - halfW + WITHIN, centre.Y}, true},
        {"just inside the right", {centre.X + halfW - WITHIN, centre.Y}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OfferSession s;
        s.Libs.Popup = MakePopup(5, Image160(), "t", "s");
        ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, {}, 40));
        s.Libs.Popup = nullptr;
        s.Click(s.Popup(), c.Tap);
        EXPECT_EQ(s.Popup().Visible(), !c.Followed);
        EXPECT_EQ(s.Libs.PopupClicks.size(), c.Followed ? 1u : 0u);
    }
}

// Only a tap on the frame follows the offer: not the end of a drag across it,
// nor a stroke that went down on a button, nor one held down while the pop-up
// opened under it. A tap afterwards still does.
TEST(PopupDialog, OnlyATapOnTheFrameFollowsTheOffer)
{
    struct Case {
        const char* Name;
        std::vector<Vector2> Path; // the pop-up's design points; none: held while it opened
        int HoldFrames;
    };
    const Case cases[] = {
        {"a slow drag across the frame", {{300, 710}, {400, 710}, {500, 710}, {600, 710}}, 8},
        {"down on No, up beside it", {{275, 690}, {275, 705}}, 0},
        {"held down while it opened", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OfferSession s;
        s.Libs.Popup = MakePopup(5, Image160(), "t", "s");
        // The window's middle, on the menu beside its button, then on the pop-up's frame.
        const auto held = c.Path.empty() ? sample::MouseAt(683, 440, true) : platform::InputSnapshot{};
        ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, held, 40));
        s.Libs.Popup = nullptr;
        if (c.Path.empty())
            s.Frame(sample::MouseAt(683, 440, false));
        else
            s.Stroke(s.Popup(), c.Path, c.HoldFrames);
        EXPECT_TRUE(s.Popup().Visible());
        EXPECT_TRUE(s.Libs.PopupClicks.empty());
        s.Click(s.Popup(), {480, 710});
        EXPECT_FALSE(s.Popup().Visible());
        EXPECT_EQ(s.Libs.PopupClicks.size(), 1u);
    }
}

// Held on the pop-up when the window loses the focus: the stroke's end is no
// tap and presses no button, so the offer is neither followed nor closed. A
// tap afterwards still follows it.
TEST(PopupDialog, AFocusLossWhileHeldOnItDoesNothing)
{
    struct Case {
        const char* Name;
        Vector2 At; // design point
    };
    const Case cases[] = {
        {"frame", {480, 710}}, {"yes", {685, 645}}, {"no", {275, 645}}, {"close", {846, 266}}};
    for (const bool finger : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (finger ? ", finger" : ", mouse"));
            OfferSession s;
            s.Libs.Popup = MakePopup(5, Image160(), "t", "s");
            ASSERT_TRUE(s.RunUntil([&] { return s.Popup().Visible(); }, {}, 40));
            s.Libs.Popup = nullptr;
            s.Stroke(s.Popup(), {c.At}, 2, finger, true);
            s.Frames(2);
            EXPECT_TRUE(s.Popup().Visible());
            EXPECT_TRUE(s.Popup().Enabled());
            EXPECT_TRUE(s.Libs.PopupClicks.empty());
            s.Click(s.Popup(), {480, 710});
            EXPECT_FALSE(s.Popup().Visible());
            EXPECT_EQ(s.Libs.PopupClicks.size(), 1u);
        }
    }
}

} // namespace
