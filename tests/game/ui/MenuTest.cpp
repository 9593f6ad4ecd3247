/*
 * Drives a game session through its menu, new game, options and round-end screens, and checks what
 * clicks and keys leave in the settings, on the board and in the active dialog. A test builds a
 * VelmoraSession, runs frames until the wanted screen is reached, then clicks or writes a setting
 * and looks at the result. The settings are shared state reached through Live(), so a value has to
 * be written before the transition or click that reads it. The saving tests restart the session to
 * see what is kept from one run to the next.
 */
#include <gtest/gtest.h>

#include "framework/services/AppSettings.h"
#include "framework/services/QuarloSettings.h"
#include "game/ui/ClearStatsDialog.h"
#include "game/ui/InstructionsScreen.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/OptionScreen.h"
#include "game/ui/ReviewPopup.h"
#include "game/ui/ShowTutorialDialog.h"
#include "game/ui/VelmoraSession.h"
#include "promo/ads/GridButtonWidget.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using framework::GameButtonState;
using framework::services::AppSettings;
using framework::services::AppSettingsManager;
using game::model::VelmoraGameType;
using game::model::VelmoraVictoryLimit;
using game::ui::GameOverDialog;
using game::ui::MainMenu;
using game::ui::NewGameScreen;
using game::ui::OptionScreen;
using velmoratest::ReviewPage;
using velmoratest::VelmoraSession;

AppSettings& Live()
{
    // The settings are looked up again on each call, so a test can write through the reference and
    // still read the current object after a restart.
    return *AppSettingsManager::AppSettings();
}

NewGameScreen& NewGame(VelmoraSession& s)
{
    // The item registered as "newGame" has to be a NewGameScreen: the pointer cast gives null for
    // another type, and the result is dereferenced at once.
    return *dynamic_cast<NewGameScreen*>(s.Game().Item("newGame"));
}

// Leaves the menu for the options screen and comes back (the menu is enabled again).
void ReturnToMenu(VelmoraSession& s)
{
    s.ClickButton(s.Menu(), MainMenu::OPTIONS_BUTTON);
    // A failed ASSERT returns from this helper only, so the calling test carries on with its own
    // checks. The menu must be showing with no dialog open, since the first step is a click on it.
    ASSERT_TRUE(s.RunTo("optionsMenu"));
    s.Game().StartTransition("mainMenu");
    ASSERT_TRUE(s.RunTo("mainMenu"));
}

// Pins the rounding at exact halves, where rounding up and rounding to even give different text.
TEST(MainMenu, WinPercentageRoundsHalvesToEven)
{
    struct Case {
        int Wins, Played;
        const char* Shown;
    };
    // 1 of 8 is 12.5 and goes down to the even 12, while 3 of 8 is 37.5 and goes up to the even
    // 38. With no games played the answer is 0% rather than a division by zero.
    for (const Case& c : {Case{0, 0, "0%"}, Case{3, 4, "75%"}, Case{1, 8, "12%"}, Case{3, 8, "38%"},
                          Case{1, 3, "33%"}, Case{5, 5, "100%"}})
        EXPECT_EQ(MainMenu::WinPercentage(c.Wins, c.Played), c.Shown) << c.Wins << "/" << c.Played;
}

// Held on a menu button when the window loses the focus: the press is
// cancelled, so the menu stays; a click afterwards leaves it.
TEST(MainMenu, AFocusLossWhileHeldOnAButtonPressesNothing)
{
    // Touch and mouse input report a cancelled press in different ways, so each runs the same
    // steps in a session of its own.
    for (const bool finger : {false, true}) {
        SCOPED_TRACE(finger ? "finger" : "mouse");
        VelmoraSession s;
        ASSERT_TRUE(s.RunTo("mainMenu"));
        auto& menu = s.Menu();
        const auto at = sample::ToWindow(menu, menu.DrawMode->Buttons.at(MainMenu::OPTIONS_BUTTON)->Center);
        // The touch state matters only for a finger that is not cancelled: the mouse is simply
        // held down, and a focus loss replaces either input with its cancelled form.
        const auto frame = [&](platform::TouchLocationState state, bool focusLost = false) {
            platform::InputSnapshot input;
            if (finger)
                input.Touches = {focusLost ? sample::CancelledTouch(2, at) : sample::Touch(2, state, at)};
            else
                input = focusLost ? sample::MouseCancelledAt(at.X, at.Y) : sample::MouseAt(at.X, at.Y, true);
            s.Frame(input);
        };
        frame(platform::TouchLocationState::Pressed);
        frame(platform::TouchLocationState::Moved);
        // The Released passed here is not used, because focusLost selects the cancelled touch or
        // mouse input instead.
        frame(platform::TouchLocationState::Released, true);
        // A press wrongly taken as a click would start a transition, so frames are run to give it
        // time to show before the menu is checked.
        s.Frames(30);
        EXPECT_TRUE(s.On("mainMenu"));
        EXPECT_FALSE(s.Game().IsTransitioning);
        // The same button still works afterwards, which shows that the cancelled press left no
        // held state behind.
        s.ClickButton(menu, MainMenu::OPTIONS_BUTTON);
        EXPECT_TRUE(s.RunTo("optionsMenu"));
    }
}

TEST(MainMenu, WithoutAReviewPageThereIsNoReviewButtonAndNoPrompt)
{
    // Declared before the session, so the page setting is in place when the game starts and is
    // undone only after the session is destroyed.
    ReviewPage none("");
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::REVIEW_BUTTON), GameButtonState::NonClickableInvisible);
    // The click lands where the invisible button lies; ShowingRateTask staying false shows that no
    // launch was begun.
    s.ClickButton(s.Menu(), MainMenu::REVIEW_BUTTON);
    EXPECT_FALSE(s.Menu().ShowingRateTask);
    // Five wins is a count at which the prompt is offered when there is a review page, so the
    // missing dialog is not due to the number of wins.
    Live().GamesWins = 5;
    ReturnToMenu(s);
    EXPECT_EQ(s.Menu().ActiveChild, nullptr);
}

// The bottom row (review, settings, sounds) as a player sees it: the buttons shown sit
// centred on the menu's centre line at one pitch, with or without the review button.
TEST(MainMenu, TheBottomRowIsCentredWithOrWithoutTheReviewButton)
{
    for (const char* address : {"", "https://example.com/review"}) {
        ReviewPage page(address);
        VelmoraSession s;
        ASSERT_TRUE(s.RunTo("mainMenu"));
        auto& buttons = s.Menu().AllDrawModes.at(0)->Buttons;
        std::vector<float> shown;
        // The buttons are visited in their order from left to right, and only the visible ones are
        // collected, so the sorted check below also proves that order.
        for (int i : {MainMenu::REVIEW_BUTTON, MainMenu::OPTIONS_BUTTON, MainMenu::SOUND_BUTTON}) {
            EXPECT_EQ(buttons.at(i)->Center.Y, 748);
            if (s.Menu().GetButtonState(i) != GameButtonState::NonClickableInvisible)
                shown.push_back(buttons.at(i)->Center.X);
        }
        // This has to stop the test on a wrong count, as front() and back() below need a filled
        // vector.
        ASSERT_EQ(shown.size(), *address ? 3u : 2u) << address;
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << address;
        // The midpoint of the outer buttons must be 240. At a pitch of 150.5, two buttons sit near
        // 164.75 and 315.25, and three near 89.5, 240 and 390.5.
        EXPECT_NEAR((shown.front() + shown.back()) / 2, 240, 0.5f) << address;
        // The tolerance lets a gap be anything from 150 to 151, which leaves room for centres
        // placed on whole units.
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i] - shown[i - 1], 150.5f, 0.5f) << address << ", gap " << i;
    }
}

// The normal build names no collection page and, offline, has no promotion:
// the cross-promotion button would open a dialog with nothing to follow.
TEST(MainMenu, TheGridButtonShowsOnlyWhenTheBuildNamesACollectionPage)
{
    using promo::DrovelLinks;
    // The first half relies on this precondition; with a page built in, the button would rightly
    // be shown.
    ASSERT_FALSE(DrovelLinks::StoreCollectionPage()) << "the test build names a collection page";
    {
        VelmoraSession s;
        ASSERT_TRUE(s.RunTo("mainMenu"));
        s.Frames(40);
        EXPECT_FALSE(s.Menu().GridButton().Shown());
        s.Click(s.Menu(), s.Menu().GridButtonPosition());
        EXPECT_EQ(s.Menu().ActiveChild, nullptr) << "a click on the hidden button opened a dialog";
    }
    {
        // The page is set only inside this block and before its session, so the session above ran
        // without it.
        velmoratest::CollectionPage page;
        VelmoraSession s;
        ASSERT_TRUE(s.RunTo("mainMenu"));
        s.Frame();
        EXPECT_TRUE(s.Menu().GridButton().Shown());
        s.Click(s.Menu(), s.Menu().GridButtonPosition());
        EXPECT_NE(s.Menu().ActiveChild, nullptr);
    }
}

// One session serves all the cases: each writes the settings, leaves the menu and comes back,
// since the offer is decided on the return.
TEST(MainMenu, ReviewPromptIsOfferedAtEveryFifthWinUntilReviewed)
{
    ReviewPage page("https://example.com/review");
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::REVIEW_BUTTON), GameButtonState::ClickableNormal);
    struct Case {
        int Wins;
        bool Reviewed;
        bool Offered;
    };
    // 0 is a multiple of five but gives no offer, 5 and 10 do, and 6 does not. The last case
    // repeats 10 wins with the reviewed flag set, so the flag alone makes the difference.
    for (const Case& c : {Case{0, false, false}, Case{5, false, true}, Case{6, false, false},
                          Case{10, false, true}, Case{10, true, false}}) {
        Live().GamesWins = c.Wins;
        Live().ReviewedGameAlready = c.Reviewed;
        ReturnToMenu(s);
        EXPECT_EQ(s.Menu().ActiveChild == &s.Menu().Review(), c.Offered) << c.Wins << " wins";
        // An open prompt is closed with the back key before the next case, because ReturnToMenu
        // begins by clicking a button of the menu itself.
        if (s.Menu().ActiveChild) {
            s.Frames(20);
            s.Frame(sample::KeysDown({platform::Keys::Escape}));
            s.Frame();
            EXPECT_EQ(s.Menu().ActiveChild, nullptr);
        }
    }
}

// Runs a real handler script in place of a browser and compares the arguments it was given with
// the configured address.
TEST(MainMenu, TheReviewOpensThePageThroughTheLauncherAndCountsAsDone)
{
    testsupport::TempDir dir;
    const auto handler = dir.Path() / "handler.sh";
    const auto args = dir.Path() / "args.txt";
    // The script writes the number of its arguments and then each one on its own line. It writes
    // to a .part file and renames it at the end, so once args.txt exists its content is complete.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << args.string() << ".part'\nmv '"
                           << args.string() << ".part' '" << args.string() << "'\n";
    // The owner needs the execute permission for the script to be started as a program; a file
    // written through ofstream does not get it.
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    // The & and $(id) would be acted on by a shell, so they show whether the address passes
    // through one on its way to the handler.
    const std::string address = "https://example.com/review?game=velmora&x=$(id)";
    ReviewPage page(address, handler.string());
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), MainMenu::REVIEW_BUTTON);
    // The flag is set by a later frame rather than by the click itself, so up to ten frames are
    // allowed for it.
    ASSERT_TRUE(s.RunFramesUntil([] { return Live().ReviewedGameAlready; }, 10));
    // The handler is another process: wait for what it wrote.
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(args); }));
    // The leading 1 proves that the address came as a single argument, and the rest that it came
    // unchanged.
    EXPECT_EQ(testsupport::ReadFile(args), "1\n" + address + "\n");
    // Done: the prompt is not offered again.
    Live().GamesWins = 5;
    ReturnToMenu(s);
    EXPECT_EQ(s.Menu().ActiveChild, nullptr);
}

// Follows a launch that fails, from the menu's button and then from the prompt: the pending flag
// clears, the reviewed flag stays false, and the prompt comes back on the next return.
TEST(MainMenu, AReviewThatCannotBeOpenedLeavesThePromptOnOffer)
{
    ReviewPage page("https://example.com/review"); // with a handler that is not there
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), MainMenu::REVIEW_BUTTON);
    // ShowingRateTask stands for the pending launch, so its clearing marks the point at which the
    // outcome is known and the reviewed flag can be checked.
    ASSERT_TRUE(s.RunFramesUntil([&] { return !s.Menu().ShowingRateTask; }, 10));
    EXPECT_FALSE(Live().ReviewedGameAlready);

    // While a launch is pending, the prompt's review and star buttons do nothing.
    Live().GamesWins = 5;
    ReturnToMenu(s);
    auto& prompt = s.Menu().Review();
    ASSERT_EQ(s.Menu().ActiveChild, &prompt);
    // Set by hand to hold the launch pending, because a real one would be over after a few frames.
    s.Menu().ShowingRateTask = true;
    prompt.ButtonSelected(prompt.OKAY_BUTTON);
    prompt.ButtonSelected(prompt.STAR_BUTTON);
    EXPECT_EQ(s.Menu().ActiveChild, &prompt);
    // Activation clears the pending launch; the star button then launches and closes.
    s.Game().OnActivated();
    EXPECT_FALSE(s.Menu().ShowingRateTask);
    // Called directly, without a frame, so the dialog is seen to close at once while the launch is
    // still to be settled by the frames below.
    prompt.ButtonSelected(prompt.STAR_BUTTON);
    EXPECT_EQ(s.Menu().ActiveChild, nullptr);
    ASSERT_TRUE(s.RunFramesUntil([&] { return !s.Menu().ShowingRateTask; }, 10));
    EXPECT_FALSE(Live().ReviewedGameAlready);
    ReturnToMenu(s);
    EXPECT_EQ(s.Menu().ActiveChild, &prompt);
}

// Answers the clear question with NO and then YES, switches the sound off and on, and tries
// CONTINUE without and with a game.
TEST(MainMenu, ClearStatisticsSoundAndContinue)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    auto& menu = s.Menu();
    Live().GamesWins = 4;
    Live().GamesPlayed = 9;
    menu.ButtonSelected(MainMenu::CLEAR_BUTTON);
    // NO has to close the dialog and leave the counts alone, so that the zeros after YES can come
    // only from YES.
    menu.ClearStats().ButtonSelected(game::ui::ClearStatsDialog::NO_BUTTON);
    EXPECT_EQ(Live().GamesPlayed, 9);
    EXPECT_EQ(menu.ActiveChild, nullptr);
    menu.ButtonSelected(MainMenu::CLEAR_BUTTON);
    menu.ClearStats().ButtonSelected(game::ui::ClearStatsDialog::YES_BUTTOON);
    EXPECT_EQ(Live().GamesPlayed, 0);
    EXPECT_EQ(Live().GamesWins, 0);
    EXPECT_EQ(menu.ActiveChild, nullptr);

    // A reference to the stored setting, so each check after a click reads the new value.
    auto& sound = AppSettingsManager::QuarloSettings()->SFXEnabled;
    ASSERT_TRUE(sound);
    s.ClickButton(menu, MainMenu::SOUND_BUTTON);
    EXPECT_FALSE(sound);
    // Grey here means off but still clickable; the next click depends on that to turn the sound on
    // again.
    EXPECT_EQ(menu.GetButtonState(MainMenu::SOUND_BUTTON), GameButtonState::ClickableGrey);
    s.ClickButton(menu, MainMenu::SOUND_BUTTON);
    EXPECT_TRUE(sound);

    // CONTINUE opens the board only while a game is in progress.
    s.ClickButton(menu, MainMenu::CONTINUE_GAME_BUTTON);
    // The frames give a transition time to start, so that still being on the menu means the click
    // was ignored.
    s.Frames(30);
    EXPECT_TRUE(s.On("mainMenu"));
    s.Board().NewGame(false);
    EXPECT_EQ(menu.GetButtonState(MainMenu::CONTINUE_GAME_BUTTON), GameButtonState::ClickableNormal);
    s.ClickButton(menu, MainMenu::CONTINUE_GAME_BUTTON);
    EXPECT_TRUE(s.RunTo("gameModel"));
}

// The settings are written with values no button stands for, and opening the screen must correct
// them in the settings as well as in what it shows.
TEST(NewGameScreen, ChoicesFromTheFileAreBroughtIntoRangeBeforeTheyChooseButtons)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    // Each value goes to the nearest end of its range: 9 players become 4, limit 7 becomes
    // TwoHundred and variant -4 becomes Muggins.
    Live().PlayerCount = 9;
    Live().VictoryLimit = static_cast<VelmoraVictoryLimit>(7);
    Live().GameType = static_cast<VelmoraGameType>(-4);
    // Otherwise START GAME would open the tutorial question at the end of this test instead of
    // going to the board.
    Live().HasAskedForMugginsTutorial = true;
    s.ClickButton(s.Menu(), MainMenu::START_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("newGame"));
    auto& screen = NewGame(s);
    EXPECT_EQ(Live().PlayerCount, 4);
    EXPECT_EQ(Live().VictoryLimit, VelmoraVictoryLimit::TwoHundred);
    EXPECT_EQ(Live().GameType, VelmoraGameType::Muggins);
    EXPECT_EQ(screen.GetButtonState(NewGameScreen::FOUR_PLAYERS_BUTTON),
              GameButtonState::NonClickableHighlighted);
    EXPECT_EQ(screen.GetButtonState(NewGameScreen::TWO_HUNDRED_BUTTON),
              GameButtonState::NonClickableHighlighted);
    // The chosen variant is told by its texture, not by its button state: the two that are not
    // chosen use the names ending in "off".
    const auto& buttons = screen.DrawMode->Buttons;
    EXPECT_EQ(buttons[NewGameScreen::MUGGINS_BUTTON]->ButtonTex, "newgame/muggins");
    EXPECT_EQ(buttons[NewGameScreen::BLOCK_BUTTON]->ButtonTex, "newgame/blockoff");
    EXPECT_EQ(buttons[NewGameScreen::DRAW_BUTTON]->ButtonTex, "newgame/drawoff");

    s.ClickButton(screen, NewGameScreen::THREE_PLAYERS_BUTTON);
    EXPECT_EQ(Live().PlayerCount, 3);
    // The former choice must become clickable again, or the player could not go back to it.
    EXPECT_EQ(screen.GetButtonState(NewGameScreen::FOUR_PLAYERS_BUTTON), GameButtonState::ClickableNormal);
    // A help button shows its own variant's rules and keeps the choice.
    s.ClickButton(screen, NewGameScreen::DRAW_HELP_BUTTON);
    EXPECT_EQ(screen.ActiveChild, &screen.Instructions());
    EXPECT_EQ(screen.Instructions().GameType, VelmoraGameType::Draw);
    EXPECT_EQ(Live().GameType, VelmoraGameType::Muggins);
    s.Frames(20);
    s.Frame(sample::KeysDown({platform::Keys::Escape}));
    EXPECT_EQ(screen.ActiveChild, nullptr);

    s.ClickButton(screen, NewGameScreen::START_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("gameModel"));
    // The board is dealt from the corrected settings: the three players clicked above, and a limit
    // of 200 from TwoHundred.
    EXPECT_EQ(s.Board().players.size(), 3u);
    EXPECT_EQ(s.Board().limit, 200);
}

// Starts three games in one session: Muggins with the question, Muggins again without it, and
// Block, which has a flag of its own and so asks once more.
TEST(NewGameScreen, TheTutorialQuestionIsAskedOncePerVariant)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), MainMenu::START_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("newGame"));
    auto& screen = NewGame(s);
    // The same dialog object serves every variant, so its text is checked each time it opens.
    auto& question = screen.TutorialQuestion();
    s.ClickButton(screen, NewGameScreen::START_GAME_BUTTON);
    ASSERT_EQ(screen.ActiveChild, &question);
    EXPECT_EQ(question.QuestionText(), "Would you like to learn how to play Muggins?");
    // The back action answers NO: a normal game, and the question is recorded.
    s.Frames(20);
    s.Frame(sample::KeysDown({platform::Keys::Escape}));
    EXPECT_TRUE(Live().HasAskedForMugginsTutorial);
    ASSERT_TRUE(s.RunTo("gameModel"));
    EXPECT_NE(s.Board().gameState, game::model::VelmoraGameState::ShowTutorial);

    s.Game().StartTransition("newGame");
    ASSERT_TRUE(s.RunTo("newGame"));
    s.ClickButton(screen, NewGameScreen::START_GAME_BUTTON);
    // The first answer was NO, so it is having been asked, not having accepted, that stops the
    // question.
    EXPECT_EQ(screen.ActiveChild, nullptr);
    ASSERT_TRUE(s.RunTo("gameModel"));

    s.Game().StartTransition("newGame");
    ASSERT_TRUE(s.RunTo("newGame"));
    s.ClickButton(screen, NewGameScreen::BLOCK_BUTTON);
    s.ClickButton(screen, NewGameScreen::START_GAME_BUTTON);
    ASSERT_EQ(screen.ActiveChild, &question);
    EXPECT_EQ(question.QuestionText(), "Would you like to learn how to play Block?");
    s.Frames(20);
    s.ClickButton(question, game::ui::ShowTutorialDialog::YES_BUTTON);
    EXPECT_TRUE(Live().HasAskedForBlockTutorial);
    ASSERT_TRUE(s.RunTo("gameModel"));
    // YES opens the same board screen as NO; only the game state tells that the tutorial is
    // running.
    EXPECT_EQ(s.Board().gameState, game::model::VelmoraGameState::ShowTutorial);
}

// Begins with stored indexes outside the buttons on both sides, then picks styles by clicking and
// restarts to see the background kept.
TEST(OptionScreen, StylesOutOfRangeAreClampedAndABackgroundChoiceShowsAtOnce)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    Live().DominoStyleIndex = 17;
    Live().BackgroundStyleIndex = -3;
    s.ClickButton(s.Menu(), MainMenu::OPTIONS_BUTTON);
    ASSERT_TRUE(s.RunTo("optionsMenu"));
    s.Frames(2); // the selectors are drawn without reading past the buttons
    // 17 comes down to the last domino index, 4, and -3 comes up to the first background index, 0.
    EXPECT_EQ(OptionScreen::DominoStyle(), 4);
    EXPECT_EQ(OptionScreen::BackgroundStyle(), 0);
    auto& options = *s.Game().Item("optionsMenu");
    s.ClickButton(options, OptionScreen::BACKGROUND_3);
    // Indexes start at 0 while the button names start at 1, so BACKGROUND_3 stores 2 and DOMINO_5
    // below stores 4.
    EXPECT_EQ(Live().BackgroundStyleIndex, 2);
    EXPECT_EQ(s.Game().BackgroundImage(), "background2");
    s.ClickButton(options, OptionScreen::DOMINO_5);
    EXPECT_EQ(Live().DominoStyleIndex, 4);
    // The stored background is shown at the next start; one out of range gives the first.
    s.Restart();
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(s.Game().BackgroundImage(), "background2");
    Live().BackgroundStyleIndex = 12;
    s.Restart();
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(s.Game().BackgroundImage(), "background2");
}

TEST(Screens, BackButtonsAndTheRulesPageFollowTheVisibleCornerOfALetterboxedWindow)
{
    // The size can be changed during the test, and positions are compared in window pixels because
    // the visible corner moves in design units as the bars change.
    VelmoraSession s(true, 1000, 600);
    ASSERT_TRUE(s.RunTo("mainMenu"));
    // The rules page leaves 120 design units free for its close button.
    s.ClickButton(s.Menu(), MainMenu::HOW_TO_PLAY_BUTTON);
    ASSERT_EQ(s.Menu().ActiveChild, &s.Menu().Instructions());
    const auto& rules = s.Menu().Instructions();
    ASSERT_FALSE(s.Helper.PageLeftMargins.empty());
    // The page is given its margin in window pixels, so the 120 design units are multiplied by the
    // current scale.
    EXPECT_FLOAT_EQ(s.Helper.PageLeftMargins.back(), 120 * rules.DrawMode->Scale.X);
    s.Host().Resize(1200, 600);
    s.Frame();
    // The margin is worked out again after the resize; back() takes the latest value the page was
    // given.
    EXPECT_FLOAT_EQ(s.Helper.PageLeftMargins.back(), 120 * rules.DrawMode->Scale.X);
    const auto close = sample::SampleSession::ToWindow(rules, rules.DrawMode->Buttons[0]->Center);
    // The button's centre lies 60 units from the window's own left and top edges, in the middle of
    // the 120 units left free.
    EXPECT_NEAR(close.X, 60 * rules.DrawMode->Scale.X, 0.5);
    EXPECT_NEAR(close.Y, 60 * rules.DrawMode->Scale.Y, 0.5);
    s.Frames(20);
    s.Frame(sample::KeysDown({platform::Keys::Escape}));
    EXPECT_FALSE(s.Helper.PageShown);
    EXPECT_EQ(s.Menu().ActiveChild, nullptr);

    // BACK of the new game screen follows a resize; that of the options screen
    // is placed only when the screen is shown.
    const auto backAt = [&](const framework::QuarloGameComponent& c, int button) {
        return sample::SampleSession::ToWindow(c, c.DrawMode->Buttons[button]->Center);
    };
    s.ClickButton(s.Menu(), MainMenu::START_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("newGame"));
    auto& newGame = NewGame(s);
    s.Host().Resize(1000, 600);
    s.Frame();
    EXPECT_NEAR(backAt(newGame, NewGameScreen::BACK_BUTTON).X, 50 * newGame.DrawMode->Scale.X, 0.5);
    s.ClickButton(newGame, NewGameScreen::BACK_BUTTON);
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), MainMenu::OPTIONS_BUTTON);
    ASSERT_TRUE(s.RunTo("optionsMenu"));
    auto& options = *s.Game().Item("optionsMenu");
    // Taken at a width of 1000 as the reference for the check after the window is widened to 1300.
    const auto shown = backAt(options, OptionScreen::BACK_BUTTON);
    EXPECT_NEAR(shown.X, 50 * options.DrawMode->Scale.X, 0.5);
    s.Host().Resize(1300, 600);
    s.Frame();
    EXPECT_GT(backAt(options, OptionScreen::BACK_BUTTON).X, shown.X + 100); // kept in design units
}

// A round that has just ended on a game of `players` seats, with its dialog open.
GameOverDialog& EndedRound(VelmoraSession& s, int players, bool gameOver)
{
    // EXPECT is used because ASSERT can only return from a void function, and this one has to
    // return the dialog.
    EXPECT_TRUE(s.RunTo("mainMenu"));
    Live().PlayerCount = players;
    // Keeps the tutorial question from being asked, so the board opens on an ordinary game.
    Live().HasAskedForMugginsTutorial = true;
    s.Board().NewGame(false);
    s.Game().StartTransition("gameModel");
    EXPECT_TRUE(s.RunTo("gameModel"));
    auto& board = s.Board();
    // The statistic holds a pointer to the board's own players, so it stays valid only as long as
    // that board does.
    board.endRoundStatistic.Players = &board.players;
    board.endRoundStatistic.WinnerIndex = 1;
    // This flag is what separates the two endings: with a game still in progress CONTINUE deals
    // another round, without one it leads to the menu.
    board.GameInProgress = !gameOver;
    GameOverDialog& dialog = *s.Game().RoundEndDialog();
    dialog.ChildFadeIn();
    s.Frames(20);
    return dialog;
}

TEST(GameOverDialog, NameButtonsFollowThePlayerCount)
{
    // With 2 players, seats 0 and 1 can be clicked and seats 2 and 3 cannot. NAME_BUTTON_1 + seat
    // needs the four name constants to be consecutive.
    for (int players = 2; players <= 4; ++players) {
        VelmoraSession s;
        GameOverDialog& dialog = EndedRound(s, players, false);
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(dialog.GetButtonState(GameOverDialog::NAME_BUTTON_1 + seat),
                      seat < players ? GameButtonState::ClickableInvisible
                                     : GameButtonState::NonClickableInvisible)
                << players << " players, seat " << seat;
    }
}

// Renames the third player several times in one dialog; each case starts from the name the one
// before it stored, so their order matters.
TEST(GameOverDialog, RenamingCleansTheNameAndCancelKeepsIt)
{
    VelmoraSession s;
    GameOverDialog& dialog = EndedRound(s, 3, false);
    // A plain pointer to the dialog that the session's helper owns, valid until the session ends.
    auto* rename = s.Helper.Dialog.get();
    ASSERT_NE(rename, nullptr);
    struct Case {
        const char* Typed;
        const char* Stored;
    };
    // Commas, bars, semicolons and outer spaces are dropped, and 15 letters are cut to 12. The
    // last two inputs leave no usable character, so the name stored by the second case stays.
    for (const Case& c : {Case{"  A,n|n;a  ", "Anna"}, Case{"Abcdefghijklmno", "Abcdefghijkl"},
                          Case{"\xC3\xA9\xC3\xA9", "Abcdefghijkl"}, Case{",;|", "Abcdefghijkl"}}) {
        s.ClickButton(dialog, GameOverDialog::NAME_BUTTON_3);
        ASSERT_TRUE(rename->Visible());
        // The back action leaves the dialog alone while the name is edited.
        s.Frame(sample::KeysDown({platform::Keys::Escape}));
        s.Frame();
        EXPECT_TRUE(dialog.Visible());
        rename->SetInputValue(0, c.Typed);
        // Copied before Accept, to show that the answer alone changes nothing until a frame has
        // run.
        const std::string before = Live().PlayerNames[2];
        rename->Accept();
        EXPECT_FALSE(rename->Visible());
        // The answer comes on the UI thread; the name changes on the game thread.
        EXPECT_EQ(Live().PlayerNames[2], before);
        s.Frame();
        EXPECT_EQ(Live().PlayerNames[2], c.Stored) << c.Typed;
    }
    s.ClickButton(dialog, GameOverDialog::NAME_BUTTON_3);
    rename->SetInputValue(0, "Other");
    rename->Reject();
    EXPECT_EQ(Live().PlayerNames[2], "Abcdefghijkl");
    // Rejecting also puts the stored name back in the field, so "Other" is not left in it.
    EXPECT_EQ(rename->GetInputValue(0), "Abcdefghijkl");
}

TEST(GameOverDialog, ARenameAnsweredAfterTheGameIsGoneReachesNothing)
{
    // The platform keeps its text-entry dialog; an answer arriving after the game
    // was destroyed must not call into the freed round-end dialog.
    std::shared_ptr<boardtest::FakeInputDialog> kept;
    {
        VelmoraSession s;
        // Sharing ownership keeps the dialog alive when the session and its helper are destroyed
        // at the end of the block.
        kept = s.Helper.Dialog;
        ASSERT_NE(kept, nullptr);
        kept->SetInputValue(0, "Late");
    }
    kept->Accept();
    kept->Reject();
    // Reject in a live game puts the stored name back in the field, so "Late" still being there
    // shows that no handler ran.
    EXPECT_EQ(kept->GetInputValue(0), "Late");
}

TEST(GameOverDialog, ContinueDealsTheNextRoundOrReturnsToTheMenu)
{
    {
        VelmoraSession s;
        GameOverDialog& dialog = EndedRound(s, 2, false);
        // Copied as a number before the click, since the next round changes the board's own
        // counter.
        const int round = s.Board().roundNumber;
        s.ClickButton(dialog, GameOverDialog::CONTINUE_BUTTON);
        EXPECT_FALSE(dialog.Visible());
        EXPECT_EQ(s.Board().roundNumber, round + 1);
        EXPECT_TRUE(s.On("gameModel"));
    }
    {
        // A separate session, because the first one has already moved on to its next round.
        VelmoraSession s;
        GameOverDialog& dialog = EndedRound(s, 2, true);
        s.Frame(sample::KeysDown({platform::Keys::Escape})); // the back action is CONTINUE
        EXPECT_FALSE(dialog.Visible());
        EXPECT_TRUE(s.RunTo("mainMenu"));
    }
}

// Leaving at the end of a round acts as CONTINUE would: the next start opens the board one round
// further on.
TEST(VelmoraGameSaving, LeavingWithTheRoundEndOpenConfirmsItAndReopensTheBoard)
{
    VelmoraSession s;
    EndedRound(s, 3, false);
    const int round = s.Board().roundNumber;
    s.Restart();
    ASSERT_TRUE(s.RunTo("gameModel"));
    EXPECT_EQ(s.Board().roundNumber, round + 1);
    // The request to start on the board is used up by the start that followed it.
    EXPECT_FALSE(Live().StartOnGameScreen);
}

// A finished game leaves nothing to go back to, so the next start opens the menu with CONTINUE
// grey and not clickable.
TEST(VelmoraGameSaving, LeavingAtGameOverStoresNoGame)
{
    VelmoraSession s;
    EndedRound(s, 3, true);
    s.Restart();
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_FALSE(s.Board().GameInProgress);
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::CONTINUE_GAME_BUTTON), GameButtonState::NonClickableGrey);
}

TEST(VelmoraGameSaving, LeavingTheMenuWithAGameInProgressKeepsItForContinue)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    Live().HasAskedForMugginsTutorial = true;
    s.Board().NewGame(false);
    s.Game().StartTransition("gameModel");
    ASSERT_TRUE(s.RunTo("gameModel"));
    // Focus lost on the board, then back to the menu and closed there.
    s.Game().OnDeactivated();
    // Losing the focus on the board asks for a start there; the later move to the menu has to
    // override this, as the restart below shows.
    EXPECT_TRUE(Live().StartOnGameScreen);
    s.Game().StartTransition("mainMenu");
    ASSERT_TRUE(s.RunTo("mainMenu"));
    // auto makes a copy of the hand, so the check after the restart compares with the tiles held
    // before it.
    const auto hands = s.Board().Human().Hand();
    s.Restart();
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_TRUE(s.Board().GameInProgress);
    EXPECT_EQ(s.Board().Human().Hand(), hands);
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::CONTINUE_GAME_BUTTON), GameButtonState::ClickableNormal);
}

} // namespace
