/*
 * Checks how the overlay shares input with the game, and how its controls lay out text and answer
 * presses. The canvas gets each frame's input snapshot, gives controls what belongs to them and
 * leaves the rest in the snapshot for the game; it remembers from frame to frame who owns a touch,
 * the mouse or a held key, so the order of the frames matters. The layout tests replace the fonts
 * with a fake that records each word drawn, and the focus tests send SDL events through an
 * InputReader first.
 */
#include "platform/input/InputReader.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/controls/RulesViewer.h"
#include "platform/controls/TextEntryPanel.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

using namespace platform;

namespace {

// A control over a fixed area that writes down what it receives.
class Probe : public OverlayControl {
public:
    // Spans x 100 to 300 and y 100 to 200, so (150, 150) is on the control while (10, 10), (500,
    // 500) and (700, 150) are off it.
    Rectangle Area{100, 100, 200, 100};
    bool Modal = false;
    std::vector<OverlayPointer> Pointers;
    int Wheel = 0;
    std::string Typed;

    bool HitTest(Vector2 p) const override { return Area.Contains(p); }
    bool IsModal() const override { return Modal; }
    void Draw(OverlayCanvas&, SpriteBatch&) override {}
    void OnPointer(const OverlayPointer& p) override { Pointers.push_back(p); }
    void OnWheel(int d) override { Wheel += d; }
    void OnKeyboard(const KeyboardState&, const KeyboardState&, const std::string& t) override { Typed += t; }
};

// Fills both pairs of state and position with the same values, so a touch built here carries no
// movement of its own; the canvas has to follow it by its id.
TouchLocation Touch(int id, TouchLocationState state, Vector2 pos)
{
    return {id, state, pos, state, pos, false};
}

class OverlayCanvasTest : public ::testing::Test {
protected:
    // Works on a copy that the canvas changes in place, and returns what is left for the game. The
    // caller's snapshot stays whole, so a test can alter one field and pass it on as the next
    // frame.
    InputSnapshot Process(InputSnapshot in)
    {
        canvas.ProcessInput(in);
        return in;
    }
    RecordingGraphicsDevice device{800, 600};
    // The canvas is built from the device, so the device has to be declared before it.
    OverlayCanvas canvas{device};
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
};

TEST_F(OverlayCanvasTest, TouchesPressedOnAControlStayWithItUntilReleased)
{
    canvas.Add(probe);
    InputSnapshot in;
    in.Touches = {Touch(1, TouchLocationState::Pressed, {150, 150}),
                  Touch(2, TouchLocationState::Pressed, {10, 10})};
    auto game = Process(in);
    ASSERT_EQ(game.Touches.size(), 1u);
    EXPECT_EQ(game.Touches[0].Id, 2);

    // Dragged off the control, touch 1 is still the control's.
    in.Touches = {Touch(1, TouchLocationState::Moved, {500, 500}),
                  Touch(2, TouchLocationState::Moved, {150, 150})};
    game = Process(in);
    ASSERT_EQ(game.Touches.size(), 1u);
    EXPECT_EQ(game.Touches[0].Id, 2); // a touch that started on the game stays the game's
    in.Touches = {Touch(1, TouchLocationState::Released, {500, 500})};
    EXPECT_TRUE(Process(in).Touches.empty());
    // The press, the move and the release of touch 1. Touch 2 crossed the control at (150, 150)
    // and left nothing here, because ownership is settled at the press.
    ASSERT_EQ(probe->Pointers.size(), 3u);
    EXPECT_EQ(probe->Pointers[2].State, TouchLocationState::Released);

    // A new touch with the same id off the control goes to the game.
    in.Touches = {Touch(1, TouchLocationState::Pressed, {10, 10})};
    EXPECT_EQ(Process(in).Touches.size(), 1u);
}

TEST_F(OverlayCanvasTest, MouseAndWheelOverAControlAreHiddenFromTheGame)
{
    canvas.Add(probe);
    InputSnapshot in;
    in.Mouse.X = 150;
    in.Mouse.Y = 150;
    in.Mouse.LeftButton = ButtonState::Pressed;
    EXPECT_EQ(Process(in).Mouse.LeftButton, ButtonState::Released);
    in.Mouse.X = 700; // still held, off the control
    EXPECT_EQ(Process(in).Mouse.LeftButton, ButtonState::Released);
    in.Mouse.LeftButton = ButtonState::Released;
    Process(in);
    // Press, drag and release all reached the control, although the last two happened at x 700,
    // outside it.
    ASSERT_EQ(probe->Pointers.size(), 3u);
    EXPECT_EQ(probe->Pointers[0].Id, OverlayPointer::MOUSE_ID);

    // The wheel over the control is the control's; the game's running value skips it.
    in.Mouse.X = 150;
    in.Mouse.ScrollWheelValue = -120;
    EXPECT_EQ(Process(in).Mouse.ScrollWheelValue, 0);
    EXPECT_EQ(probe->Wheel, -120);
    in.Mouse.X = 700;
    // The wheel value is a running total. From -120 to -360 it turned by -240 off the control, and
    // the game, whose own total stood at 0, now reads -240. Passing the raw -360 would make the
    // game scroll by the control's -120 as well.
    in.Mouse.ScrollWheelValue = -360;
    EXPECT_EQ(Process(in).Mouse.ScrollWheelValue, -240);
    EXPECT_EQ(probe->Wheel, -120);

    // Pressed over the game, the mouse stays the game's.
    in.Mouse.LeftButton = ButtonState::Pressed;
    EXPECT_EQ(Process(in).Mouse.LeftButton, ButtonState::Pressed);
}

TEST_F(OverlayCanvasTest, ModalControlTakesKeysUntilTheyAreReleased)
{
    probe->Modal = true;
    canvas.Add(probe);
    InputSnapshot in;
    in.Keyboard.SetKey(Keys::Escape, true);
    in.TextInput = "ab";
    in.Touches = {Touch(3, TouchLocationState::Pressed, {5, 5})}; // outside, still the modal's
    auto game = Process(in);
    EXPECT_FALSE(game.Keyboard.IsKeyDown(Keys::Escape));
    EXPECT_TRUE(game.TextInput.empty());
    EXPECT_TRUE(game.Touches.empty());
    EXPECT_EQ(probe->Typed, "ab");

    // A key the control took stays hidden after the control is gone, until it is let go. Otherwise
    // the press that closes a dialog would act in the game too.
    canvas.Remove(probe.get());
    in.TextInput.clear();
    in.Touches.clear();
    EXPECT_FALSE(Process(in).Keyboard.IsKeyDown(Keys::Escape)); // still held from before
    in.Keyboard.SetKey(Keys::Escape, false);
    Process(in);
    in.Keyboard.SetKey(Keys::Escape, true);
    EXPECT_TRUE(Process(in).Keyboard.IsKeyDown(Keys::Escape)); // a fresh press is the game's
}

TEST_F(OverlayCanvasTest, TopmostVisibleControlWins)
{
    auto top = std::make_shared<Probe>();
    canvas.Add(probe);
    canvas.Add(top);
    canvas.Add(top); // once only
    EXPECT_EQ(canvas.Count(), 2u);
    InputSnapshot in;
    // Both controls cover the same area; the one added last lies on top and takes the touch alone.
    in.Touches = {Touch(1, TouchLocationState::Pressed, {150, 150})};
    Process(in);
    EXPECT_EQ(top->Pointers.size(), 1u);
    EXPECT_TRUE(probe->Pointers.empty());
    // A control that is not visible is passed over, so the touch falls through to the one below.
    // It has a new id because touch 1 was already given to the upper control.
    top->Visible = false;
    in.Touches = {Touch(2, TouchLocationState::Pressed, {150, 150})};
    Process(in);
    EXPECT_EQ(probe->Pointers.size(), 1u);
}

TEST(RulesViewerMarkup, ParsesTheSubsetAndHidesHiddenBlocks)
{
    RulesViewer viewer;
    // Gives eight blocks: the heading, a paragraph, three list items, two hidden blocks and the
    // last paragraph. The title, the style, the comment and the script give none.
    viewer.LoadHtml(R"(<html><head><title>T</title><style>p{}</style></head><body>
        <h1>Title &amp; more</h1>
        <p>Plain <b>bold</b> and <a href="https://example.com/x">a link</a>.</p>
        <!-- a comment <p>not here</p> -->
        <ol><li>one</li><li>two</li></ol><ul><li>dot</li></ul>
        <script>alert("no")</script>
        <p id="privacySettings" style="visibility: hidden">Privacy</p>
        <div id="box" hidden><p>inside</p></div>
        <p>&#65;&#x42;&#0;&#xD800;&#99999999;&lt;tag&gt; &bogus; <unknown>kept</unknown></p></body></html>)");
    const auto& b = viewer.Blocks();
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b[0].Type, RulesViewer::Block::Kind::Heading1);
    EXPECT_EQ(b[0].Runs[0].Text, "Title & more");
    // The runs are "Plain ", "bold", " and ", "a link" and "."; a new run starts wherever the
    // style or the link changes.
    ASSERT_EQ(b[1].Runs.size(), 5u);
    EXPECT_EQ(b[1].Runs[1].Text, "bold");
    EXPECT_TRUE(b[1].Runs[1].Bold);
    EXPECT_EQ(b[1].Runs[3].Href, "https://example.com/x");
    EXPECT_EQ(b[2].Marker, "1.");
    EXPECT_EQ(b[3].Marker, "2.");
    // The three bytes are the bullet U+2022 in UTF-8; list items in an ol get their number
    // instead.
    EXPECT_EQ(b[4].Marker, "\xE2\x80\xA2");
    EXPECT_TRUE(b[5].Hidden);
    EXPECT_EQ(b[5].Id, "privacySettings");
    // Both the visibility style and the hidden attribute hide a block. For the div, its id and its
    // hidden state pass to the block of the paragraph inside it.
    EXPECT_TRUE(b[6].Hidden);
    EXPECT_EQ(b[6].Id, "box");
    // NUL, a surrogate and a value past Unicode each read as U+FFFD.
    EXPECT_EQ(b[7].Runs[0].Text, "AB\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD<tag> &bogus; kept");

    EXPECT_TRUE(viewer.SetElementVisible("privacySettings", true));
    EXPECT_TRUE(viewer.IsElementVisible("privacySettings"));
    // An id that no block has is reported with false, so a caller can tell that nothing changed.
    EXPECT_FALSE(viewer.SetElementVisible("nothing", true));

    // A second footer takes the place of the first: eight blocks and one footer make nine. The
    // text is kept as it is, so "<i>" shows as characters and is not read as markup.
    viewer.SetFooter("<b>one</b>");
    viewer.SetFooter("two <i>");
    EXPECT_EQ(viewer.Blocks().back().Runs[0].Text, "two <i>");
    EXPECT_EQ(viewer.Blocks().size(), 9u);
}

TEST(RulesViewerMarkup, TapsRaiseLinksAndNotifications)
{
    RecordingGraphicsDevice device(800, 600);
    OverlayCanvas canvas(device); // no fonts: the viewer estimates sizes
    auto viewer = std::make_shared<RulesViewer>();
    viewer->LoadHtml(R"(<p id="privacySettings"><a href="https://example.com">Privacy</a></p>)");
    viewer->ClickNotifications["privacySettings"] = "privacySettingsClicked";
    std::vector<std::string> notes, links;
    viewer->ScriptNotify.Subscribe([&](std::string v) { notes.push_back(v); });
    viewer->LinkClicked.Subscribe([&](std::string v) { links.push_back(v); });
    viewer->SetMargins(100, 50, 0, 0);
    canvas.Add(viewer);
    // A tap is matched against laid-out positions, so the layout has to run before the pointer
    // calls.
    viewer->Layout(canvas);
    // Five pixels into the first word, past the left and top margins and the padding.
    const Vector2 onWord(100 + RulesViewer::PADDING + 5, 50 + RulesViewer::PADDING + 5);
    viewer->OnPointer({1, TouchLocationState::Pressed, onWord});
    viewer->OnPointer({1, TouchLocationState::Released, onWord});
    EXPECT_EQ(notes, std::vector<std::string>{"privacySettingsClicked"});
    EXPECT_EQ(links, std::vector<std::string>{"https://example.com"});
    // A drag is not a tap.
    viewer->OnPointer({1, TouchLocationState::Pressed, onWord});
    // Moves 40 pixels down and then releases at the starting point: once the pointer has strayed,
    // coming back does not make it a tap.
    viewer->OnPointer({1, TouchLocationState::Moved, {onWord.X, onWord.Y + 40}});
    viewer->OnPointer({1, TouchLocationState::Released, onWord});
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_FALSE(viewer->HitTest({50, 300})); // the left margin is the game's
}

// Two faces whose baselines sit at different shares of their line heights,
// 10 pixels a character; writes down where each word is drawn.
class TwoFaceText : public IOverlayText {
public:
    struct Drawn {
        std::string Font, Text;
        Vector2 Position;
        float Scale;
    };
    std::vector<Drawn> Words;

    // The bold baseline lies at 36 of 40, the body's at 20 of 26. Since the shares differ, lining
    // the words up by their tops would put them on different baselines.
    static float LineOf(const std::string& font) { return font == "bold" ? 40.0f : 26.0f; }
    static float BaseOf(const std::string& font) { return font == "bold" ? 36.0f : 20.0f; }

    Vector2 Measure(const std::string& font, std::string_view text) override
    {
        // Counts bytes and not characters, so the three-byte bullet measures 30 pixels.
        return {10.0f * static_cast<float>(text.size()), LineOf(font)};
    }
    float LineHeight(const std::string& font) override { return LineOf(font); }
    float Baseline(const std::string& font) override { return BaseOf(font); }
    void Draw(SpriteBatch&, const std::string& font, std::string_view text, Vector2 position, Color,
              float scale) override
    {
        // The text is copied, since a view may not outlive the call that passed it.
        Words.push_back({font, std::string(text), position, scale});
    }
};

TEST(RulesViewerLayout, BoldWordsStandOnTheBodysBaseline)
{
    RecordingGraphicsDevice device(250, 600); // lines of 202 pixels
    TwoFaceText text;
    OverlayCanvas canvas(device, &text);
    auto viewer = std::make_shared<RulesViewer>();
    viewer->BodyFont = "body";
    viewer->BoldFont = "bold";
    viewer->HeadingFont = "bold";
    // The paragraph wraps inside a bold run; the list item starts with one.
    viewer->LoadHtml("<h3>Title</h3><p>one <b>two three four five six seven</b> eight</p>"
                     "<ul><li><b>Block</b> no draws</li></ul>");
    canvas.Add(viewer);
    canvas.Draw();

    // A body word at scale 1 with its top at 100 has its baseline at 100 + 20 = 120, key 12000; a
    // bold word at half scale with its top at 102 gives 102 + 18 = 120, the same key. Rounding to
    // hundredths keeps small float differences from splitting a line in two.
    std::map<long, std::vector<std::string>> lines; // baseline in 1/100 pixel -> the words on it
    for (const auto& w : text.Words)
        lines[std::lround((w.Position.Y + TwoFaceText::BaseOf(w.Font) * w.Scale) * 100)].push_back(
            w.Font + ":" + w.Text);
    // The map is sorted by baseline, so the lines come out from top to bottom, each with its words
    // in the order they were drawn.
    std::vector<std::vector<std::string>> byLine;
    for (const auto& [baseline, words] : lines)
        byLine.push_back(words);
    const std::vector<std::vector<std::string>> expected{
        {"bold:Title"},
        {"body:one", "bold:two", "bold:three", "bold:four", "bold:five"},
        {"bold:six", "bold:seven", "body:eight"},
        {"body:\xE2\x80\xA2", "bold:Block", "body:no", "body:draws"},
    };
    EXPECT_EQ(byLine, expected);
}

// The lines keep to the measure (80 characters of the body font, the default,
// here 800 pixels), filled to within a word of it and centred in a wider view;
// a narrower view keeps its padding, a measure of 0 the whole width. A tap
// finds the link where it is drawn.
TEST(RulesViewerLayout, TheTextColumnKeepsItsMeasureCentred)
{
    struct Case {
        int Window;
        std::optional<int> Measure; // none: the viewer's default
        float ColumnLeft, ColumnWidth;
    };
    const float pad = RulesViewer::PADDING;
    // At 848 the column and its padding fit exactly. At 1366 the left edge is (1366 - 800) / 2 =
    // 283 and at 2560 it is (2560 - 800) / 2 = 880. At 250 the window is narrower than the
    // measure, and with a measure of 0 there is none, so both fill the width inside the padding.
    const Case cases[] = {
        {250, 80, pad, 250 - 2 * pad},  {848, 80, pad, 800},
        {1366, std::nullopt, 283, 800}, {2560, 80, 880, 800},
        {2560, 0, pad, 2560 - 2 * pad},
    };
    std::string page = "<p><a href=\"https://example.com\">link</a>";
    for (int i = 0; i < 200; ++i)
        page += " word";
    page += "</p>";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Window) + " wide, measure " +
                     (c.Measure ? std::to_string(*c.Measure) : std::string("by default")));
        RecordingGraphicsDevice device(c.Window, 600);
        TwoFaceText text;
        OverlayCanvas canvas(device, &text);
        auto viewer = std::make_shared<RulesViewer>();
        viewer->BodyFont = "body";
        if (c.Measure)
            viewer->MeasureCharacters = *c.Measure;
        viewer->LoadHtml(page);
        std::vector<std::string> links;
        viewer->LinkClicked.Subscribe([&](std::string v) { links.push_back(v); });
        canvas.Add(viewer);
        canvas.Draw();
        // Enough words to fill several lines, and it guards the front() calls below.
        ASSERT_GT(text.Words.size(), 40u);

        float left = 1e9f, right = 0;
        // Words on one line share the same top exactly, as the page uses a single font, so the raw
        // float can serve as the key.
        std::map<float, float> lineEnds; // line top -> its right end
        for (const auto& w : text.Words) {
            const float end = w.Position.X + 10.0f * w.Text.size();
            left = std::min(left, w.Position.X);
            right = std::max(right, end);
            lineEnds[w.Position.Y] = std::max(lineEnds[w.Position.Y], end);
        }
        EXPECT_FLOAT_EQ(left, c.ColumnLeft);
        EXPECT_LE(right, c.ColumnLeft + c.ColumnWidth);
        ASSERT_GT(lineEnds.size(), 2u);
        // A further word needs 50 pixels, a space of 10 and "word" of 40. A line that ended 50 or
        // more short of the column's edge would have had room for it.
        for (auto it = lineEnds.begin(); std::next(it) != lineEnds.end(); ++it) // all but the last line
            EXPECT_GT(it->second, c.ColumnLeft + c.ColumnWidth - 50) << "a line ends short at " << it->second;
        // The space left of the text must equal the space right of the column. The column's edge
        // is used because the words themselves may end short of it.
        EXPECT_NEAR(left, c.Window - (c.ColumnLeft + c.ColumnWidth), 1.0f) << "not centred";

        const Vector2 onLink = text.Words.front().Position + Vector2(5, 5);
        ASSERT_EQ(text.Words.front().Text, "link");
        viewer->OnPointer({1, TouchLocationState::Pressed, onLink});
        viewer->OnPointer({1, TouchLocationState::Released, onLink});
        EXPECT_EQ(links, std::vector<std::string>{"https://example.com"});
    }
}

// A press on a control's active spot, held when the window loses the focus:
// the stroke ends there, and the control does nothing. Let go by the player,
// the same press acts, so each row shows where the control acts.
struct FocusLossCase {
    const char* Name;
    // Puts the control on the laid-out canvas, counting its actions in acted;
    // returns where a press acts.
    Vector2 (*Place)(OverlayCanvas& canvas, RecordingGraphicsDevice& device, int& acted);
};

void PrintTo(const FocusLossCase& c, std::ostream* os)
{
    *os << c.Name;
}

const FocusLossCase FOCUS_LOSS_CASES[] = {
    {"OverlayImage",
     [](OverlayCanvas& canvas, RecordingGraphicsDevice& device, int& acted) {
         auto image = std::make_shared<OverlayImage>();
         // The 40 by 40 texture placed at (300, 200) reaches to (340, 240), so the returned (320,
         // 220) is its middle.
         image->Texture = device.CreateTexture(40, 40, std::vector<uint32_t>(40 * 40, 0xFFFFFFFFu), "frame");
         image->Position = {300, 200};
         image->Clicked.Subscribe([&acted] { ++acted; });
         canvas.Add(image);
         canvas.Draw();
         return Vector2(320, 220);
     }},
    {"TextEntryPanel",
     [](OverlayCanvas& canvas, RecordingGraphicsDevice&, int& acted) {
         auto panel = std::make_shared<TextEntryPanel>(std::vector<TextEntryPanel::Field>{{"Name"}});
         panel->OnAccept = [&acted](const std::vector<std::string>&) { ++acted; };
         canvas.Add(panel);
         canvas.Draw(); // lays it out
         // The bounds are read only after the panel has been laid out, and the middle of the
         // button is pressed.
         const Rectangle ok = panel->PositiveButtonBounds();
         return Vector2(ok.X + ok.Width / 2.0f, ok.Y + ok.Height / 2.0f);
     }},
    {"RulesViewer",
     [](OverlayCanvas& canvas, RecordingGraphicsDevice&, int& acted) {
         auto viewer = std::make_shared<RulesViewer>();
         viewer->LoadHtml(R"(<p><a href="https://example.com">Privacy</a></p>)");
         viewer->LinkClicked.Subscribe([&acted](std::string) { ++acted; });
         viewer->SetMargins(100, 50, 0, 0);
         canvas.Add(viewer);
         // Only the layout is needed to find the link, so nothing is drawn here.
         viewer->Layout(canvas);
         return Vector2(100 + RulesViewer::PADDING + 5, 50 + RulesViewer::PADDING + 5);
     }},
};

// Runs each control behind a real InputReader, so that the focus loss takes the same way as in a
// window: from the SDL event to the snapshot to the canvas. The reader, the device and the Finger
// helper all use 800 by 600; if they differed, a press would land beside the control.
class OverlayFocusLossTest : public ::testing::TestWithParam<FocusLossCase> {
protected:
    void SetUp() override { reader.SetWindowSize(800, 600); }
    // One frame of the window: its events through the reader, then the canvas.
    void Frame(std::initializer_list<SDL_Event> events)
    {
        // The frame is opened before its events are handled, and the snapshot is taken after the
        // last of them. A frame without events still reaches the canvas, which then sees the state
        // carried over.
        reader.BeginFrame();
        for (const auto& e : events)
            reader.Handle(e);
        InputSnapshot in = reader.Snapshot();
        canvas.ProcessInput(in);
        canvas.Draw();
    }
    static SDL_Event Finger(Uint32 type, Vector2 at)
    {
        SDL_Event e = {};
        e.type = type;
        e.tfinger.fingerId = 3;
        // SDL gives finger positions as a share of the window from 0 to 1, so x 320 is sent as 320
        // / 800 = 0.4. Mouse positions are sent in pixels.
        e.tfinger.x = at.X / 800;
        e.tfinger.y = at.Y / 600;
        return e;
    }
    static SDL_Event Button(Uint32 type, Vector2 at)
    {
        SDL_Event e = {};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(at.X);
        e.button.y = static_cast<int>(at.Y);
        return e;
    }
    static SDL_Event FocusLost()
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        return e;
    }

    InputReader reader;
    RecordingGraphicsDevice device{800, 600};
    OverlayCanvas canvas{device};
};

TEST_P(OverlayFocusLossTest, AFocusLossEndsAHeldPressWithoutItsAction)
{
    int acted = 0;
    // The control keeps a reference to the local counter, while the canvas lives on until the
    // fixture is gone, so no press may reach the control after this test body.
    const Vector2 at = GetParam().Place(canvas, device, acted);
    struct Pointer {
        const char* Name;
        SDL_Event Down, Up;
    };
    for (const Pointer& p :
         {Pointer{"finger", Finger(SDL_FINGERDOWN, at), Finger(SDL_FINGERUP, at)},
          Pointer{"mouse", Button(SDL_MOUSEBUTTONDOWN, at), Button(SDL_MOUSEBUTTONUP, at)}}) {
        SCOPED_TRACE(p.Name);
        acted = 0;
        // Press and release come in separate frames, so the canvas sees the button held in
        // between, as with a real press.
        Frame({p.Down});
        Frame({p.Up});
        // Shows first that the spot is right. Without it, the zero after the focus loss could
        // simply mean that the press missed.
        ASSERT_EQ(acted, 1) << "a press let go by the player acts";
        acted = 0;
        Frame({p.Down});
        Frame({FocusLost()});
        // One more empty frame, so that an action that came a frame late would be counted too.
        Frame({});
        EXPECT_EQ(acted, 0);
        // The next press is a new stroke.
        Frame({p.Down});
        Frame({p.Up});
        // Exactly one action: the broken-off stroke neither blocks the next press nor adds its own
        // action to it.
        EXPECT_EQ(acted, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, OverlayFocusLossTest, ::testing::ValuesIn(FOCUS_LOSS_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
