// The board screen's tables and timings, driven through the real screen on the recorder.
#include <gtest/gtest.h>

#include <cmath>

#include "BoardSession.h"
#include "framework/services/SettingsValue.h"
#include "game/model/ModelTestHelpers.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

using namespace game::model;
using boardtest::BoardSession;
using framework::GameButtonState;
using game::ui::GameModelUI;
using game::ui::GestureState;
using modeltest::Lay;
using platform::TimeSpan;
using platform::Vector2;
using S = VelmoraGameState;
// A first lay of {5, 6, L} leaves the 6 open at the left end, which is why the tests below play
// [6|2] there and then expect a 2 at openLeft.
constexpr auto L = TileChainEnd::Left;
constexpr auto R = TileChainEnd::Right;
constexpr auto B = TileChainEnd::Bottom;
constexpr auto MUG = VelmoraGameType::Muggins;
constexpr auto BLK = VelmoraGameType::Block;
constexpr auto DRW = VelmoraGameType::Draw;

namespace {

// A session whose board shows a started game, then a position set by hand: hands in
// seat order (seat 0 human), tiles on the board, the boneyard (last on top), the active
// seat and the state. Not the first round, so any tile may open.
struct Board {
    // The game is started here because Set edits a running game rather than building one. By
    // default it is a two-player Draw game.
    explicit Board(VelmoraGameType type = DRW, int players = 2) : session(Settings(type, players))
    {
        session.StartGame();
    }

    // Static, so the initialiser of session can call it before there is a complete Board, and so a
    // test can build its own BoardSession, with another window size, from the same settings.
    static GameSettings Settings(VelmoraGameType type, int players)
    {
        GameSettings s;
        s.GameType = type;
        s.PlayerCount = players;
        return s;
    }

    // Overwrites the running game in place. There must be no more hands than seats, since each
    // hand is copied to the player of the same index; a seat without a hand in the list keeps the
    // one it had. The returned reference belongs to session and is good only as long as this Board
    // lives.
    GameModelUI& Set(std::vector<std::vector<Tile>> hands, std::vector<Lay> lays, std::vector<Tile> deck = {},
                     int active = 0, S state = S::AskForPlayerMove)
    {
        GameModelUI& m = session.Board();
        m.roundNumber = 1;
        for (size_t i = 0; i < hands.size(); ++i)
            m.players[i].hand = hands[i];
        // A fresh board drops whatever the started game had laid. The flag comes from the running
        // game's own type, so the position follows the variant given to the constructor.
        m.gameBoard = std::make_unique<GameBoard>(m.gameType == VelmoraGameType::Muggins);
        modeltest::LayAll(*m.gameBoard, lays);
        m.deck = deck;
        m.activePlayerIndex = active;
        m.gameState = state;
        // Waits are counted from here. A remainder left by the started game would make the timing
        // tests leave their state some frames early.
        m.stateTimer = TimeSpan::Zero();
        // This and the header counts are derived from the hands, the board and the active seat, so
        // both calls come after those are in place. Called earlier, they would describe the dealt
        // game instead of the position set here.
        m.PrepareAvailableTilesIndexList();
        m.InitPlayerHandSize();
        return m;
    }

    GameModelUI& M() { return session.Board(); }
    platform::RecordingGraphicsDevice& Recorder() { return *session.Host().Recorder(); }

    // Draw calls of one frame that used the texture.
    std::vector<platform::RecordedDraw> DrawsOf(const std::string& key,
                                                const platform::InputSnapshot& input = {})
    {
        // Clearing first limits the result to a single frame. That frame is a real one: it handles
        // the input and advances the timers, so two calls in a row can see different states of the
        // game.
        Recorder().Reset();
        session.Frame(input);
        std::vector<platform::RecordedDraw> found;
        for (const auto& d : Recorder().Draws())
            if (d.TextureName == key)
                found.push_back(d);
        return found;
    }

    BoardSession session;
};

// Corners 0 and 2 lie opposite each other, so their midpoint is the middle of the quad even when
// it is rotated, whatever origin the draw used.
Vector2 Centre(const platform::RecordedDraw& d)
{
    return (d.Corners[0] + d.Corners[2]) * 0.5f;
}

// Where the board holds a tile.
BoardVector PlaceOf(const GameModel& m, const Tile& tile)
{
    // Tiles that have no position yet are passed over. A miss records a non-fatal failure and
    // returns a default vector, because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    for (const Tile& t : m.gameBoard->HorizonatalChain())
        if (t == tile && t.TilePosition)
            return t.TilePosition->Position;
    ADD_FAILURE() << tile.ToString() << " is not on the board";
    return {};
}

} // namespace

// ---- Buttons -------------------------------------------------------------------------------------

struct ButtonCase {
    // Becomes the suffix of the generated test name, so it has to be unique within the table and
    // made of letters, digits or underscores.
    const char* Name;
    VelmoraGameType Type;
    std::vector<Tile> Hand; // the human's
    std::vector<Tile> Deck;
    // Seat 0 is the human; the row with 1 here checks the buttons while a computer is to move.
    int Active;
    S State;
    // The expected states before anything is tapped.
    GameButtonState Draw, Pass;
};

class DrawAndPassButtons : public ::testing::TestWithParam<ButtonCase> {};

// Checks both states first and then taps the draw button through the real input path, so a state
// that looks right but is not honoured by the press handling fails as well.
TEST_P(DrawAndPassButtons, FollowWhatTheHumanMayDo)
{
    const ButtonCase& c = GetParam();
    Board b(c.Type);
    // The table shows 5 and 6.
    GameModelUI& m = b.Set({c.Hand, {Tile(0, 0)}}, {{5, 6, L}}, c.Deck, c.Active, c.State);
    EXPECT_EQ(m.GetButtonState(GameModelUI::DRAW_BUTTON), c.Draw);
    EXPECT_EQ(m.GetButtonState(GameModelUI::PASS_BUTTON), c.Pass);
    // Pressing a button that is not clickable changes nothing; a clickable one acts.
    const auto deck = m.deck.size();
    // Taken before the tap. In the MustDraw row the tap moves [3|3] from the boneyard to the hand,
    // which grows from 1 tile to 2; in the other rows the boneyard has to keep its size.
    const auto hand = m.players[0].hand.size();
    b.session.Tap(m.Buttons[GameModelUI::DRAW_BUTTON]->Center);
    if (c.Draw == GameButtonState::ClickableNormal)
        EXPECT_EQ(m.players[0].hand.size(), hand + 1);
    else
        EXPECT_EQ(m.deck.size(), deck);
}

// With 5 and 6 open, [1|2] fits nowhere and [6|2] fits the 6. A stuck human is offered the draw
// button if the boneyard has a tile and the variant allows drawing, and otherwise the pass button.
// When it is not the human's decision, or a tile can be played, draw is shown grey and pass is
// hidden.
INSTANTIATE_TEST_SUITE_P(Table, DrawAndPassButtons,
                         ::testing::Values(ButtonCase{"MustDraw",
                                                      DRW,
                                                      {Tile(1, 2)},
                                                      {Tile(3, 3)},
                                                      0,
                                                      S::AskForPlayerMove,
                                                      GameButtonState::ClickableNormal,
                                                      GameButtonState::NonClickableInvisible},
                                           ButtonCase{"MustPassBoneyardEmpty",
                                                      DRW,
                                                      {Tile(1, 2)},
                                                      {},
                                                      0,
                                                      S::AskForPlayerMove,
                                                      GameButtonState::NonClickableInvisible,
                                                      GameButtonState::ClickableNormal},
                                           ButtonCase{"MustPassInBlock",
                                                      BLK,
                                                      {Tile(1, 2)},
                                                      {Tile(3, 3)},
                                                      0,
                                                      S::AskForPlayerMove,
                                                      GameButtonState::NonClickableInvisible,
                                                      GameButtonState::ClickableNormal},
                                           ButtonCase{"CanPlay",
                                                      MUG,
                                                      {Tile(6, 2)},
                                                      {Tile(3, 3)},
                                                      0,
                                                      S::AskForPlayerMove,
                                                      GameButtonState::NonClickableGrey,
                                                      GameButtonState::NonClickableInvisible},
                                           ButtonCase{"ComputerToMove",
                                                      DRW,
                                                      {Tile(1, 2)},
                                                      {Tile(3, 3)},
                                                      1,
                                                      S::AskForPlayerMove,
                                                      GameButtonState::NonClickableGrey,
                                                      GameButtonState::NonClickableInvisible},
                                           ButtonCase{"PassShowing",
                                                      DRW,
                                                      {Tile(1, 2)},
                                                      {},
                                                      0,
                                                      S::ShowPlayerPass,
                                                      GameButtonState::NonClickableGrey,
                                                      GameButtonState::NonClickableInvisible}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BoardRename, AnAnswerAfterTheScreenIsGoneReachesNothing)
{
    // The platform keeps its text-entry dialog longer than the board lives.
    std::shared_ptr<boardtest::FakeInputDialog> kept;
    {
        // The inner scope destroys the whole session, board included, while the shared pointer
        // copied below keeps the dialog alive.
        BoardSession s;
        kept = s.Helper.Dialog;
        ASSERT_NE(kept, nullptr);
        kept->SetInputValue(0, "Late");
    }
    // Both answers run with the board already gone, so a callback that still reached for it would
    // touch destroyed memory. On a living board a rejection puts the stored name back in the box;
    // here the typed text staying as it was shows that nothing answered.
    kept->Accept();
    kept->Reject();
    EXPECT_EQ(kept->GetInputValue(0), "Late");
}

TEST(BoardButtons, NameAreasFollowThePlayerCountAndTheTutorialButtonsItsPages)
{
    using BS = GameButtonState;
    // The header has one set of name areas for two players and another for three or four. With 3
    // players the first three areas of the larger set react and the fourth does not; with 4 all
    // four do. The areas take presses without being drawn, hence ClickableInvisible.
    for (int count : {2, 3, 4}) {
        Board b(MUG, count);
        GameModelUI& m = b.M();
        const BS two = count == 2 ? BS::ClickableInvisible : BS::NonClickableInvisible;
        const BS more = count > 2 ? BS::ClickableInvisible : BS::NonClickableInvisible;
        EXPECT_EQ(m.GetButtonState(GameModelUI::TWO_PLAYER_NAME_1), two);
        EXPECT_EQ(m.GetButtonState(GameModelUI::TWO_PLAYER_NAME_2), two);
        for (int i : {GameModelUI::MORE_PLAYER_NAME_1, GameModelUI::MORE_PLAYER_NAME_2,
                      GameModelUI::MORE_PLAYER_NAME_3})
            EXPECT_EQ(m.GetButtonState(i), more);
        EXPECT_EQ(m.GetButtonState(GameModelUI::MORE_PLAYER_NAME_4),
                  count == 4 ? BS::ClickableInvisible : BS::NonClickableInvisible);
        // Outside the tutorial both page buttons are hidden, not merely grey.
        EXPECT_EQ(m.GetButtonState(GameModelUI::NEXT_BUTTON), BS::NonClickableInvisible);
        EXPECT_EQ(m.GetButtonState(GameModelUI::PREVIOUS_BUTTON), BS::NonClickableInvisible);
    }
    Board b;
    // The page is set by hand. On Welcome the previous button is visible but grey, and on DrawInfo
    // it can be pressed.
    b.M().gameState = S::ShowTutorial;
    b.M().tutorialState = TutorialState::Welcome;
    EXPECT_EQ(b.M().GetButtonState(GameModelUI::NEXT_BUTTON), BS::ClickableNormal);
    EXPECT_EQ(b.M().GetButtonState(GameModelUI::PREVIOUS_BUTTON), BS::NonClickableGrey);
    b.M().tutorialState = TutorialState::DrawInfo;
    EXPECT_EQ(b.M().GetButtonState(GameModelUI::PREVIOUS_BUTTON), BS::ClickableNormal);
}

// ---- Hand and drag and drop ----------------------------------------------------------------------

struct SlotCase {
    int HandSize;
    // A horizontal position in design coordinates, the same space as HandStartPosition.
    float X;
    // An index into the hand, or -1 when the press hits no tile.
    int Slot;
};

class HandHitTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(HandHitTest, PicksTheSlotUnderThePress)
{
    const SlotCase& c = GetParam();
    Board b;
    std::vector<Tile> hand;
    // The values only have to give distinct tiles that are easy to make; the hit test depends on
    // the number of tiles in the hand. For seven tiles the loop yields [0|2], [1|3] and so on up
    // to [6|1].
    for (int i = 0; i < c.HandSize; ++i)
        hand.emplace_back(i % 7, (i + 2) % 7);
    b.Set({hand, {Tile(0, 0)}}, {});
    EXPECT_EQ(b.M().HandSlotAt(c.X), c.Slot);
}

// The edges are not symmetrical. With seven tiles a press at 400, well left of the row, still
// picks slot 0, while on the right 880 still counts as slot 6 and 910 misses. A single tile is hit
// at 683 but not at 740, and an empty hand gives -1 even in the middle.
INSTANTIATE_TEST_SUITE_P(Table, HandHitTest,
                         ::testing::Values(SlotCase{7, 523, 0}, SlotCase{7, 840, 6}, SlotCase{7, 400, 0},
                                           SlotCase{7, 600, 1}, SlotCase{7, 880, 6}, SlotCase{7, 910, -1},
                                           SlotCase{1, 683, 0}, SlotCase{1, 740, -1}, SlotCase{0, 683, -1}));

// Goes through one drag after another on the same board: a refused lift, a drag dropped out of
// reach and a successful play. The frames without input between them let go of the pointer, so
// that the next press counts as a new one.
TEST(BoardDrag, OnlyAPlayableTileLiftsAndOnlyAHighlightedEndTakesIt)
{
    Board b(DRW);
    // The table shows 5 (left) and 6 (right); [0|1] cannot be played, [6|2] can.
    GameModelUI& m = b.Set({{Tile(0, 1), Tile(6, 2)}, {Tile(0, 0)}}, {{5, 6, L}}, {Tile(4, 4)});
    b.session.Frame();
    // The list holds indices into the hand, not tiles, so 1 stands for [6|2].
    ASSERT_EQ(m.availableHumanPlayerTiles, std::vector<int>{1});
    // The middle of slot 0 in design coordinates; 708 is the height at which the hand is drawn.
    const Vector2 x0(m.HandStartPosition().X, 708);
    b.session.Frame(b.session.Mouse(x0, true));
    EXPECT_EQ(m.gState, GestureState::Inactive) << "an unplayable tile lifted";
    b.session.Frame(b.session.Mouse(x0, false));
    b.session.Frame();

    // Neighbouring slots are 55 apart, so this is the middle of slot 1.
    const Vector2 tile1 = x0 + Vector2(55, 0);
    b.session.Frame(b.session.Mouse(tile1, true));
    ASSERT_EQ(m.gState, GestureState::DraggingPiece);
    // [6|2] has one legal place here, since its 2 matches neither open value.
    ASSERT_EQ(m.tileAvailablePositions.size(), 1u);
    // Legal places are kept in board units, while the pointer helpers take design coordinates, so
    // the place has to be converted first. The view does not move during the test, which keeps
    // this point usable for the later drag.
    const Vector2 end = m.BoardToScreen(m.tileAvailablePositions[0].Position);
    // 124 px from the end highlights it; 125 px does not.
    b.session.Frame(b.session.Mouse(end + Vector2(0, 125), true));
    EXPECT_FALSE(m.hightlightPosition.has_value());
    // The offset is purely vertical, so it equals the distance: 125 is already too far and 124 is
    // close enough.
    b.session.Frame(b.session.Mouse(end + Vector2(0, 124), true));
    ASSERT_TRUE(m.hightlightPosition.has_value());
    EXPECT_EQ(m.addToChainEnd, std::optional<TileChainEnd>(L));
    // The dragged tile stays under the pointer. Highlighting an end does not snap it there.
    EXPECT_EQ(m.dragPosition, end + Vector2(0, 124));
    // Dragged back out of reach and dropped: the tile goes home.
    b.session.Frame(b.session.Mouse(end + Vector2(0, 200), true));
    b.session.Frame(b.session.Mouse(end + Vector2(0, 200), false));
    EXPECT_EQ(m.players[0].hand.size(), 2u);
    EXPECT_FALSE(m.draggingTile.has_value());
    EXPECT_TRUE(m.tileAvailablePositions.empty());
    b.session.Frame();

    // Slot 1 still holds [6|2] because the failed drop put it back. After the play the 6 is
    // covered and the 2 becomes the open left value.
    b.session.Drag(tile1, end);
    EXPECT_EQ(m.players[0].hand, std::vector<Tile>{Tile(0, 1)});
    EXPECT_EQ(m.gameBoard->openLeft->Value(), 2);
    b.session.Frame();
    EXPECT_EQ(m.gameState, S::AskForPlayerMove) << "the human's play is not animated";
    EXPECT_EQ(m.activePlayerIndex, 1);
}

TEST(BoardDrag, ADropAfterTheTurnHasGoneReturnsTheTile)
{
    Board b(DRW);
    GameModelUI& m = b.Set({{Tile(6, 2)}, {Tile(0, 0)}}, {{5, 6, L}}, {Tile(4, 4)});
    b.session.Frame();
    const Vector2 from(m.HandStartPosition().X, 708);
    b.session.Frame(b.session.Mouse(from, true));
    // Uses at(), so a lift that found no legal place ends this test with an exception instead of
    // reading past the end of an empty vector.
    const Vector2 end = m.BoardToScreen(m.tileAvailablePositions.at(0).Position);
    b.session.Frame(b.session.Mouse(end, true));
    ASSERT_TRUE(m.addToChainEnd.has_value());
    // The end is still highlighted at this point, so the drop has to be refused on the strength of
    // the turn alone.
    m.activePlayerIndex = 1; // say, the turn moved on while the finger was down
    b.session.Frame(b.session.Mouse(end, false));
    EXPECT_EQ(m.players[0].hand.size(), 1u);
    EXPECT_EQ(m.gameBoard->HorizonatalChain().size(), 1u);
}

// A drag held over a highlighted end when the window loses the focus plays
// nothing: the tile goes back to the hand and can be played afterwards.
TEST(BoardDrag, AFocusLossDuringADragReturnsTheTile)
{
    Board b(DRW);
    GameModelUI& m = b.Set({{Tile(6, 2)}, {Tile(0, 0)}}, {{5, 6, L}}, {Tile(4, 4)});
    b.session.Frame();
    const Vector2 from(m.HandStartPosition().X, 708);
    b.session.Frame(b.session.Mouse(from, true));
    const Vector2 end = m.BoardToScreen(m.tileAvailablePositions.at(0).Position);
    b.session.Frame(b.session.Mouse(end, true));
    ASSERT_TRUE(m.addToChainEnd.has_value());
    // MouseCancelledAt takes window coordinates, unlike the session's Mouse helper, which takes
    // design coordinates.
    const Vector2 w = b.session.ToWindow(end);
    // The pointer is still over the highlighted end, where an ordinary release would play the
    // tile. A cancelled press has to end the drag without that effect.
    b.session.Frame(sample::MouseCancelledAt(w.X, w.Y));
    EXPECT_EQ(m.players[0].hand.size(), 1u);
    EXPECT_FALSE(m.draggingTile.has_value());
    EXPECT_EQ(m.gameBoard->HorizonatalChain().size(), 1u);
    b.session.Frame();
    // The hand is back to one tile, so slot 0 is where it was. A full drag that now succeeds shows
    // that the cancelled one left no state behind.
    b.session.Drag(from, end);
    EXPECT_TRUE(m.players[0].hand.empty());
}

// ---- Camera -----------------------------------------------------------------------------------------

struct CameraCase {
    // The view as set by hand, followed by what the limits are expected to make of it.
    float Scale;
    Vector2 Center;
    float ExpectScale;
    Vector2 ExpectCenter;
};

class CameraLimits : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraLimits, KeepTheBoardInReach)
{
    const CameraCase& c = GetParam();
    Board b;
    GameModelUI& m = b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {{5, 6, L}});
    // The fields are set and the limit function is called directly, with no frame in between, so
    // input and animation have no say in the result.
    m.screenScale = c.Scale;
    m.screenCenter = c.Center;
    m.ConstrainCameraBounds();
    EXPECT_FLOAT_EQ(m.screenScale, c.ExpectScale);
    EXPECT_EQ(m.screenCenter, c.ExpectCenter);
    // Before the first tile the view always snaps back.
    b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {});
    m.screenScale = c.Scale;
    m.screenCenter = c.Center;
    m.ConstrainCameraBounds();
    EXPECT_FLOAT_EQ(m.screenScale, 1.5f);
    EXPECT_EQ(m.screenCenter, Vector2(683, 324));
}

// The rows show zoom held between 1.0 and 1.5, and the centre between 85 and 1281 across and 100
// and 515 down. Row two goes from (10, 50) to (85, 100). In the last row each broken number falls
// back on its own: the zoom becomes 1.5 and X becomes 683, while the valid Y of 300 stays.
INSTANTIATE_TEST_SUITE_P(Table, CameraLimits,
                         ::testing::Values(CameraCase{1.2f, {500, 300}, 1.2f, {500, 300}},
                                           CameraCase{2.0f, {10, 50}, 1.5f, {85, 100}},
                                           CameraCase{0.5f, {2000, 900}, 1.0f, {1281, 515}},
                                           CameraCase{
                                               std::nanf(""), {std::nanf(""), 300}, 1.5f, {683, 300}}));

namespace {

// Builds one touch. Without a previous point it is a finger that has just landed; with one, the
// screen can work out how far the finger moved since the last frame.
platform::TouchLocation Finger(int id, platform::TouchLocationState state, Vector2 at,
                               std::optional<Vector2> before)
{
    platform::TouchLocation t = sample::Touch(id, state, at);
    if (before) {
        t.HasPrevious = true;
        t.PreviousPosition = *before;
        t.PreviousState = platform::TouchLocationState::Moved;
    }
    return t;
}

platform::InputSnapshot Fingers(std::vector<platform::TouchLocation> touches)
{
    platform::InputSnapshot input;
    input.Touches = std::move(touches);
    return input;
}

} // namespace

// Runs the gestures in sequence on one board, so each step starts from the view the previous one
// left. Zoom is overwritten where a step needs a known start.
TEST(BoardCamera, PanPinchAndTheirGuards)
{
    using TS = platform::TouchLocationState;
    Board b;
    GameModelUI& m = b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {{5, 6, L}});
    b.session.Frame();
    // One finger pans.
    b.session.Frame(Fingers({Finger(1, TS::Pressed, {600, 300}, std::nullopt)}));
    EXPECT_EQ(m.gState, GestureState::Scrolling);
    // The finger moved by (20, 10) and the centre follows one to one, from (683, 324) to (703,
    // 334).
    b.session.Frame(Fingers({Finger(1, TS::Moved, {620, 310}, Vector2(600, 300))}));
    EXPECT_EQ(m.screenCenter, Vector2(703, 334));
    // A second finger turns the pan into a pinch; spreading to twice the distance doubles
    // the zoom before the limits (1.0 -> 2.0 -> 1.5).
    m.screenScale = 1.0f;
    // The first finger stays where it was, so this frame changes the kind of gesture without
    // adding a movement of its own.
    b.session.Frame(Fingers({Finger(1, TS::Moved, {620, 310}, Vector2(620, 310)),
                             Finger(2, TS::Pressed, {720, 310}, std::nullopt)}));
    EXPECT_EQ(m.gState, GestureState::Scaling);
    m.screenScale = 0.6f; // set below the limit so the doubling shows
    // The fingers were 100 apart (620 to 720) and are now 200 apart (570 to 770), a ratio of 2.
    // The zoom goes from 0.6 to 1.2, which lies inside the limits and so is not cut.
    b.session.Frame(Fingers({Finger(1, TS::Moved, {570, 310}, Vector2(620, 310)),
                             Finger(2, TS::Moved, {770, 310}, Vector2(720, 310))}));
    EXPECT_FLOAT_EQ(m.screenScale, 1.2f);
    // Two previous points on one spot give no ratio: the zoom stays a number.
    b.session.Frame(Fingers({Finger(1, TS::Moved, {560, 310}, Vector2(600, 300)),
                             Finger(2, TS::Moved, {780, 310}, Vector2(600, 300))}));
    EXPECT_FALSE(std::isnan(m.screenScale));
    EXPECT_FLOAT_EQ(m.screenScale, 1.2f);
    EXPECT_FALSE(std::isnan(m.screenCenter.X));
    // Lifting every finger ends the gesture.
    b.session.Frame();
    EXPECT_EQ(m.gState, GestureState::Inactive);
    // A pan that starts on a held button does not move the board.
    const Vector2 before = m.screenCenter;
    const Vector2 back = m.Buttons[GameModelUI::BACK_BUTTON]->Center;
    b.session.Frame(b.session.Mouse(back, true));
    b.session.Frame(b.session.Mouse(back + Vector2(30, 30), true));
    EXPECT_EQ(m.screenCenter, before);
}

TEST(BoardCamera, TutorialPagesIgnoreTouches)
{
    using TS = platform::TouchLocationState;
    Board b;
    GameModelUI& m = b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {{5, 6, L}}, {}, 0, S::ShowTutorial);
    m.tutorialState = TutorialState::Welcome;
    b.session.Frame(Fingers({Finger(1, TS::Pressed, {600, 300}, std::nullopt)}));
    b.session.Frame(Fingers({Finger(1, TS::Moved, {650, 300}, Vector2(600, 300))}));
    EXPECT_EQ(m.gState, GestureState::Inactive);
    EXPECT_EQ(m.screenCenter, Vector2(683, 324));
    // The touches are ignored, but the frames themselves still run: the page's timer stands above
    // zero.
    EXPECT_GT(m.tutorialNextTimer, TimeSpan::Zero());
}

// ---- Timings -----------------------------------------------------------------------------------------

struct WaitCase {
    const char* Name;
    S State;
    int Active;
    // A multiple of 100, because the test runs in 100 ms frames and converts this to a whole
    // number of them.
    double WaitMs;
    S After;
};

class StateTimings : public ::testing::TestWithParam<WaitCase> {};

// With 100 ms frames a wait of W ms is over in the first frame whose total is above W.
TEST_P(StateTimings, LastTheirTimeAndNotAFrameMore)
{
    const WaitCase& c = GetParam();
    Board b(MUG);
    bool dialogOpened = false;
    // Replaces the callback that opens the round-end dialog, so the test learns of the call
    // without a dialog appearing.
    b.M().OpenRoundEndDialog = [&] { dialogOpened = true; };
    // Ends 1 and 4: 5 points open for a score banner; seat 1 can play [1|3].
    GameModelUI& m = b.Set({{Tile(2, 2)}, {Tile(1, 3), Tile(6, 6)}}, {{1, 4, L}}, {}, c.Active, c.State);
    // For 800 ms this is 8 frames, after which the state must still hold because the total has
    // only reached the limit. The ninth frame, at 900 ms, must leave it.
    const int frames = static_cast<int>(c.WaitMs / 100);
    for (int i = 0; i < frames; ++i) {
        b.session.Frame({}, 100);
        ASSERT_EQ(m.gameState, c.State) << "left after " << (i + 1) * 100 << " ms";
    }
    b.session.Frame({}, 100);
    EXPECT_EQ(m.gameState, c.After);
    // Only the round-complete wait may open the dialog; the other rows must end without it.
    EXPECT_EQ(dialogOpened, c.State == S::ShowRoundComplete);
}

// In the first row seat 1 has [1|3], which fits the open 1, so its thinking ends in a played tile.
// After a pass or a score banner the game goes back to asking for a move.
INSTANTIATE_TEST_SUITE_P(
    Table, StateTimings,
    ::testing::Values(WaitCase{"ComputerThinks", S::AskForPlayerMove, 1, 800, S::ShowPlayerPlayTile},
                      WaitCase{"PassShows", S::ShowPlayerPass, 1, 1800, S::AskForPlayerMove},
                      WaitCase{"ScoreShows", S::ShowPlayerScored, 1, 1800, S::AskForPlayerMove},
                      WaitCase{"RoundCompleteWaits", S::ShowRoundComplete, 0, 800, S::RoundComplete}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BoardTimings, AComputersTileFliesFromItsSeatForOneSecond)
{
    Board b(DRW);
    // Seat 1 can play [6|2] on the 6 and has no use for [0|1], so the move is known in advance.
    GameModelUI& m = b.Set({{Tile(0, 0)}, {Tile(6, 2), Tile(0, 1)}}, {{5, 6, L}}, {Tile(4, 4)}, 1);
    b.session.Frames(8, 100);
    ASSERT_EQ(m.gameState, S::AskForPlayerMove);
    b.session.Frame({}, 100); // 900 ms: the computer plays and its tile sets off
    ASSERT_EQ(m.gameState, S::ShowPlayerPlayTile);
    ASSERT_TRUE(m.flyingTilePosition.has_value());
    EXPECT_EQ(m.animationStartPosition, Vector2(836, 10));
    // Worked out from the tile's board place, so the check holds for whatever view is in force.
    const Vector2 home = m.BoardToScreen(m.lastMoveDestinationVector);
    EXPECT_EQ(m.animationDestinationPosition, home);
    // The board itself holds the tile at its place all along.
    EXPECT_EQ(PlaceOf(m, Tile(6, 2)), m.lastMoveDestinationVector);
    // Eight more frames leave the tile in the air; the ninth lands it, clears the flying position
    // and passes the turn to seat 0.
    b.session.Frames(8, 100);
    EXPECT_EQ(m.gameState, S::ShowPlayerPlayTile);
    b.session.Frame({}, 100); // 1 s of flight
    EXPECT_EQ(m.gameState, S::AskForPlayerMove);
    EXPECT_EQ(m.activePlayerIndex, 0);
    EXPECT_FALSE(m.flyingTilePosition.has_value());
}

TEST(BoardTimings, AComputerThatDrawsFliesTheTileToItsHeaderHandAndMovesAgain)
{
    Board b(DRW);
    // Seat 1 cannot place [0|1] on 5 or 6 and has to draw. The last tile of the boneyard, [2|3],
    // comes first and does not fit either, so after the flight the same seat is asked again.
    GameModelUI& m = b.Set({{Tile(0, 0)}, {Tile(0, 1)}}, {{5, 6, L}}, {Tile(3, 6), Tile(2, 3)}, 1);
    // Nine frames make 900 ms, just past the 800 ms a computer thinks, so the draw has started and
    // its flight is under way.
    b.session.Frames(9, 100);
    ASSERT_EQ(m.gameState, S::ShowPlayerDrawTile);
    EXPECT_EQ(m.animationStartPosition, Vector2(480, 600));
    // Two tiles now, the second at 388 - 11 in the right-hand box.
    EXPECT_EQ(m.animationDestinationPosition, Vector2(443 + 388 - 11, 52));
    EXPECT_EQ(m.playerHandSize[1], 1) << "the header counts the tile only once it lands";
    b.session.Frames(9, 100);
    EXPECT_EQ(m.gameState, S::AskForPlayerMove);
    EXPECT_EQ(m.activePlayerIndex, 1);
    EXPECT_EQ(m.playerHandSize[1], 2);
}

class FlightUnderZoom : public ::testing::TestWithParam<float> {};

// At any zoom the tile starts at the seat and lands where the board draws it.
TEST_P(FlightUnderZoom, StartsAtTheSeatAndEndsOnItsPlace)
{
    const float zoom = GetParam();
    Board b(MUG, 4);
    // Seat 3 is active and holds [6|2] for the open 6. The four-player header gives each seat its
    // own starting point for the flight.
    GameModelUI& m =
        b.Set({{Tile(0, 0)}, {Tile(0, 0)}, {Tile(0, 0)}, {Tile(6, 2), Tile(0, 0)}}, {{1, 6, L}}, {}, 3);
    // Plays tile 0 of the active hand at the left end without waiting for the thinking time, which
    // leaves the flight ready for UpdateAnimation.
    ASSERT_TRUE(m.DoNext(0, L, false, false));
    // The view changes after the move but before the first animation step, so the start point has
    // to be worked out from the zoom in force when the flight begins.
    m.screenScale = zoom;
    m.screenCenter = {600, 300};
    platform::GameTime t;
    // One tick is 100 nanoseconds: enough to start the flight while leaving the tile practically
    // at its seat.
    t.ElapsedGameTime = TimeSpan::FromTicks(1);
    m.UpdateAnimation(t);
    ASSERT_TRUE(m.flyingTilePosition.has_value());
    // The flying position is in board units, 24 pixels each at zoom 1.0 and 36 at 1.5. The lambda
    // converts it to design coordinates as they are at the time of the call.
    const auto shown = [&] {
        return m.screenCenter +
               Vector2(m.flyingTilePosition->X, m.flyingTilePosition->Y) * (24 * m.screenScale);
    };
    EXPECT_NEAR(shown().X, 860, 0.01);
    EXPECT_NEAR(shown().Y, 58, 0.01);
    // Together with the first tick this stops just short of a full second, so the flying position
    // still exists. The tile is then a fraction of the way from its end, which is why the
    // tolerance is wider here than at the start.
    t.ElapsedGameTime = TimeSpan::FromMilliseconds(999);
    m.UpdateAnimation(t);
    ASSERT_TRUE(m.flyingTilePosition.has_value());
    const Vector2 home = m.BoardToScreen(m.lastMoveDestinationVector);
    EXPECT_NEAR(shown().X, home.X, 0.5);
    EXPECT_NEAR(shown().Y, home.Y, 0.5);
}

// 2.0 is above the camera's upper limit of 1.5. It can be tested because the zoom is set by hand
// and no whole frame runs.
INSTANTIATE_TEST_SUITE_P(Zooms, FlightUnderZoom, ::testing::Values(1.0f, 1.5f, 2.0f));

// ---- Score counter and banners ---------------------------------------------------------------------

TEST(BoardScore, CountsUpDuringTheBannerAndEndsOnTheRealScore)
{
    // A counter moves by a hundredth of what is left, cut to a whole number, and therefore slows
    // down as it nears the score. The end of the banner sets it to the real score.
    Board b(MUG);
    GameModelUI& m = b.Set({{Tile(2, 2)}, {Tile(1, 3), Tile(6, 6)}}, {{1, 4, L}}, {}, 1, S::ShowPlayerScored);
    m.players[1].points = 500; // far more than 1800 ms of frames can count
    b.session.Frame({}, 100);
    EXPECT_EQ(m.ScoredPlayerIndex, 1);
    EXPECT_EQ(m.ScoreEMA[1], 5) << "500 away: a step of 500 x 0.01";
    b.session.Frame({}, 100);
    EXPECT_EQ(m.ScoreEMA[1], 9) << "495 away: 4.95, cut to 4";
    // This brings the total to 18 frames, or 1800 ms, the last moment at which the banner still
    // shows. The counter must not have arrived by then.
    b.session.Frames(16, 100);
    EXPECT_LT(m.ScoreEMA[1], 500);
    b.session.Frame({}, 100); // the banner ends
    EXPECT_EQ(m.ScoredPlayerIndex, -1);
    EXPECT_EQ(m.ScoreEMA[1], 500);
    EXPECT_EQ(m.ScoreEMA[0], 0);
}

TEST(BoardScore, ANewRoundStartsTheCountersAtTheCarriedScores)
{
    Board b(MUG);
    GameModelUI& m = b.Set({{Tile(2, 2)}, {Tile(1, 3), Tile(6, 6)}}, {{1, 4, L}}, {}, 1, S::ShowPlayerScored);
    m.players[0].points = 20;
    m.players[1].points = 35;
    // Imitates a round that ends while seat 1's score is still being counted up from 3 to 35.
    m.ScoredPlayerIndex = 1;
    m.ScoreEMA[1] = 3; // a count cut short by the round's end
    m.winnerIndex = 1;
    // Both counters must take the players' points directly, and with no banner running
    // ScoredPlayerIndex goes back to -1. Otherwise the new round would go on counting from 3.
    m.NewRound();
    EXPECT_EQ(m.ScoredPlayerIndex, -1);
    EXPECT_EQ(m.ScoreEMA[0], 20);
    EXPECT_EQ(m.ScoreEMA[1], 35);
}

struct OpacityCase {
    double AtMs;
    // 255 times the opacity. Draws are compared with a tolerance of 1, which absorbs the rounding.
    int Alpha; // of the point holder, white x p
};

class BannerOpacity : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(BannerOpacity, FadesInAndOutOverHalfASecond)
{
    const OpacityCase& c = GetParam();
    Board b(DRW, 3);
    GameModelUI& m = b.Set({{Tile(0, 1)}, {Tile(0, 2)}, {Tile(0, 3)}}, {{5, 6, L}}, {}, 2, S::ShowPlayerPass);
    // The next frame adds the missing thousandth of a millisecond, so the banner is drawn at AtMs.
    // At 250 ms, halfway through the fade-in, that gives about 127.
    m.stateTimer = TimeSpan::FromMilliseconds(c.AtMs - 1e-3); // the frame adds almost nothing
    b.session.Host().Recorder()->Reset();
    b.session.Frame({}, 1e-3);
    std::vector<platform::RecordedDraw> holders;
    for (const auto& d : b.Recorder().Draws())
        if (d.TextureName == "gamemodel/pointholder")
            holders.push_back(d);
    // One pass shows one banner. A second holder would mean that another seat is drawing one too.
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_NEAR(holders[0].Quad.Tint.A, c.Alpha, 1);
    // Seat 2 of more than two players: anchored at (108, 100) of the header frame.
    EXPECT_NEAR(Centre(holders[0]).X, 443 + 108, 0.5);
    EXPECT_NEAR(Centre(holders[0]).Y, 100, 0.5);
}

// The banner lasts 1800 ms. At 100 ms it is a fifth of the way in, 0.2 x 255 = 51; at 1000 ms it
// is full; at 1550 ms 250 ms remain, half of the fade-out, which gives 127 again.
INSTANTIATE_TEST_SUITE_P(Table, BannerOpacity,
                         ::testing::Values(OpacityCase{250, 127}, OpacityCase{1000, 255},
                                           OpacityCase{1550, 127}, OpacityCase{100, 51}));

TEST(BoardHud, HeaderCountsAndOverflow)
{
    Board b(DRW, 3);
    std::vector<Tile> eleven;
    // Eleven tiles from this formula repeat some values, which does no harm because only the
    // number of tiles matters here.
    for (int i = 0; i < 11; ++i)
        eleven.emplace_back(i % 7, (i + 3) % 7);
    GameModelUI& m = b.Set({{Tile(0, 1)}, eleven, {Tile(0, 3)}}, {{5, 6, L}});
    const auto backs = b.DrawsOf("gamemodel/dominoback");
    // Face-down header tiles are the small ones: 1 + 8 + 1 with 3 players (scale 0.08).
    int small = 0;
    // The scale tells the header's small tiles from the human's larger ones, which use the same
    // texture. The human's seat contributes one small tile to the header as well.
    for (const auto& d : backs)
        if (std::fabs(d.Quad.Scale.X - 0.08f) < 1e-4f)
            ++small;
    EXPECT_EQ(small, 10);
    // The drawing stops at 8 tiles, but the stored count stays at the full 11.
    EXPECT_EQ(m.playerHandSize[1], 11);
    // Three boxes, three labels; no fourth box.
    EXPECT_EQ(b.DrawsOf("gamemodel/scorebox").size(), 3u);
}

TEST(BoardFrame, ALetterboxedWindowKeepsTheHeaderAtItsTopEdgeAndTheBarAcrossIt)
{
    // 1366 x 968: the design area is letterboxed with 100 window pixels above and below.
    BoardSession session(Board::Settings(DRW, 2), 7, 1366, 968);
    session.StartGame();
    GameModelUI& m = session.Board();
    // In design coordinates the window's top lies above the design area's 0. Header positions are
    // measured from this edge, so the back button's 50 becomes -50.
    EXPECT_FLOAT_EQ(m.TopEdge(), -100);
    EXPECT_EQ(m.Buttons[GameModelUI::BACK_BUTTON]->Center, Vector2(50, -50));
    EXPECT_EQ(m.Buttons[GameModelUI::TWO_PLAYER_NAME_1]->Center, Vector2(140 + 443, 25 - 100));
    EXPECT_EQ(m.screenCenter, Vector2(683, 324));
    auto& recorder = *session.Host().Recorder();
    recorder.Reset();
    session.Frame();
    // The minimums start far beyond the window and the maximums at 0, so a texture that was not
    // drawn leaves a value that fails the checks below.
    float boxTop = 1e9f, barBottom = 0, barLeft = 1e9f, barRight = 0, handY = 0;
    for (const auto& d : recorder.Draws()) {
        if (d.TextureName == "gamemodel/scorebox")
            boxTop = std::min(boxTop, d.Corners[0].Y);
        if (d.TextureName == "gamemodel/bottom") {
            barBottom = d.Corners[2].Y;
            barLeft = d.Corners[0].X;
            barRight = d.Corners[2].X;
        }
        // The human's tiles are drawn at two thirds; this filter keeps the small header tiles out.
        if (d.TextureName == "gamemodel/dominoback" &&
            std::fabs(d.Quad.Scale.X - GameModelUI::TWO_THIRDS) < 1e-4f)
            handY = Centre(d).Y;
    }
    // The boxes sit 10 pixels below the window's top, the bar reaches its bottom, the hand
    // stays in the design area.
    EXPECT_NEAR(boxTop, 10, 0.5);
    EXPECT_GE(barBottom, 968 - 0.5f);
    EXPECT_LE(barLeft, 0.5f);
    EXPECT_GE(barRight, 1366 - 0.5f);
    // Recorded corners are in window pixels, so the hand's design height of 708 moves down by the
    // 100 pixels above the design area.
    EXPECT_NEAR(handY, 708 + 100, 0.5);
    // A resize re-centres the view at zoom 1.5 and moves the header with the new top edge.
    m.gameBoard->AddTile(Tile(5, 6), L); // an empty table would re-centre it anyway
    m.screenCenter = {500, 300};
    m.screenScale = 1.1f;
    // An ordinary frame must leave the view alone. Without this check the re-centring below could
    // not be put down to the resize.
    session.Frame();
    ASSERT_EQ(m.screenCenter, Vector2(500, 300));
    session.Host().Resize(1366, 768);
    session.Frame();
    EXPECT_EQ(m.screenCenter, Vector2(683, 324));
    EXPECT_FLOAT_EQ(m.screenScale, 1.5f);
    // The window now has the design area's height, so the top edge is 0 and the button is back at
    // 50.
    EXPECT_EQ(m.Buttons[GameModelUI::BACK_BUTTON]->Center, Vector2(50, 50));
}

TEST(BoardHand, UnplayableTilesAreGrayAndTheDraggedSlotStaysEmpty)
{
    Board b(DRW);
    GameModelUI& m = b.Set({{Tile(0, 1), Tile(6, 2), Tile(3, 4)}, {Tile(0, 0)}}, {{5, 6, L}}, {Tile(4, 4)});
    // Each call runs a whole frame with the given input, so it moves the drag along as well as
    // reading the picture. The pairs come in drawing order, which lets the tests tell what lies on
    // top.
    auto handTiles = [&](const platform::InputSnapshot& input) {
        std::vector<std::pair<int, int>> tiles; // x rounded, and red tint
        for (const auto& d : b.DrawsOf("gamemodel/dominoback", input))
            if (std::fabs(d.Quad.Scale.X - GameModelUI::TWO_THIRDS) < 1e-4f)
                tiles.emplace_back(static_cast<int>(std::lround(Centre(d).X)), d.Quad.Tint.R);
        return tiles;
    };
    using TS = platform::TouchLocationState;
    // Origin x 37 of a 75-wide frame puts every tile a third of a pixel right of its slot.
    const int x0 = static_cast<int>(std::lround(m.HandStartPosition().X + 1.0f / 3));
    using Slot = std::pair<int, int>;
    // Only [6|2] fits an open end, so it keeps the full 255 while its neighbours drop to 128.
    EXPECT_EQ(handTiles({}), (std::vector<Slot>{{x0, 128}, {x0 + 55, 255}, {x0 + 110, 128}}));
    const Vector2 slot1(m.HandStartPosition().X + 55, 708);
    b.session.Frame(Fingers({Finger(1, TS::Pressed, slot1, std::nullopt)}));
    ASSERT_EQ(m.gState, GestureState::DraggingPiece);
    // The lifted tile is drawn last, at the finger, see-through so the slot under it shows,
    // and its own slot is left empty.
    const int lifted = static_cast<int>(255 * GameModelUI::DRAGGED_TILE_OPACITY);
    EXPECT_EQ(handTiles(Fingers({Finger(1, TS::Moved, {1000, 500}, slot1)})),
              (std::vector<Slot>{{x0, 128}, {x0 + 110, 128}, {1000, lifted}}));
    // A touch that vanishes without a release puts the tile back.
    EXPECT_EQ(handTiles({}).size(), 3u);
    EXPECT_FALSE(m.draggingTile.has_value());
    EXPECT_EQ(m.players[0].hand.size(), 3u);
}

// ---- Mends ---------------------------------------------------------------------------------------------

TEST(BoardSave, AGameStoredInMidFlightHasTheTileInItsPlace)
{
    // These outlive the first board, so the restored game can be compared with what was in flight
    // after the original is gone.
    framework::services::SettingsDictionary saved;
    BoardVector home;
    Tile flying;
    {
        // A real deal (the saved game checks the whole set): play on until a computer's
        // tile is half-way to a place away from the centre.
        Board b(DRW);
        GameModelUI& m = b.M();
        // Half a second into the flight the tile is well under way. A destination of (0, 0) is
        // refused because a restored flight that wrongly headed for the centre would then look
        // right.
        const auto midFlight = [&] {
            return m.flyingTilePosition && m.animationTimer >= TimeSpan::FromMilliseconds(500) &&
                   (m.lastMoveDestinationVector.X != 0 || m.lastMoveDestinationVector.Y != 0);
        };
        // The deal is not fixed, so the number of frames is unknown. The bound of 3000 keeps a
        // game that never meets the condition from hanging the test.
        for (int i = 0; i < 3000 && !midFlight(); ++i) {
            // The human has to move too, or the computers would not get their turns.
            if (m.gameState == S::AskForPlayerMove && m.IsHumanPlayer()) {
                ASSERT_TRUE(boardtest::MoveByRules(m));
            }
            b.session.Frame({}, 100);
        }
        ASSERT_TRUE(m.flyingTilePosition.has_value());
        ASSERT_FALSE(m.IsHumanPlayer());
        flying = *m.lastMoveTile;
        home = m.lastMoveDestinationVector;
        m.SaveSettings(saved);
        ASSERT_TRUE(saved.Contains("lastMoveTile"));
    }
    Board restored(DRW);
    GameModelUI& m = restored.M();
    // A leftover count from the game being replaced; loading has to overwrite it with the restored
    // score.
    m.ScoreEMA[1] = 7;
    m.LoadSettings(saved);
    EXPECT_EQ(PlaceOf(m, flying), home);
    EXPECT_EQ(m.lastMoveTile, std::optional<Tile>(flying));
    EXPECT_EQ(m.ScoredPlayerIndex, -1);
    EXPECT_EQ(m.ScoreEMA[1], m.players[1].points);
    // The restored flight starts over and heads for the tile's own place, not the centre.
    EXPECT_EQ(m.lastMoveDestinationVector, home);
    ASSERT_EQ(m.gameState, S::ShowPlayerPlayTile);
    restored.session.Frame({}, 100);
    ASSERT_TRUE(m.flyingTilePosition.has_value());
    EXPECT_EQ(m.animationDestinationPosition, m.BoardToScreen(home));
    // With the frame above this makes 1100 ms, enough for a flight that started again from the
    // beginning. What follows depends on the deal, so the test only says that the flight is over.
    restored.session.Frames(10, 100);
    EXPECT_NE(m.gameState, S::ShowPlayerPlayTile);
    EXPECT_EQ(PlaceOf(m, flying), home);
}

TEST(BoardSave, AnUnusableSaveThrowsAndLeavesTheGame)
{
    Board b(DRW);
    GameModelUI& m = b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {{5, 6, L}});
    framework::services::SettingsDictionary saved;
    m.SaveSettings(saved);
    // Saved by the game itself and then spoiled in a single entry, so the rest of the save can
    // still be read.
    saved.Set("players", framework::services::SettingsValue(std::string("not a list")));
    // Changed after saving. If loading copied part of the save before it failed, the hand would
    // not still be [3|4].
    m.players[0].hand = {Tile(3, 4)};
    EXPECT_THROW(m.LoadSettings(saved), std::runtime_error);
    EXPECT_EQ(m.players[0].hand, std::vector<Tile>{Tile(3, 4)});
    // No game stored at all: nothing happens.
    EXPECT_NO_THROW(m.LoadSettings(framework::services::SettingsDictionary()));
    EXPECT_EQ(m.players[0].hand, std::vector<Tile>{Tile(3, 4)});
}

TEST(BoardSpinner, ArmsLightByTheirOwnEnds)
{
    Board b(MUG);
    GameModelUI& m = b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {{5, 5, L}});
    // Collects the alpha of the arms in drawing order: the two sides, then top, then bottom. 255
    // marks an open arm and 63 a closed one.
    auto armTints = [&] {
        std::vector<int> alphas;
        for (const auto& d : b.DrawsOf("gamemodel/spinnerdomino"))
            alphas.push_back(d.Quad.Tint.A);
        return alphas;
    };
    // A lone spinner: its sides are closed, its top and bottom open.
    EXPECT_EQ(armTints(), (std::vector<int>{63, 63, 255, 255}));
    // A board without a bottom end (a damaged save, say) shows that arm dimmed.
    m.gameBoard->openBottom.reset();
    EXPECT_EQ(armTints(), (std::vector<int>{63, 63, 255, 63}));
}

TEST(BoardFrame, ModeLineNamesTheGameOnTheTableAndStylesAreClamped)
{
    Board b(MUG);
    GameModelUI& m = b.Set({{Tile(1, 2)}, {Tile(0, 0)}}, {{5, 6, L}}, {Tile(3, 3)}, 0);
    // The mode line has to come from the running game. If it read the settings, it would now name
    // Block.
    b.session.Settings.GameType = BLK; // the new-game screen chose the next variant
    EXPECT_EQ(m.ModeLine(), "Muggins to 100");
    auto* prefs = framework::services::AppSettingsManager::AppSettings();
    ASSERT_NE(prefs, nullptr);
    // Both indices lie outside the available styles. 99 falls back to the last domino style, drawn
    // from domino5, and -4 to the first background, whose strip starts at 0.
    prefs->DominoStyleIndex = 99;
    prefs->BackgroundStyleIndex = -4;
    EXPECT_EQ(b.DrawsOf("domino5").size(), 1u);
    const auto bar = b.DrawsOf("gamemodel/bottom");
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].Quad.Source->Y, 0);
    // Texture names count from 1 while the index counts from 0, so index 2 means domino3.
    // Background 2 starts 240 pixels down in its texture.
    prefs->DominoStyleIndex = 2;
    prefs->BackgroundStyleIndex = 2;
    EXPECT_EQ(b.DrawsOf("domino3").size(), 1u);
    EXPECT_EQ(b.DrawsOf("gamemodel/bottom")[0].Quad.Source->Y, 240);
    // Style 2 uses back frame 3.
    const auto backs = b.DrawsOf("gamemodel/dominoback");
    ASSERT_FALSE(backs.empty());
    // The backs lie side by side, 75 pixels wide each, so frame 3 starts at 225.
    EXPECT_EQ(backs[0].Quad.Source->X, 3 * 75);
}

// ---- Renaming ---------------------------------------------------------------------------------------

struct NameCase {
    const char* Raw;
    // Empty when nothing usable is left of the raw name.
    std::optional<std::string> Stored;
};

class CleanName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanName, KeepsWhatTheSettingsFileCanHold)
{
    EXPECT_EQ(GameModelUI::CleanPlayerName(GetParam().Raw), GetParam().Stored);
}

// Outer spaces and the characters | ; , are removed, as are control characters and bytes outside
// ASCII. An accented first letter takes two such bytes, so "mile" remains. Twenty letters are cut
// to 12. A name with nothing left gives nullopt, not an empty string.
INSTANTIATE_TEST_SUITE_P(Table, CleanName,
                         ::testing::Values(NameCase{"  Ann|a;b,c  ", "Annabc"},
                                           NameCase{"\xC3\x89mile", "mile"},
                                           NameCase{"Abcdefghijklmnopqrst", "Abcdefghijkl"},
                                           NameCase{"   ", std::nullopt}, NameCase{"Bo\tb\x7f\x01", "Bob"},
                                           NameCase{"a\nb", "ab"}, NameCase{"\xE2\x98\x83", std::nullopt},
                                           NameCase{"", std::nullopt}));

TEST(BoardRename, TheDialogRenamesTheSeatAndTheSettingsAtOnce)
{
    Board b(DRW, 3);
    GameModelUI& m = b.M();
    auto dialog = b.session.Helper.Dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Title(), std::optional<std::string>("Rename player"));
    // Seat 2's name area in the four-box header.
    b.session.Tap(m.Buttons[GameModelUI::MORE_PLAYER_NAME_3]->Center);
    ASSERT_TRUE(dialog->Visible());
    EXPECT_EQ(m.renameIndex, 2);
    EXPECT_EQ(dialog->GetInputValue(0), std::optional<std::string>("Jeff"));
    // Back does nothing while the dialog is open.
    m.OnBackButton();
    EXPECT_FALSE(b.session.Game().IsTransitioning);
    // Needs cleaning on purpose: the spaces, the semicolon and the bar must go before the name is
    // stored.
    dialog->SetInputValue(0, " Zed;| ");
    dialog->Accept();
    EXPECT_FALSE(dialog->Visible());
    // At once: the window may close before another frame runs.
    EXPECT_EQ(m.players[2].name, "Zed");
    EXPECT_EQ(framework::services::AppSettingsManager::AppSettings()->PlayerNames.at(2), "Zed");
    EXPECT_EQ(b.session.Settings.PlayerNames.at(2), "Zed");
    // Nothing usable keeps the old name; rejecting puts the stored name back in the box.
    m.RenamePlayer(2);
    dialog->SetInputValue(0, "   ");
    // An accepted blank closes the dialog like a good name does, but must not reach the player.
    dialog->Accept();
    b.session.Frame();
    EXPECT_EQ(m.players[2].name, "Zed");
    m.RenamePlayer(2);
    dialog->SetInputValue(0, "Other");
    // The box is reset as part of the rejection, so "Other" does not turn up the next time the
    // dialog is opened for this seat.
    dialog->Reject();
    EXPECT_EQ(dialog->GetInputValue(0), std::optional<std::string>("Zed"));
    EXPECT_FALSE(dialog->Visible());
    // With the dialog closed, back slides to the main menu and the game stays.
    m.OnBackButton();
    EXPECT_TRUE(b.session.Game().IsTransitioning);
    EXPECT_TRUE(m.GameInProgress);
}
