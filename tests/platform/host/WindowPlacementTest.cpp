#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "platform/files/AtomicFile.h"
#include "platform/system/Log.h"
#include "platform/host/WindowPlacement.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

constexpr int AW = 1366;
constexpr int AH = 768;

Rectangle Frame(const Rectangle& c, const WindowBorders& b)
{
    return {c.X - b.Left, c.Y - b.Top, c.Width + b.Left + b.Right, c.Height + b.Top + b.Bottom};
}

// For failure messages: gtest would print a rectangle's bytes.
std::string Show(const std::optional<Rectangle>& r)
{
    if (!r)
        return "none";
    return "{" + std::to_string(r->X) + ", " + std::to_string(r->Y) + ", " + std::to_string(r->Width) + ", " +
           std::to_string(r->Height) + "}";
}

bool Inside(const Rectangle& inner, const Rectangle& outer)
{
    return inner.X >= outer.X && inner.Y >= outer.Y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

struct FitCase {
    const char* Name;
    Rectangle Usable;
    WindowBorders Borders;
    Rectangle Expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FitWindowTest : public ::testing::TestWithParam<FitCase> {};

// The largest window of the aspect whose frame fits, centred: checked against
// worked values and from first principles (inside, aspect kept, one pixel more won't fit).
TEST_P(FitWindowTest, LargestCentredFrameInsideTheUsableArea)
{
    const FitCase& c = GetParam();
    const Rectangle got = FitWindow(c.Usable, c.Borders, AW, AH);
    EXPECT_EQ(got, c.Expected);

    const Rectangle frame = Frame(got, c.Borders);
    EXPECT_TRUE(Inside(frame, c.Usable));
    EXPECT_LE(std::abs(got.Width * AH - got.Height * AW), AW) << "aspect off by more than a pixel";
    const int roomW = c.Usable.Width - c.Borders.Left - c.Borders.Right;
    const int roomH = c.Usable.Height - c.Borders.Top - c.Borders.Bottom;
    EXPECT_TRUE(got.Width == roomW || got.Height == roomH) << "a larger window would fit";
    EXPECT_LE(std::abs((frame.X - c.Usable.X) - (c.Usable.Right() - frame.Right())), 1);
    EXPECT_LE(std::abs((frame.Y - c.Usable.Y) - (c.Usable.Bottom() - frame.Bottom())), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, FitWindowTest,
    ::testing::Values(
        // The board's own size with a panel and a title bar: height limits.
        FitCase{"Laptop1366WithPanel", {0, 0, 1366, 740}, {24, 1, 1, 1}, {47, 24, 1271, 715}},
        // Narrower than the aspect: width limits, bars above and below.
        FitCase{"Square1024NoFrame", {0, 0, 1024, 768}, {}, {0, 96, 1024, 575}},
        FitCase{"Square1024Framed", {0, 0, 1024, 768}, {30, 4, 4, 4}, {4, 111, 1016, 571}},
        // A second display to the right, its panel at the top.
        FitCase{"FullHdRightOfAnother", {1366, 40, 1920, 1040}, {30, 2, 2, 2}, {1430, 70, 1792, 1008}},
        FitCase{"PortraitDisplay", {0, 0, 1080, 1920}, {20, 0, 0, 0}, {0, 666, 1080, 607}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct RestoreCase {
    const char* Name;
    WindowPlacement Saved;
    std::vector<Rectangle> Usable;
    std::optional<WindowPlacement> Expected;
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RestoreWindowTest : public ::testing::TestWithParam<RestoreCase> {};

const WindowBorders FRAME{24, 2, 2, 2};
const Rectangle LEFT{0, 0, 1366, 740};
const Rectangle RIGHT{1366, 0, 1920, 1050};

TEST_P(RestoreWindowTest, KeepsAShownPlaceOnScreenAndDropsAnUnshownOne)
{
    const RestoreCase& c = GetParam();
    const auto got = RestoreWindow(c.Saved, c.Usable, FRAME);
    ASSERT_EQ(got.has_value(), c.Expected.has_value());
    if (!got)
        return;
    EXPECT_EQ(*got, *c.Expected);
    bool onOne = false;
    for (const auto& area : c.Usable)
        onOne = onOne || Inside(Frame(got->Client, FRAME), area);
    EXPECT_TRUE(onOne) << "part of the frame is off-screen";
}

INSTANTIATE_TEST_SUITE_P(
    Places, RestoreWindowTest,
    ::testing::Values(RestoreCase{"AsLeft",
                                  {{100, 80, 800, 450}, false},
                                  {LEFT},
                                  WindowPlacement{{100, 80, 800, 450}, false}},
                      RestoreCase{"MaximisedStateKept",
                                  {{100, 80, 800, 450}, true},
                                  {LEFT},
                                  WindowPlacement{{100, 80, 800, 450}, true}},
                      RestoreCase{"OnTheSecondDisplay",
                                  {{1500, 100, 1200, 700}, false},
                                  {LEFT, RIGHT},
                                  WindowPlacement{{1500, 100, 1200, 700}, false}},
                      RestoreCase{"SecondDisplayGone", {{1500, 100, 1200, 700}, false}, {LEFT}, std::nullopt},
                      RestoreCase{"FarAway", {{-5000, -5000, 800, 450}, false}, {LEFT, RIGHT}, std::nullopt},
                      // Only 20 pixels of the frame reach the display: not shown.
                      RestoreCase{"Sliver", {{1366 - 20 + 2, 100, 800, 450}, false}, {LEFT}, std::nullopt},
                      // Mostly shown but hanging off the right and bottom: slid back in.
                      RestoreCase{"HangingOff",
                                  {{1000, 500, 800, 450}, false},
                                  {LEFT},
                                  WindowPlacement{{564, 288, 800, 450}, false}},
                      // Title bar above the top edge: moved down so the frame can be grabbed.
                      RestoreCase{"TitleBarAboveTop",
                                  {{200, 5, 800, 450}, false},
                                  {LEFT},
                                  WindowPlacement{{200, 24, 800, 450}, false}},
                      // Left at a size the display cannot hold any more: shrunk to fit.
                      RestoreCase{"LargerThanTheDisplay",
                                  {{10, 10, 1900, 1000}, false},
                                  {LEFT},
                                  WindowPlacement{{2, 24, 1362, 714}, false}},
                      // Across both displays: the one that shows more of it takes it.
                      RestoreCase{"AcrossTwoDisplays",
                                  {{1100, 100, 800, 450}, false},
                                  {LEFT, RIGHT},
                                  WindowPlacement{{1368, 100, 800, 450}, false}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PlaceWindowTest, FallsBackToAFittedWindowOnTheFirstDisplay)
{
    const WindowPlacement gone{{-5000, 0, 800, 450}, true};
    const auto placed = PlaceWindow(gone, {RIGHT, LEFT}, FRAME, AW, AH);
    EXPECT_EQ(placed, (WindowPlacement{FitWindow(RIGHT, FRAME, AW, AH), false}))
        << "a maximised state without its place is dropped too";
    EXPECT_EQ(PlaceWindow(std::nullopt, {RIGHT}, {}, AW, AH).Client, FitWindow(RIGHT, {}, AW, AH));
    const WindowPlacement shown{{1500, 100, 1200, 700}, true};
    EXPECT_EQ(PlaceWindow(shown, {LEFT, RIGHT}, FRAME, AW, AH), shown);
    // Below the design size, a remembered window stays as the player left it.
    const WindowPlacement small{{100, 80, 800, 450}, false};
    EXPECT_EQ(PlaceWindow(small, {LEFT}, FRAME, AW, AH), small);
}

// A first window that the aspect-kept fit would leave below the board's design
// size either way is maximised (its normal place still the fit); one at least
// that large keeps the fit.
TEST(FirstWindowPlacementTest, MaximisedOnlyWhereTheFitIsBelowTheDesignSize)
{
    const WindowBorders openbox{20, 1, 1, 1};
    struct Case {
        const char* Name;
        Rectangle Usable;
        WindowBorders Borders;
        bool Maximized;
    };
    const Case cases[] = {
        {"Laptop1366Framed", {0, 0, 1366, 768}, openbox, true},
        {"Laptop1366WithPanel", {0, 0, 1366, 740}, FRAME, true},
        {"Laptop1366Unframed", {0, 0, 1366, 768}, {}, false},
        {"Square1024", {0, 0, 1024, 768}, {}, true},
        {"Portrait1080", {0, 0, 1080, 1920}, openbox, true},
        // The frame's room exactly the design size, then a pixel short of it across.
        {"ExactlyTheDesignSize", {0, 0, 1368, 789}, openbox, false},
        {"APixelNarrower", {0, 0, 1367, 789}, openbox, true},
        {"APixelLower", {0, 0, 1368, 788}, openbox, true},
        {"FullHd", {0, 0, 1920, 1080}, openbox, false},
        {"Qhd", {0, 0, 2560, 1440}, openbox, false},
        {"FullHdRightOfAnother", {1366, 40, 1920, 1040}, FRAME, false},
    };
    for (const Case& c : cases) {
        const WindowPlacement got = PlaceWindow(std::nullopt, {c.Usable}, c.Borders, AW, AH);
        const Rectangle fitted = FitWindow(c.Usable, c.Borders, AW, AH);
        EXPECT_EQ(got.Maximized, c.Maximized) << c.Name << ": the fit is " << Show(fitted);
        EXPECT_EQ(Show(got.Client), Show(fitted)) << c.Name << ": the normal place is the fit";
        EXPECT_EQ(got, FirstWindowPlacement(c.Usable, c.Borders, AW, AH)) << c.Name;
    }
}

// Framed only after the wait (a manager started after the game, as at log-in):
// the whole screen's window placed without a frame no longer fits, and is
// fitted as at a first start; one that still fits, or whose place the player
// chose, is left.
TEST(PlaceFramedLateTest, RefitsOnlyAWindowTheFrameLeftOffTheUsableArea)
{
    const Rectangle screen{0, 0, 1366, 768};
    const WindowBorders openbox{20, 1, 5, 1};
    const Rectangle unframed = PlaceWindow(std::nullopt, {screen}, {}, AW, AH).Client;
    const Rectangle framed{unframed.X + openbox.Left, unframed.Y + openbox.Top, unframed.Width, unframed.Height};
    ASSERT_FALSE(Inside(Frame(framed, openbox), screen)) << "the case the refit is for";
    const auto refit = PlaceFramedLate(framed, openbox, {screen}, false, AW, AH);
    ASSERT_TRUE(refit.has_value());
    EXPECT_EQ(*refit, PlaceWindow(std::nullopt, {screen}, openbox, AW, AH)) << "as at a first start";
    EXPECT_TRUE(Inside(Frame(refit->Client, openbox), screen)) << Show(refit->Client);

    EXPECT_EQ(PlaceFramedLate(framed, openbox, {screen}, true, AW, AH), std::nullopt) << "the player's place";
    const Rectangle fits{100, 100, 800, 450};
    EXPECT_EQ(PlaceFramedLate(fits, openbox, {screen}, false, AW, AH), std::nullopt);
    // Across two displays that together hold its frame: left too.
    const Rectangle across{1200, 100, 800, 450};
    EXPECT_EQ(PlaceFramedLate(across, openbox, {screen, {1366, 0, 1920, 1080}}, false, AW, AH), std::nullopt);
    EXPECT_EQ(PlaceFramedLate(framed, openbox, {}, false, AW, AH), std::nullopt) << "no display to fit it to";
}

// Un-maximised, a window keeps its size and place while every part of its frame
// is on some display; otherwise only what does not fit shrinks, and it slides
// onto the display that shows most of it.
TEST(FitRestoredWindowTest, KeepsWhatIsOnScreenAndFitsTheRestOntoOneDisplay)
{
    const WindowBorders frame{30, 4, 4, 4};
    const Rectangle screen{0, 0, 1024, 768};
    const Rectangle panelled{0, 40, 1024, 728}; // a 40 px panel on top
    const Rectangle hdLeft{0, 0, 1920, 1040};
    const Rectangle hdRight{1920, 0, 1920, 1040};
    struct Case {
        const char* Name;
        Rectangle Client;
        std::vector<Rectangle> Usable;
        std::optional<Rectangle> Expected;
    };
    const Case cases[] = {
        // The window manager put the normal bounds back with the frame below the screen.
        {"FrameOffTheBottom", {0, 40, 1024, 743}, {panelled}, Rectangle{4, 70, 1016, 694}},
        {"FrameOnlyOff", {4, 70, 1016, 698}, {panelled}, Rectangle{4, 70, 1016, 694}},
        {"FrameExactlyIn", {4, 70, 1016, 694}, {panelled}, std::nullopt},
        {"SmallAndInside", {200, 200, 640, 360}, {panelled}, std::nullopt},
        {"InsideTheSecond", {1500, 100, 800, 450}, {LEFT, RIGHT}, std::nullopt},
        {"AcrossTwoSideBySide", {1500, 200, 1000, 600}, {hdLeft, hdRight}, std::nullopt},
        {"AcrossUnequalDisplays", {1200, 100, 400, 300}, {LEFT, RIGHT}, std::nullopt},
        // Across both, but partly below the shorter one: onto the one that shows more.
        {"BelowTheShorterDisplay", {1300, 100, 1200, 700}, {LEFT, RIGHT}, Rectangle{1370, 100, 1200, 700}},
        // Left maximised at 1600 x 900 on a larger display.
        {"LargerThanTheOnlyDisplay", {100, 60, 1600, 900}, {screen}, Rectangle{4, 30, 1016, 734}},
        {"WiderThanTheOnlyDisplay", {-50, 100, 1200, 400}, {screen}, Rectangle{4, 100, 1016, 400}},
        {"PartlyOffTheRight", {700, 300, 640, 360}, {screen}, Rectangle{380, 300, 640, 360}},
        {"PartlyOffTheTopLeft", {-100, 10, 640, 360}, {screen}, Rectangle{4, 30, 640, 360}},
        {"OnNoDisplay", {5000, 100, 800, 450}, {LEFT, RIGHT}, Rectangle{562, 100, 800, 450}},
        {"NoDisplay", {0, 40, 1024, 743}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = FitRestoredWindow(c.Client, c.Usable, frame);
        EXPECT_EQ(got, c.Expected) << c.Name << ": got " << Show(got) << ", want " << Show(c.Expected);
        if (!got)
            continue;
        const auto area = std::find_if(c.Usable.begin(), c.Usable.end(),
                                       [&](const Rectangle& a) { return Inside(Frame(*got, frame), a); });
        ASSERT_NE(area, c.Usable.end()) << c.Name << ": part of the frame is off-screen";
        // A side the area has room for keeps its length; a longer one fills the room.
        const int roomW = area->Width - frame.Left - frame.Right;
        const int roomH = area->Height - frame.Top - frame.Bottom;
        EXPECT_EQ(got->Width, c.Client.Width <= roomW ? c.Client.Width : roomW) << c.Name;
        EXPECT_EQ(got->Height, c.Client.Height <= roomH ? c.Client.Height : roomH) << c.Name;
    }
}

// A window opened maximised asks for its normal place before the frame is known;
// a window manager that places the frame there brings it back one border off,
// and each start that saves that place would move it once more.
TEST(PlaceRestoredWindowTest, UndoesTheFrameTakenForTheClientAndFitsAsBefore)
{
    const WindowBorders openbox{20, 1, 1, 1};
    const Rectangle hd{0, 0, 1920, 1080};
    const Rectangle asked{100, 100, 1000, 562};
    struct Case {
        const char* Name;
        Rectangle Restored;
        std::optional<Rectangle> Asked;
        std::vector<Rectangle> Usable;
        std::optional<Rectangle> Expected;
    };
    const Case cases[] = {
        {"FrameWhereTheClientWasAsked", {101, 120, 1000, 562}, asked, {hd}, asked},
        {"FrameWhereTheClientWasAskedNoDisplay", {101, 120, 1000, 562}, asked, {}, asked},
        // The window manager kept the size its own way: only the place is put back.
        {"ShiftedAndResized", {101, 120, 900, 500}, asked, {hd}, Rectangle{100, 100, 900, 500}},
        {"ClientWhereItWasAsked", asked, asked, {hd}, std::nullopt},
        {"PlacedElsewhere", {300, 220, 1000, 562}, asked, {hd}, std::nullopt},
        {"ShiftedOnlyAcross", {101, 100, 1000, 562}, asked, {hd}, std::nullopt},
        // Maximised after a normal start: that place was asked with the frame known.
        {"NothingAskedBeforeTheFrame", {101, 120, 1000, 562}, std::nullopt, {hd}, std::nullopt},
        // Asked with the title bar above the display: the asked place is fitted.
        {"AskedPlaceOffTheTop",
         {101, 25, 1000, 562},
         Rectangle{100, 5, 1000, 562},
         {hd},
         Rectangle{100, 20, 1000, 562}},
        {"ShiftedFrameOffTheBottom",
         {101, 620, 1000, 562},
         Rectangle{100, 600, 1000, 562},
         {hd},
         Rectangle{100, 517, 1000, 562}},
        {"NotShiftedFrameOffTheBottom", {100, 620, 1000, 562}, asked, {hd}, Rectangle{100, 517, 1000, 562}},
    };
    for (const Case& c : cases) {
        const auto got = PlaceRestoredWindow(c.Restored, c.Asked, c.Usable, openbox);
        EXPECT_EQ(got, c.Expected) << c.Name << ": got " << Show(got) << ", want " << Show(c.Expected);
    }
}

// ---- when the restored window is fitted

using Step = RestoreSettling::Step;
using std::chrono::milliseconds;

// For readable failures: gtest would print the enumeration's bytes.
std::string_view Name(Step step)
{
    switch (step) {
    case Step::Wait:
        return "wait";
    case Step::FitNow:
        return "fit now";
    case Step::Done:
        break;
    }
    return "done";
}

struct SettleFrame {
    int Ms; // since the restore
    Rectangle Bounds;
    bool Held;
    Step Expected;
};

struct SettleCase {
    const char* Name;
    std::vector<SettleFrame> Frames;
};

void PrintTo(const SettleCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RestoreSettlingTest : public ::testing::TestWithParam<SettleCase> {};

const RestoreSettling::Clock::time_point RESTORED_AT =
    RestoreSettling::Clock::time_point{} + std::chrono::hours(1);
const Rectangle MAXIMISED{0, 30, 1024, 738};
const Rectangle NORMAL{4, 30, 1016, 734};
const Rectangle DRAGGED{200, 130, 1016, 734};
const int SETTLE_MS =
    static_cast<int>(std::chrono::duration_cast<milliseconds>(RestoreSettling::SETTLE_TIME).count());
const int GIVE_UP_MS =
    static_cast<int>(std::chrono::duration_cast<milliseconds>(RestoreSettling::GIVE_UP_TIME).count());

TEST_P(RestoreSettlingTest, FitsOnceTheWindowManagerIsDoneAndNeverOverTheDrag)
{
    RestoreSettling settling;
    settling.Start(RESTORED_AT);
    for (const SettleFrame& f : GetParam().Frames) {
        const Step got = settling.Next(f.Bounds, f.Held, RESTORED_AT + milliseconds(f.Ms));
        EXPECT_EQ(Name(got), Name(f.Expected)) << "at " << f.Ms << " ms";
        EXPECT_EQ(settling.IsActive(), got == Step::Wait) << "at " << f.Ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, RestoreSettlingTest,
                         ::testing::Values(
                             // The window manager takes a frame to put the normal bounds back.
                             SettleCase{"FitsWhenStill",
                                        {{0, MAXIMISED, false, Step::Wait},
                                         {16, NORMAL, false, Step::Wait},
                                         {16 + SETTLE_MS - 1, NORMAL, false, Step::Wait},
                                         {16 + SETTLE_MS, NORMAL, false, Step::FitNow},
                                         {32 + SETTLE_MS, NORMAL, false, Step::Done}}},
                             SettleCase{"DraggedBeforeTheFit",
                                        {{0, NORMAL, false, Step::Wait},
                                         {50, NORMAL, true, Step::Wait},
                                         {66, DRAGGED, true, Step::Done},
                                         {66 + SETTLE_MS, DRAGGED, false, Step::Done}}},
                             // The last move and the release between two frames.
                             SettleCase{"DropBetweenFrames",
                                        {{0, NORMAL, false, Step::Wait},
                                         {16, NORMAL, true, Step::Wait},
                                         {32, DRAGGED, false, Step::Done}}},
                             // Pressed on the window without moving it: the fit waits for the release.
                             SettleCase{"HeldWithoutMoving",
                                        {{0, NORMAL, false, Step::Wait},
                                         {16, NORMAL, true, Step::Wait},
                                         {16 + 2 * SETTLE_MS, NORMAL, true, Step::Wait},
                                         {32 + 2 * SETTLE_MS, NORMAL, false, Step::FitNow}}},
                             SettleCase{"HeldPastTheDeadline",
                                        {{0, NORMAL, true, Step::Wait},
                                         {GIVE_UP_MS - 1, NORMAL, true, Step::Wait},
                                         {GIVE_UP_MS, NORMAL, false, Step::Done}}},
                             SettleCase{"MovedJustBeforeTheDeadline",
                                        {{0, MAXIMISED, false, Step::Wait},
                                         {GIVE_UP_MS - 1, NORMAL, false, Step::Wait},
                                         {GIVE_UP_MS + SETTLE_MS, NORMAL, false, Step::Done}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RestoreSettlingStartTest, OnlyAStartedRestoreIsFittedAndEachStartsAfresh)
{
    RestoreSettling settling;
    EXPECT_EQ(Name(settling.Next(NORMAL, false, RESTORED_AT)), Name(Step::Done)) << "not started";
    settling.Start(RESTORED_AT);
    EXPECT_EQ(Name(settling.Next(NORMAL, true, RESTORED_AT)), Name(Step::Wait));
    settling.Stop();
    EXPECT_EQ(Name(settling.Next(NORMAL, false, RESTORED_AT + milliseconds(SETTLE_MS))), Name(Step::Done))
        << "stopped";
    // A later restore: the bounds the first one saw are no drag.
    const auto later = RESTORED_AT + std::chrono::seconds(10);
    settling.Start(later);
    EXPECT_EQ(Name(settling.Next(DRAGGED, true, later)), Name(Step::Wait));
    EXPECT_EQ(Name(settling.Next(DRAGGED, false, later + milliseconds(SETTLE_MS))), Name(Step::FitNow));
}

// ---- the place kept across starts

// A window manager as SDL reports it under openbox: a window mapped maximised
// takes the client place it asked for as its frame's; a change reaches the host
// with the bounds and flags already new; a place the host sets itself is not
// reported back. Some window managers report the maximised bounds before the
// state. The host's part is played as GameHost plays it.
class FakeDesktop {
public:
    enum class Step { Unmaximise, Maximise, Settle };

    FakeDesktop(Rectangle usable, bool boundsBeforeState)
        : usable(usable), boundsBeforeState(boundsBeforeState)
    {
    }

    // One start from the file's text, the steps, then quit: the text saved.
    std::string Run(const std::string& file, const std::vector<Step>& steps)
    {
        const auto saved = ParseWindowPlacement(file);
        const WindowPlacement placed = PlaceWindow(saved, {usable}, {}, 16, 9);
        WindowPlaceKeeper keeper(placed);
        normal = {placed.Client.X + BORDERS.Left, placed.Client.Y + BORDERS.Top, placed.Client.Width,
                  placed.Client.Height};
        maximized = placed.Maximized;
        const Rectangle framed = PlaceWindow(saved, {usable}, BORDERS, 16, 9).Client;
        keeper.PlacedWithFrame(framed, maximized);
        if (!maximized)
            normal = framed;
        bool settling = false;
        for (Step step : steps) {
            switch (step) {
            case Step::Unmaximise:
                if (!maximized)
                    break;
                maximized = false;
                if (keeper.Restored(State()))
                    settling = true;
                keeper.Reported(normal, State());
                break;
            case Step::Maximise:
                if (maximized)
                    break;
                if (boundsBeforeState)
                    keeper.Reported(Maximised(), State());
                maximized = true;
                keeper.Maximized(Maximised());
                keeper.Reported(Maximised(), State());
                break;
            case Step::Settle:
                if (!settling || maximized)
                    break;
                settling = false;
                if (const auto fitted = keeper.FitRestored(normal, {usable}, BORDERS))
                    normal = *fitted;
                shown.push_back(normal);
                break;
            }
        }
        keeper.Closing(maximized ? Maximised() : normal, State(), settling, {usable}, BORDERS);
        return FormatWindowPlacement(keeper.Placement());
    }

    // Where the window stood after each fitted restore.
    std::vector<Rectangle> shown;

private:
    static constexpr WindowBorders BORDERS{20, 1, 1, 1};
    WindowState State() const { return {maximized, false, false}; }
    Rectangle Maximised() const
    {
        return {usable.X, usable.Y + BORDERS.Top - 1, usable.Width, usable.Height - BORDERS.Top + 1};
    }

    Rectangle usable;
    bool boundsBeforeState;
    Rectangle normal; // the client's normal bounds, as the window manager keeps them
    bool maximized = false;
};

struct KeptPlaceCase {
    const char* Name;
    bool StartMaximized;
    std::vector<FakeDesktop::Step> Steps;
    bool LeftMaximized;
};

void PrintTo(const KeptPlaceCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WindowPlaceKeeperTest : public ::testing::TestWithParam<KeptPlaceCase> {};

// Whatever the order of maximising, un-maximising and quitting, start after
// start, the window stands and is saved where the player left it.
TEST_P(WindowPlaceKeeperTest, SavesTheNormalPlaceWhereThePlayerLeftIt)
{
    const KeptPlaceCase& c = GetParam();
    const struct {
        Rectangle Usable;
        Rectangle Left;
    } desktops[] = {{{0, 0, 1366, 768}, {100, 100, 800, 450}}, {{0, 0, 1920, 1080}, {322, 220, 1280, 720}}};
    for (const auto& d : desktops) {
        for (bool boundsBeforeState : {false, true}) {
            const std::string want = FormatWindowPlacement({d.Left, c.LeftMaximized});
            std::string file = FormatWindowPlacement({d.Left, c.StartMaximized});
            FakeDesktop desktop(d.Usable, boundsBeforeState);
            for (int start = 1; start <= 3; ++start) {
                file = desktop.Run(file, c.Steps);
                ASSERT_EQ(file, want)
                    << "start " << start << " on " << d.Usable.Width << "x" << d.Usable.Height
                    << (boundsBeforeState ? ", bounds before the state" : "");
            }
            for (const Rectangle& shown : desktop.shown)
                EXPECT_EQ(Show(shown), Show(d.Left)) << "un-maximised on " << d.Usable.Width;
        }
    }
}

using enum FakeDesktop::Step;

INSTANTIATE_TEST_SUITE_P(
    Orders, WindowPlaceKeeperTest,
    ::testing::Values(
        KeptPlaceCase{"MaximisedStartUnmaximiseMaximiseClose", true, {Unmaximise, Settle, Maximise}, true},
        KeptPlaceCase{"MaximisedStartUnmaximiseClose", true, {Unmaximise, Settle}, false},
        KeptPlaceCase{"MaximisedStartUnmaximiseCloseBeforeTheFit", true, {Unmaximise}, false},
        KeptPlaceCase{"MaximisedStartClose", true, {}, true},
        KeptPlaceCase{"MaximisedStartTwiceUnmaximised",
                      true,
                      {Unmaximise, Settle, Maximise, Unmaximise, Settle},
                      false},
        KeptPlaceCase{
            "MaximisedAgainBeforeTheFit", true, {Unmaximise, Maximise, Unmaximise, Settle, Maximise}, true},
        KeptPlaceCase{"NormalStartMaximiseUnmaximise", false, {Maximise, Unmaximise, Settle}, false},
        KeptPlaceCase{"NormalStartMaximiseClose", false, {Maximise}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- the file

class WindowPlacementFileTest : public ::testing::Test {
protected:
    void SetUp() override { Log::SetFile((dir.Path() / "log.txt").string()); }
    void TearDown() override { Log::SetFile(""); }
    std::string LogText() { return testsupport::ReadFile(dir.Path() / "log.txt"); }

    testsupport::TempDir dir;
    std::filesystem::path file = dir.Path() / "data" / "window-placement";
};

TEST_F(WindowPlacementFileTest, RoundTripsThroughAFileWrittenWhole)
{
    EXPECT_EQ(LoadWindowPlacement(file), std::nullopt);
    EXPECT_EQ(LogText(), "") << "a first start is no damage";
    for (const WindowPlacement& p :
         {WindowPlacement{{-1200, 35, 1271, 715}, false}, WindowPlacement{{1430, 70, 1792, 1008}, true}}) {
        ASSERT_TRUE(SaveWindowPlacement(file, p));
        EXPECT_EQ(LoadWindowPlacement(file), p);
    }
    EXPECT_FALSE(std::filesystem::exists(AtomicFile::BackupPath(file)));
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "window-placement") << "a temporary file was left behind";
}

TEST_F(WindowPlacementFileTest, DamagedTextIsRefused)
{
    const std::string good = "x=10\ny=20\nwidth=800\nheight=450\nmaximized=0\n";
    ASSERT_TRUE(ParseWindowPlacement(good));
    EXPECT_EQ(ParseWindowPlacement("y=20\r\nx=10\r\nmaximized=1\r\nheight=450\r\nwidth=800\r\n"),
              (WindowPlacement{{10, 20, 800, 450}, true}))
        << "order and line ends do not matter";
    for (const char* bad :
         {"", "x=10\ny=20\nwidth=800\nheight=450\n", "x=10\nx=11\ny=20\nwidth=800\nheight=450\nmaximized=0",
          "x=ten\ny=20\nwidth=800\nheight=450\nmaximized=0",
          "x=10\ny=20\nwidth=800px\nheight=450\nmaximized=0",
          "x=10\ny=20\nwidth=100\nheight=450\nmaximized=0", "x=10\ny=20\nwidth=800\nheight=450\nmaximized=2",
          "x=10\ny=20\nwidth=99999999999\nheight=450\nmaximized=0",
          "x=10\ny=20\nwidth=800\nheight=450\nmaximized=0\njunk",
          "x=\ny=20\nwidth=800\nheight=450\nmaximized=0",
          "x=-2000000\ny=20\nwidth=800\nheight=450\nmaximized=0",
          "x=-2147483648\ny=20\nwidth=800\nheight=450\nmaximized=0",
          "x=10\ny=-2147483648\nwidth=800\nheight=450\nmaximized=0"})
        EXPECT_EQ(ParseWindowPlacement(bad), std::nullopt) << bad;
}

TEST_F(WindowPlacementFileTest, ADamagedFileIsIgnoredWithALogLine)
{
    std::filesystem::create_directories(file.parent_path());
    AtomicFile::Write(file, std::string("x=10\ny=\0\x01", 9));
    EXPECT_EQ(LoadWindowPlacement(file), std::nullopt);
    EXPECT_NE(LogText().find("damaged"), std::string::npos) << LogText();
    // The next save replaces it.
    ASSERT_TRUE(SaveWindowPlacement(file, {{10, 20, 800, 450}, false}));
    EXPECT_EQ(LoadWindowPlacement(file), (WindowPlacement{{10, 20, 800, 450}, false}));
}

} // namespace
