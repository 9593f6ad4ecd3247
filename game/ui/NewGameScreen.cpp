/*
 * Lets the player set up the next game, with the settings as the one place where the choices live.
 * ButtonSelected writes a choice there, and Draw and GetButtonState read it back to mark the
 * current count and limit. The variant is marked by swapping button textures instead, so
 * OnVisibleChanged replays the stored variant through ButtonSelected to bring the pictures in
 * line. ClampChoices runs before stored values are used as indices and again before a game starts.
 */
#include "game/ui/NewGameScreen.h"

#include <algorithm>

#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/AppSettings.h"
#include "game/model/GameModel.h"
#include "game/ui/InstructionsScreen.h"
#include "game/ui/ScreenAccess.h"
#include "game/ui/ShowTutorialDialog.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::GameButtonState;
using framework::VerticalAlign;
using framework::WrappedTextCall;
using game::model::VelmoraGameType;
using game::model::VelmoraVictoryLimit;
using platform::Rectangle;

namespace {
// In the order of the limit buttons, so that button - FIFTY_BUTTON is the index: button 4 gives 4
// - 3 = 1, Hundred.
constexpr VelmoraVictoryLimit LIMITS[] = {VelmoraVictoryLimit::Fifty, VelmoraVictoryLimit::Hundred,
                                          VelmoraVictoryLimit::TwoHundred};
// TYPES and TYPE_TEXTURES run in parallel: the same index picks a variant and its picture, so a
// change to one needs the same change in the other.
constexpr VelmoraGameType TYPES[] = {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw};
const char* const TYPE_TEXTURES[] = {"newgame/muggins", "newgame/block", "newgame/draw"};
} // namespace

NewGameScreen::NewGameScreen(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

// Kept out of the header, where the two dialog types are incomplete and unique_ptr could not
// delete them.
NewGameScreen::~NewGameScreen() = default;

void NewGameScreen::Initialize()
{
    QuarloGameComponent::Initialize();
    std::vector<std::shared_ptr<GameButton>> buttons;
    // Appends one captioned button to the list; the order of the calls sets the button numbers, 0
    // to 5 here.
    const auto choice = [&](platform::Vector2 at, const char* tex, const char* caption, const char* font,
                            Rectangle box) {
        auto b = PlainButton(at, tex);
        b->TextRectangle = box;
        b->Caption = caption;
        b->ButtonFont = font;
        buttons.push_back(b);
    };
    choice({110, 218}, "newgame/playerbutton", "2", "fonts/segoeui32", {1, 0, 85, 69});
    choice({240, 218}, "newgame/playerbutton", "3", "fonts/segoeui32", {1, 0, 85, 69});
    choice({370, 218}, "newgame/playerbutton", "4", "fonts/segoeui32", {1, 0, 85, 69});
    choice({110, 360}, "newgame/limitbutton", "50", "fonts/segoeui22", {0, 0, 85, 69});
    choice({240, 360}, "newgame/limitbutton", "100", "fonts/segoeui22", {0, 0, 85, 69});
    choice({370, 360}, "newgame/limitbutton", "200", "fonts/segoeui22", {0, 0, 85, 69});
    // Each row adds a variant button and then its help button, which gives the pairs 6/7, 8/9 and
    // 10/11. The handlers divide by 2 on the strength of this interleaving. The rows stand at y
    // 494, 567 and 640.
    for (int i = 0; i < 3; ++i) {
        const float y = 494.0f + 73.0f * i;
        buttons.push_back(CaptionButton(game, {196, y}, TYPE_TEXTURES[i], model::VariantNameKey(TYPES[i]),
                                        {115, 10, 140, 38}, MAIN_BUTTON_GROUP_ID));
        buttons.push_back(PlainButton({380, y}, "newgame/help"));
    }
    // Start and back follow the three pairs and so become numbers 12 and 13.
    buttons.push_back(CaptionButton(game, {240, 732}, "newgame/startgame", "StartGame", {30, 22, 340, 45}));
    buttons.push_back(PlainButton({50, 50}, "backbutton", 0.5f));
    InitializeDrawMode(portraitDraw, buttons);
    RegisterDemandAssets({"optionsmenu/dominoselector"});

    instructionsDialog = std::make_unique<InstructionsScreen>(game);
    // Makes the dialog show the page of the variant in GameType rather than the general
    // instructions.
    instructionsDialog->GameTypeInstructions = true;
    tutorialDialog = std::make_unique<ShowTutorialDialog>(game);
    RegisterChild(*tutorialDialog);
    RegisterChild(*instructionsDialog);
}

void NewGameScreen::ClampChoices()
{
    auto& s = Settings();
    s.PlayerCount = std::clamp(s.PlayerCount, 2, 4);
    // The enums are clamped as integers from 0 to 2, the range in which the variant can index a
    // button row. A stored player count of 7 becomes 4, and a limit of -1 becomes 0.
    s.VictoryLimit = static_cast<VelmoraVictoryLimit>(std::clamp(static_cast<int>(s.VictoryLimit), 0, 2));
    s.GameType = static_cast<VelmoraGameType>(std::clamp(static_cast<int>(s.GameType), 0, 2));
}

void NewGameScreen::Draw(const platform::GameTime&)
{
    DrawAt(*batch, "newgame/back", {0, 0});
    const platform::Color white = platform::Color::White();
    DrawTextGroup(*batch, "fonts/chunkfive40",
                  {WrappedTextCall(game.GetResourceString("TotalPlayers"), {40, 120, 400, 50},
                                   FontMode::Center, VerticalAlign::Center, white, false),
                   WrappedTextCall(game.GetResourceString("WinLimit"), {40, 260, 400, 50}, FontMode::Center,
                                   VerticalAlign::Center, white, false),
                   WrappedTextCall(game.GetResourceString("GameType"), {40, 395, 400, 50}, FontMode::Center,
                                   VerticalAlign::Center, white, false)});
    // The current count and limit get a gold frame: a highlighted button
    // alone hardly differs from the others.
    const auto& settings = Settings();
    // Player buttons start at 0, so 2 + button is the count: button 1 means three players. The
    // remaining buttons look their limit up in LIMITS.
    for (int button = TWO_PLAYERS_BUTTON; button <= TWO_HUNDRED_BUTTON; ++button) {
        const bool chosen = button <= FOUR_PLAYERS_BUTTON
                                ? settings.PlayerCount == 2 + button
                                : settings.VictoryLimit == LIMITS[button - FIFTY_BUTTON];
        // The frame is a demand asset and is skipped while it is not available. It is drawn before
        // the buttons and so lies beneath them.
        if (chosen && framework::AssetHelper::Contains("optionsmenu/dominoselector"))
            batch->Draw("optionsmenu/dominoselector", portraitDraw->Buttons[button]->Center,
                        platform::Vector2(0.75f, 1.0f));
    }
    DrawAllButtons();
}

void NewGameScreen::PlaceBackButton()
{
    // The offsets below belong to the active draw mode and would misplace the button of another
    // layout.
    if (DrawMode != portraitDraw)
        return;
    // Keeps the button 50 units from the window's corner whatever the letterboxing: Translate.X 40
    // at scale 0.5 gives 50 - 80 = -30.
    portraitDraw->Buttons[BACK_BUTTON]->Center = {50 - DrawMode->Translate.X / DrawMode->Scale.X,
                                                  50 - DrawMode->Translate.Y / DrawMode->Scale.Y};
}

void NewGameScreen::OnResize()
{
    PlaceBackButton();
}

void NewGameScreen::OnVisibleChanged()
{
    if (Visible()) {
        // Must come first: the next line turns GameType into a button number, and an out-of-range
        // value would select a wrong button or none.
        ClampChoices();
        // Variant buttons are two apart, so variant 1 gives 6 + 2 = 8, BLOCK_BUTTON. The call
        // stores the same variant again; what matters is that it refreshes the textures.
        ButtonSelected(MUGGINS_BUTTON + 2 * static_cast<int>(Settings().GameType));
        PlaceBackButton();
    }
    QuarloGameComponent::OnVisibleChanged();
}

void NewGameScreen::ButtonSelected(int button)
{
    auto& settings = Settings();
    switch (button) {
    case TWO_PLAYERS_BUTTON:
    case THREE_PLAYERS_BUTTON:
    case FOUR_PLAYERS_BUTTON:
        settings.PlayerCount = 2 + button - TWO_PLAYERS_BUTTON;
        break;
    case FIFTY_BUTTON:
    case ONE_HUNDRED_BUTTON:
    case TWO_HUNDRED_BUTTON:
        settings.VictoryLimit = LIMITS[button - FIFTY_BUTTON];
        break;
    case MUGGINS_BUTTON:
    case BLOCK_BUTTON:
    case DRAW_BUTTON: {
        // Undoes the pairing with the help buttons: DRAW_BUTTON gives (10 - 6) / 2 = 2.
        const int chosen = (button - MUGGINS_BUTTON) / 2;
        settings.GameType = TYPES[chosen];
        // All three textures are set anew, so the previous choice is switched off too. Choosing
        // Block gives "newgame/mugginsoff", "newgame/block" and "newgame/drawoff".
        for (int i = 0; i < 3; ++i)
            portraitDraw->Buttons[MUGGINS_BUTTON + 2 * i]->ButtonTex =
                std::string(TYPE_TEXTURES[i]) + (i == chosen ? "" : "off");
        break;
    }
    case MUGGINS_HELP_BUTTON:
    case BLOCK_HELP_BUTTON:
    case DRAW_HELP_BUTTON:
        // The variant is set before the dialog fades in, because the dialog reads it when it picks
        // its page.
        instructionsDialog->GameType = TYPES[(button - MUGGINS_HELP_BUTTON) / 2];
        instructionsDialog->ChildFadeIn();
        break;
    case START_GAME_BUTTON:
        ClampChoices();
        // While the tutorial question is due, it opens instead and this press starts no game.
        if (settings.NeedsToAskForTutorial()) {
            tutorialDialog->ChildFadeIn();
        } else if (game::model::GameModel* board = BoardModel(game)) {
            // The game is set up before the transition to its screen begins; without a board model
            // neither happens.
            board->NewGame(false);
            game.StartTransition("gameModel");
        }
        break;
    case BACK_BUTTON:
        game.StartTransition("mainMenu");
        break;
    default:
        break;
    }
}

GameButtonState NewGameScreen::GetButtonState(int button)
{
    const auto& settings = Settings();
    // The current count and limit cannot be pressed again. Variant buttons fall through to the
    // normal state, since their texture already shows the choice.
    if (button >= TWO_PLAYERS_BUTTON && button <= FOUR_PLAYERS_BUTTON && settings.PlayerCount == 2 + button)
        return GameButtonState::NonClickableHighlighted;
    if (button >= FIFTY_BUTTON && button <= TWO_HUNDRED_BUTTON &&
        settings.VictoryLimit == LIMITS[button - FIFTY_BUTTON])
        return GameButtonState::NonClickableHighlighted;
    return GameButtonState::ClickableNormal;
}

void NewGameScreen::OnBackButton()
{
    game.StartTransition("mainMenu");
}

} // namespace game::ui
