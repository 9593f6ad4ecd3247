/*
 * Puts a running game on screen and turns touches, buttons and elapsed time into steps of the
 * rules it inherits. Update looks at gameState, waits out the timed states, flies the computer's
 * tiles and then handles input; moves and state steps reach the rules through DoNext. Gesture,
 * camera and animation fields carry the view from frame to frame, and Draw reads them without
 * advancing the game. Positions are in board units or in the 1366 by 768 design space, joined by
 * BoardToScreen. A new or restored game must reset the view fields, which still describe the one
 * before.
 */
#include "game/ui/GameModelUI.h"
#include "ads/BannerAdController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSounds.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/AppSettingsManager.h"
#include "framework/services/PlatformHelper.h"
#include "game/model/SavedGame.h"
#include "game/model/TutorialScript.h"
#include "game/ui/SavedGameStore.h"
#include "game/ui/ScreenAccess.h"
#include "game/ui/ScreenConstants.h"
#include "game/ui/TutorialPages.h"
#include "platform/graphics/Texture2D.h"

namespace game::ui {

using framework::AssetHelper;
using framework::BMFont;
using framework::FontMode;
using framework::GameButton;
using framework::GameButtonState;
using framework::VerticalAlign;
using game::model::BoardVector;
using game::model::Tile;
using game::model::TileChainEnd;
using game::model::TileDirection;
using game::model::TileOrientation;
using game::model::TilePosition;
using platform::Color;
using platform::Rectangle;
using platform::TimeSpan;
using platform::Vector2;
using S = game::model::VelmoraGameState;

const Color GameModelUI::TEXT_COLOR(29, 42, 101, 255);

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr Vector2 DEFAULT_CENTER = ScreenConstants::defaultScreenCenter;
const Color WHITE = Color::White();
const Color GRAY(128, 128, 128, 255);

// Fades a premultiplied colour: every channel times f, truncated.
Color Fade(Color c, double f)
{
    // The clamp keeps a fraction outside 0 to 1 from giving a channel below 0 or above 255. Alpha
    // shrinks with the colours, as premultiplied blending needs: white at 0.25 becomes 63 in all
    // four channels.
    f = std::clamp(f, 0.0, 1.0);
    return Color(int(c.R * f), int(c.G * f), int(c.B * f), int(c.A * f));
}

// Null for a key that is not loaded: a missing image is left out, never fatal.
platform::Texture2D* Tex(const std::string& key)
{
    return AssetHelper::Contains(key) ? AssetHelper::GetTexture(key) : nullptr;
}

// Can be null, so callers test it and fall back on the game's own settings or a fixed style.
framework::services::AppSettings* Prefs()
{
    return framework::services::AppSettingsManager::AppSettings();
}

float Distance(Vector2 a, Vector2 b)
{
    return (a - b).Length();
}

} // namespace

// The sound callback holds the game by reference, so the game has to outlive this screen. The size
// given to mainDraw is the space in which the fixed coordinates below are written.
GameModelUI::GameModelUI(framework::QuarloGame& game, game::model::GameSettings& settings,
                         std::unique_ptr<game::model::RandomSource> random,
                         std::shared_ptr<game::model::RandomSource> aiRandom)
    : QuarloGameComponent(game),
      GameModel(
          settings, [&game](const std::string& name) { game.SoundsEngine().PlaySoundEffect(name); },
          std::move(random), std::move(aiRandom)),
      mainDraw(std::make_shared<framework::DrawMode>(1366, 768))
{
}

GameModelUI::~GameModelUI()
{
    // The platform may keep the dialog longer than this screen lives.
    if (renameInputDialog) {
        // Both handlers capture this; left subscribed, a late answer would call into a destroyed
        // screen.
        renameInputDialog->OnAccepted.Unsubscribe(renameAcceptedId);
        renameInputDialog->OnRejected.Unsubscribe(renameRejectedId);
    }
}

// ---- Set-up ---------------------------------------------------------------------------------

void GameModelUI::Initialize()
{
    QuarloGameComponent::Initialize();
    auto button = [](Vector2 at, const char* texture, float scale, std::string caption = {},
                     std::string font = {}, std::optional<Rectangle> text = std::nullopt) {
        return std::make_shared<GameButton>(at, texture, std::move(caption), std::move(font), std::nullopt,
                                            false, GameButton::BUTTON_SOUND, scale, GameButton::DEFAULT_GROUP,
                                            text);
    };
    const std::string pass = game.GetResourceString("Pass");
    // The position in this list is the button's number: OnResize, UpdateAnimation and the button
    // methods use the button constants for it, so an entry cannot move without its constant. The
    // two name areas for two players come before the four for larger games.
    Buttons = {
        button({480, 600}, "gamemodel/draw", 1.0f),
        button({480, 610}, "gamemodel/passbutton", 1.0f, pass, "fonts/chunkfive40",
               Rectangle{30, 20, 60, 36}),
        button({140, 25}, "playernamebutton", 1.0f),
        button({340, 25}, "playernamebutton", 1.0f),
        button({120, 25}, "playernamebutton", 1.0f),
        button({360, 25}, "playernamebutton", 1.0f),
        button({120, 75}, "playernamebutton", 1.0f),
        button({360, 75}, "playernamebutton", 1.0f),
        button({935, 110}, "gamemodel/nextbutton", 0.5f),
        button({431, 110}, "gamemodel/previousbutton", 0.5f),
        button({50, 50}, "backbutton", 0.5f),
    };
    InitializeDrawMode(mainDraw, Buttons);

    renameInputDialog = CreateRenameDialog(game);
    // Without a dialog there is nothing to subscribe to, and RenamePlayer then does nothing.
    if (renameInputDialog) {
        renameAcceptedId =
            renameInputDialog->OnAccepted.Subscribe([this](framework::InputDialog*) { OnRenameAccepted(); });
        renameRejectedId =
            renameInputDialog->OnRejected.Subscribe([this](framework::InputDialog*) { OnRenameRejected(); });
    }
    CanShowBanners = true;
    ads::BannerAdController::Instance().Component = this;
}

void GameModelUI::ResetScoreCounters()
{
    // -1 stops UpdateScoreCounter, so the header shows the copied points at once instead of
    // counting up to them. Slots past the last player stay 0.
    ScoredPlayerIndex = -1;
    ScoreEMA.fill(0);
    for (size_t i = 0; i < players.size() && i < ScoreEMA.size(); ++i)
        ScoreEMA[i] = players[i].points;
}

// Drops the drag with everything derived from it. The offered positions and the highlight belong
// to the dragged tile, and a chain end left behind could be played by the release of the next
// drag.
void GameModelUI::ResetGesture()
{
    gState = GestureState::Inactive;
    draggingTile.reset();
    tileAvailablePositions.clear();
    hightlightPosition.reset();
    addToChainEnd.reset();
}

void GameModelUI::NewGame(bool showTutorial)
{
    // The rules start first: ResetScoreCounters copies the points of the new players, and the save
    // hook at the end must find a complete game without a leftover drag or flight.
    GameModel::NewGame(showTutorial);
    ResetGesture();
    animationTimer = TimeSpan::Zero();
    playTileIndex = 0;
    playTileDestination = TileChainEnd::Bottom;
    animationStartPosition = animationDestinationPosition = animationScreenCenter =
        animationActualPosition = {};
    flyingTilePosition.reset();
    stateTimer = TimeSpan::Zero();
    ResetView();
    ResetScoreCounters();
    if (SavePointReached)
        SavePointReached();
}

void GameModelUI::TutorialDoNext(bool goBack)
{
    // The step comes first, because PrepareStep sets up whatever page tutorialState holds after
    // it.
    GameModel::TutorialDoNext(goBack);
    game::model::TutorialScript::PrepareStep(*this);
}

void GameModelUI::MakeGenericMugginsBoard()
{
    game::model::TutorialScript::MakeGenericMugginsBoard(*this);
}

void GameModelUI::NewRound()
{
    GameModel::NewRound();
    ResetScoreCounters();
}

void GameModelUI::DealTiles()
{
    GameModel::DealTiles();
    // Pan and zoom from the last round are not carried into the new deal.
    ResetView();
}

void GameModelUI::SaveSettings(framework::services::SettingsDictionary& dictionary)
{
    // Without a board there is no game to capture, and the dictionary is left as it is.
    if (!gameBoard)
        return;
    // The board never holds a tile in mid-flight (the flight is drawn from
    // flyingTilePosition), so what is stored is where the tile really lies.
    SavedGameStore::Save(game::model::SavedGame::Capture(*this), dictionary);
}

void GameModelUI::LoadSettings(const framework::services::SettingsDictionary& dictionary)
{
    std::string error;
    const auto saved = SavedGameStore::Load(dictionary, error);
    // A missing result has two meanings: with an error text the stored game could not be read,
    // without one nothing was stored.
    if (!saved) {
        if (!error.empty())
            throw std::runtime_error("saved game: " + error);
        return; // no game stored
    }
    // RestoreInto answers with an error text, empty on success. The throw comes before the resets
    // below, so they run for a restored game and not for a failed one.
    error = saved->RestoreInto(*this);
    if (!error.empty())
        throw std::runtime_error("saved game: " + error);
    ResetGesture();
    // A zero animationTimer makes UpdateAnimation take new start and end points, so a game
    // restored in a flight state runs that flight from the beginning.
    animationTimer = stateTimer = TimeSpan::Zero();
    flyingTilePosition.reset();
    ResetView();
    ResetScoreCounters();
}

// ---- Buttons and screen events ----------------------------------------------------------------

GameButtonState GameModelUI::GetButtonState(int button)
{
    const bool humanToMove = gameState == S::AskForPlayerMove && IsHumanPlayer();
    const size_t count = players.size();
    switch (button) {
    case DRAW_BUTTON:
        // On the human's turn Draw is normal while drawing is allowed, hidden once passing is
        // allowed, because Pass then appears in nearly the same spot, and grey when neither is.
        if (!humanToMove)
            return GameButtonState::NonClickableGrey;
        if (IsPlayerDrawAvailable())
            return GameButtonState::ClickableNormal;
        return IsPlayerPassAvailable() ? GameButtonState::NonClickableInvisible
                                       : GameButtonState::NonClickableGrey;
    case PASS_BUTTON:
        return humanToMove && IsPlayerPassAvailable() ? GameButtonState::ClickableNormal
                                                      : GameButtonState::NonClickableInvisible;
    case TWO_PLAYER_NAME_1:
    case TWO_PLAYER_NAME_2:
        // The name areas draw nothing yet take touches. The number of players picks the set: two
        // players use the first two areas, three use the first three of the larger set, and four
        // use all of that set.
        return count == 2 ? GameButtonState::ClickableInvisible : GameButtonState::NonClickableInvisible;
    case MORE_PLAYER_NAME_1:
    case MORE_PLAYER_NAME_2:
    case MORE_PLAYER_NAME_3:
        return count > 2 ? GameButtonState::ClickableInvisible : GameButtonState::NonClickableInvisible;
    case MORE_PLAYER_NAME_4:
        return count == 4 ? GameButtonState::ClickableInvisible : GameButtonState::NonClickableInvisible;
    case NEXT_BUTTON:
        return gameState == S::ShowTutorial ? GameButtonState::ClickableNormal
                                            : GameButtonState::NonClickableInvisible;
    case PREVIOUS_BUTTON:
        if (gameState != S::ShowTutorial)
            return GameButtonState::NonClickableInvisible;
        return tutorialState == game::model::TutorialState::Welcome ? GameButtonState::NonClickableGrey
                                                                    : GameButtonState::ClickableNormal;
    default:
        return GameButtonState::ClickableNormal;
    }
}

void GameModelUI::ButtonSelected(int button)
{
    switch (button) {
    case DRAW_BUTTON:
        // DoNext takes a tile index, a chain end, a pass flag and a draw flag. Index -1 stands for
        // no tile, and the chain end is then a filler. Here the draw flag is set, in the next case
        // the pass flag. The list of playable tiles is rebuilt afterwards, since the step can
        // change what may be played.
        if (IsDrawAvailable()) {
            DoNext(-1, TileChainEnd::Bottom, false, true);
            PrepareAvailableTilesIndexList();
        }
        break;
    case PASS_BUTTON:
        DoNext(-1, TileChainEnd::Bottom, true, false);
        PrepareAvailableTilesIndexList();
        break;
    case TWO_PLAYER_NAME_1:
    case TWO_PLAYER_NAME_2:
        // Subtracting the first constant of the set gives the player index, so the constants of a
        // set must stay consecutive.
        RenamePlayer(button - TWO_PLAYER_NAME_1);
        break;
    case MORE_PLAYER_NAME_1:
    case MORE_PLAYER_NAME_2:
    case MORE_PLAYER_NAME_3:
    case MORE_PLAYER_NAME_4:
        RenamePlayer(button - MORE_PLAYER_NAME_1);
        break;
    case NEXT_BUTTON:
        TutorialDoNext(false);
        break;
    case PREVIOUS_BUTTON:
        TutorialDoNext(true);
        break;
    case BACK_BUTTON:
        OnBackButton();
        break;
    default:
        break;
    }
}

void GameModelUI::OnBackButton()
{
    // The rename dialog comes first: while it shows, Back does not leave the game.
    if (renameInputDialog && renameInputDialog->Visible())
        return;
    // The game stays in memory; it is stored when the window is deactivated.
    if (game.Item("mainMenu"))
        game.StartTransition("mainMenu");
}

void GameModelUI::OnEnabledChanged()
{
    QuarloGameComponent::OnEnabledChanged();
    // Leaving the screen removes the advertisement. Coming back attaches a provider once the hook
    // reports that advertising is initialized; an unset hook counts as not initialized.
    if (!Enabled())
        RemoveAdvertising();
    else if (IsAdvertisingInitialized && IsAdvertisingInitialized())
        AttachBannerProvider();
}

void GameModelUI::OnVisibleChanged()
{
    QuarloGameComponent::OnVisibleChanged();
    if (Visible())
        ResetView();
}

void GameModelUI::OnResize()
{
    ScreenConstants::QueueDpiUpdate();
    if (DrawMode && DrawMode == mainDraw && DrawMode->Scale.X != 0 && DrawMode->Scale.Y != 0 &&
        Buttons.size() > BACK_BUTTON) {
        // Moves the fixed controls to the real window edge, which lies at -Translate / Scale in
        // design units. A translation of 60 at scale 0.5 puts the edge at -120, so the back
        // button, 50 inside it, goes to -70.
        const Vector2 t = DrawMode->Translate, s = DrawMode->Scale;
        const float top = -t.Y / s.Y;
        Buttons[BACK_BUTTON]->Center = {50 - t.X / s.X, 50 + top};
        // The shift starts from OrigCenter and not from Center, so repeated resizes do not add up.
        for (int i = TWO_PLAYER_NAME_1; i <= MORE_PLAYER_NAME_4; ++i)
            Buttons[i]->Center = Buttons[i]->OrigCenter + Vector2(HUD_SHIFT_X, top);
        for (int i : {NEXT_BUTTON, PREVIOUS_BUTTON})
            Buttons[i]->Center = Buttons[i]->OrigCenter + Vector2(0, top);
    }
    ResetView();
    if (IsAdvertisingInitialized && IsAdvertisingInitialized())
        RemoveAdvertising();
}

// ---- Renaming ----------------------------------------------------------------------------------

std::optional<std::string> GameModelUI::CleanPlayerName(std::string_view raw)
{
    // Takes an unsigned value, because a plain char may be negative for bytes of 128 and up. Codes
    // 9 to 13 are the tab and the line and page breaks.
    auto isSpace = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    auto trim = [&](std::string s) {
        size_t b = 0, e = s.size();
        while (b < e && isSpace(static_cast<unsigned char>(s[b])))
            ++b;
        while (e > b && isSpace(static_cast<unsigned char>(s[e - 1])))
            --e;
        return s.substr(b, e - b);
    };
    // The text is trimmed again after the filter, which can uncover a new blank at the edge: "
    // Ann, | " is first cut to "Ann, |", loses the comma and the bar, which leaves "Ann " with a
    // blank, and ends as "Ann".
    std::string kept;
    for (char ch : trim(std::string(raw))) {
        const auto c = static_cast<unsigned char>(ch);
        // Control characters cannot be stored in the settings file; bytes of 128 and up are
        // every byte of a non-ASCII character, so the whole character goes.
        if (c < 32 || c >= 127 || ch == ',' || ch == '|' || ch == ';')
            continue;
        kept.push_back(ch);
    }
    kept = trim(kept);
    // Only ASCII is left here, so cutting at a byte count cannot split a character. The cut may
    // fall just after a blank, hence one more trim.
    if (kept.size() > MAX_NAME_LENGTH)
        kept = trim(kept.substr(0, MAX_NAME_LENGTH));
    if (kept.empty())
        return std::nullopt;
    return kept;
}

void GameModelUI::RenamePlayer(int index)
{
    if (!renameInputDialog || index < 0 || index >= static_cast<int>(players.size()))
        return;
    // Kept for the dialog's answer, which comes later and does not say whose name was asked for.
    renameIndex = index;
    renameInputDialog->SetInputValue(0, players[index].name);
    renameInputDialog->Show();
}

void GameModelUI::OnRenameAccepted()
{
    const std::optional<std::string> value = renameInputDialog->GetInputValue(0);
    // A missing or unusable answer leaves the old name in place but still closes the dialog.
    if (value) {
        if (auto name = CleanPlayerName(*value)) {
            // The dialog answers on the main thread; applied at once, so a window closed
            // in this same frame saves the new name.
            const int index = renameIndex;
            // The list may be shorter than the number of players: naming player 2 in an empty list
            // grows it to three entries, the first two empty. The name goes to the stored
            // settings, to this game's settings and to the player at the table, so that the three
            // agree.
            auto setName = [&](std::vector<std::string>& names) {
                if (static_cast<int>(names.size()) <= index)
                    names.resize(index + 1);
                names[index] = *name;
            };
            if (auto* prefs = Prefs())
                setName(prefs->PlayerNames);
            setName(Settings().PlayerNames);
            if (index < static_cast<int>(players.size()))
                players[index].name = *name;
        }
    }
    renameInputDialog->Hide();
}

void GameModelUI::OnRenameRejected()
{
    // Puts the stored name back into the field, so that the discarded text does not stay there.
    const auto* prefs = Prefs();
    const auto& names = prefs ? prefs->PlayerNames : Settings().PlayerNames;
    if (renameIndex >= 0 && renameIndex < static_cast<int>(names.size()))
        renameInputDialog->SetInputValue(0, names[renameIndex]);
    renameInputDialog->Hide();
}

// ---- Per frame -----------------------------------------------------------------------------------

void GameModelUI::Update(const platform::GameTime& gameTime)
{
    QuarloGameComponent::Update(gameTime);
    const TimeSpan elapsed = gameTime.ElapsedGameTime;
    // Moves the rules on with no tile, no pass and no draw, which is how the timed states end.
    auto next = [this] { DoNext(-1, TileChainEnd::Bottom, false, false); };
    switch (gameState) {
    case S::ShowTutorial:
        // The timer runs on the first and last pages, where Draw adds the pulse to the next
        // button, and other pages zero it so that the pulse starts afresh. The return skips input
        // and camera: no tile can be dragged and the board cannot be moved while the tutorial is
        // shown.
        if (tutorialState == game::model::TutorialState::Welcome ||
            tutorialState == game::model::TutorialState::TutorialOver)
            tutorialNextTimer += elapsed;
        else
            tutorialNextTimer = TimeSpan::Zero();
        return;
    case S::DealNewRound:
        CanShowBanners = true;
        next();
        break;
    case S::AskForPlayerMove:
        if (IsHumanPlayer()) {
            // UpdateInput lets a finger pick up the slots in this list and no others, so it is
            // refreshed before the input is read.
            PrepareAvailableTilesIndexList();
        } else {
            stateTimer += elapsed;
            if (stateTimer > AI_THINKING_TIME) {
                PlayAi();
                // Runs in the frame of the move, so that flyingTilePosition is set before Draw.
                // Otherwise a played tile would show for one frame where it lands and then jump
                // back to the seat.
                UpdateAnimation(gameTime);
                stateTimer = TimeSpan::Zero();
            }
        }
        break;
    case S::ShowPlayerPlayTile:
        // The human has already dragged the tile to its place, so only a computer's tile flies.
        if (IsHumanPlayer())
            next();
        else
            UpdateAnimation(gameTime);
        break;
    case S::ShowPlayerDrawTile:
        UpdateAnimation(gameTime);
        break;
    case S::ShowPlayerPass:
        // The timed states share stateTimer. It is zeroed after the step, so the next state begins
        // its wait from the start.
        stateTimer += elapsed;
        if (stateTimer > PLAYER_PASS_ANIMATION_TIME) {
            next();
            stateTimer = TimeSpan::Zero();
        }
        break;
    case S::ShowPlayerScored:
        // Remembers who scored for as long as the banner shows; the index also switches on the
        // counting in UpdateScoreCounter.
        if (ScoredPlayerIndex == -1)
            ScoredPlayerIndex = activePlayerIndex;
        stateTimer += elapsed;
        if (stateTimer > PLAYER_SCORE_ANIMATION_TIME) {
            // However slowly the frames came, the header ends showing the real score.
            if (ScoredPlayerIndex >= 0 && ScoredPlayerIndex < static_cast<int>(players.size()))
                ScoreEMA[ScoredPlayerIndex] = players[ScoredPlayerIndex].points;
            ScoredPlayerIndex = -1;
            next();
            stateTimer = TimeSpan::Zero();
        }
        break;
    case S::ShowRoundComplete:
        stateTimer += elapsed;
        if (stateTimer > ROUND_COMPLETE_ANIMATION_TIME) {
            // This step scores the round, so it has to come before the dialog opens and before the
            // save, which would otherwise hold an unscored round.
            next();
            CanShowBanners = false;
            RemoveAdvertising();
            if (OpenRoundEndDialog)
                OpenRoundEndDialog();
            if (SavePointReached)
                SavePointReached();
            stateTimer = TimeSpan::Zero();
        }
        break;
    // Nothing advances in these two states: the game waits until something outside this method
    // starts the next round or game.
    case S::RoundComplete:
    case S::GameComplete:
        break;
    }
    // Input may push the camera out of range, so the limits are applied after it and before the
    // frame is drawn.
    UpdateInput();
    ConstrainCameraBounds();
    UpdatePlayersHandSize();
    UpdateScoreCounter();
    if (IsAdvertisingInitialized && IsAdvertisingInitialized() && CanShowBanners)
        UpdateDisplayLocationsForBanners();
}

void GameModelUI::UpdateScoreCounter()
{
    if (ScoredPlayerIndex < 0 || ScoredPlayerIndex >= static_cast<int>(players.size()))
        return;
    const int target = players[ScoredPlayerIndex].points;
    int& shown = ScoreEMA[ScoredPlayerIndex];
    if (shown == target)
        return;
    // In single precision, as the fraction is: 500 x 0.01f is 5, not 4.9999.
    const float step = std::max(1.0f, static_cast<float>(target - shown) * EMAOffset);
    // The shown score closes a fraction of the gap per frame, but moves by at least 1, and a
    // remaining gap under 2 closes at once. With a fraction of 0.01 a gap of 500 gives a step of 5
    // and a gap of 20 a step of 1. A score that has dropped is reached in one frame: from 30 to 10
    // the step is 1, and 31 is clamped to 10.
    shown = static_cast<int>(
        std::clamp(static_cast<float>(shown) + step, 0.0f, static_cast<float>(std::max(target, 0))));
    if (std::abs(target - shown) < 2)
        shown = target;
}

// The top of the window in design units: 0 when the design area starts there, negative when there
// is room above it. Without a draw mode or with a zero scale it is 0, which avoids the division.
float GameModelUI::TopEdge() const
{
    if (!DrawMode || DrawMode->Scale.Y == 0)
        return 0;
    return -DrawMode->Translate.Y / DrawMode->Scale.Y;
}

// Where a played tile takes off for its flight to the board. The edge is added so that the place
// follows the header, and a seat without a place gets (0, 0).
Vector2 GameModelUI::SeatPosition(int seat) const
{
    const float edge = TopEdge();
    if (players.size() <= 2) {
        static constexpr Vector2 two[] = {{530, 10}, {836, 10}};
        return seat >= 0 && seat < 2 ? two[seat] + Vector2(0, edge) : Vector2();
    }
    static constexpr Vector2 more[] = {{506, 5}, {860, 5}, {506, 58}, {860, 58}};
    return seat >= 0 && seat < 4 ? more[seat] + Vector2(0, edge) : Vector2();
}

Vector2 GameModelUI::HeaderHandPosition(int seat, int handSize) const
{
    const float edge = TopEdge();
    // Finds the slot a drawn tile will take in the header. The numbers repeat TilesX, Step and
    // TilesY of the box tables, so both must change together. For seat 0 of two, a hand of 8 gives
    // k = 7 and 92 + 77 = 169 before the HUD shift, the place of the eighth small tile. Longer
    // hands stop at k = 8, beside the count of further tiles.
    const float k = static_cast<float>(std::min(8, handSize - 1));
    if (players.size() <= 2) {
        switch (seat) {
        case 0:
            return {HUD_SHIFT_X + 92 + 11 * k, 52 + edge};
        case 1:
            return {HUD_SHIFT_X + 388 - 11 * k, 52 + edge};
        default:
            return {};
        }
    }
    switch (seat) {
    case 0:
        return {HUD_SHIFT_X + 68 + 9 * k, 42 + edge};
    case 1:
        return {HUD_SHIFT_X + 412 - 9 * k, 42 + edge};
    case 2:
        return {HUD_SHIFT_X + 68 + 9 * k, 95 + edge};
    case 3:
        return {HUD_SHIFT_X + 412 - 9 * k, 95 + edge};
    default:
        return {};
    }
}

Vector2 GameModelUI::BoardToScreen(BoardVector p) const
{
    // Must match the translation and scale set in DrawGameBoard, since touches are compared with
    // the positions returned here. UpdateAnimation holds the inverse.
    return screenCenter + Vector2(p.X, p.Y) * (BOARD_UNIT * screenScale);
}

void GameModelUI::UpdateAnimation(const platform::GameTime& gameTime)
{
    const bool playing = gameState == S::ShowPlayerPlayTile;
    if (!playing && gameState != S::ShowPlayerDrawTile)
        return;
    // A zero timer marks the first frame of a flight, when its end points are fixed; later frames
    // keep them.
    if (animationTimer == TimeSpan::Zero()) {
        if (playing) {
            animationStartPosition = SeatPosition(activePlayerIndex);
            // The tile ends where the board draws it, zoom included.
            animationDestinationPosition = BoardToScreen(lastMoveDestinationVector);
            animationScreenCenter = screenCenter;
        } else {
            animationStartPosition = Buttons.empty() ? Vector2(480, 600) : Buttons[DRAW_BUTTON]->Center;
            // The drawn tile is already in the hand, so the size of the hand leads to the tile's
            // own slot.
            animationDestinationPosition =
                HeaderHandPosition(activePlayerIndex, static_cast<int>(ActivePlayer().hand.size()));
        }
        animationActualPosition = animationStartPosition;
    }
    animationTimer += gameTime.ElapsedGameTime;
    // The share of the flight that has passed, held at 1 so that a slow frame cannot carry the
    // tile beyond its target.
    const double t = std::min(1.0, animationTimer.TotalMilliseconds() / MAX_TIME.TotalMilliseconds());
    animationActualPosition = animationStartPosition +
                              (animationDestinationPosition - animationStartPosition) * static_cast<float>(t);
    if (playing) {
        // Board units about the centre the flight began with, through the current zoom.
        const Vector2 q = (animationActualPosition - animationScreenCenter) / (BOARD_UNIT * screenScale);
        // The board drawing applies the present camera again, so the tile keeps its course
        // relative to a board that is panned during the flight.
        flyingTilePosition = BoardVector{q.X, q.Y};
    }
    if (animationTimer >= MAX_TIME) {
        // Cleared before DoNext, so the tile is drawn at its stored place from now on. The timer
        // is zeroed last, which lets the next flight take new end points.
        flyingTilePosition.reset();
        DoNext(-1, TileChainEnd::Bottom, false, false);
        animationTimer = TimeSpan::Zero();
    }
}

// ---- Touch input and camera ---------------------------------------------------------------------

bool GameModelUI::AnyButtonHeld() const
{
    return std::find(buttonSelected.begin(), buttonSelected.end(), true) != buttonSelected.end();
}

Vector2 GameModelUI::HandStartPosition() const
{
    const size_t n = players.empty() || humanIndex < 0 || humanIndex >= static_cast<int>(players.size())
                         ? 0
                         : players[humanIndex].hand.size();
    // Gives the centre of the first tile in the row. Seven tiles start at (1366 - 320) / 2 = 523,
    // and no tiles at all give 683, the middle of the design area.
    const float count = n == 0 ? 0.0f : static_cast<float>(n - 1);
    return {(1366 - count * 53.333336f) * 0.5f, 708};
}

int GameModelUI::HandSlotAt(float x) const
{
    if (players.empty() || humanIndex < 0 || humanIndex >= static_cast<int>(players.size()))
        return -1;
    // Inverts the row drawn by DrawPlayerHand. With seven tiles, x = 578 gives (578 - 523 + 26.67)
    // / 55, about 1.48, and so slot 1, the tile centred there. Anything left of the row counts as
    // slot 0, and past the last tile the answer is -1.
    const float raw = (x - HandStartPosition().X + 2 + 24.666668f) / 55;
    const int slot = std::max(0, static_cast<int>(raw));
    return slot < static_cast<int>(players[humanIndex].hand.size()) ? slot : -1;
}

void GameModelUI::SetHighlightNear(Vector2 touch)
{
    // Cleared first, so that moving away from all destinations also withdraws the pending move.
    hightlightPosition.reset();
    addToChainEnd.reset();
    const TilePosition* nearest = nullptr;
    float best = 0;
    for (const TilePosition& p : tileAvailablePositions) {
        // Distances are taken in design units after the zoom, so the reach of a finger stays the
        // same at any scale. Of two equally near positions the first stays chosen.
        const float d = Distance(BoardToScreen(p.Position), touch);
        if (!nearest || d < best) {
            nearest = &p;
            best = d;
        }
    }
    if (nearest && best < DRAG_DISTANCE_THRESHOLD) {
        hightlightPosition = *nearest;
        // The end may be missing even for a near position; the release then plays nothing.
        addToChainEnd = gameBoard ? gameBoard->EndAt(nearest->Position) : std::nullopt;
    }
}

// Runs the gesture state machine. A gesture starts from Inactive, keeps its state over many frames
// and ends on release, when the touches vanish or, for scaling, when the number of fingers
// changes. A drag follows the first touch alone, scrolling takes one finger and zooming two.
void GameModelUI::UpdateInput()
{
    using platform::TouchLocationState;
    const platform::TouchCollection touches = game.GetRawTouchState(DrawMode.get());
    if (touches.empty()) {
        // A drag whose touch vanished unreleased puts the tile back rather than leave it
        // hanging where the finger was.
        if (gState == GestureState::DraggingPiece)
            ResetGesture();
        gState = GestureState::Inactive;
        return;
    }
    // A finger that holds a button must not move the board as well.
    const bool held = AnyButtonHeld();
    const auto& first = touches.front();
    switch (gState) {
    case GestureState::Inactive:
    case GestureState::PressingButton:
        // Two fingers may start a zoom at once, but a single one must be newly pressed: a finger
        // left over from a pinch is no longer in that state and starts nothing.
        if (touches.size() == 2) {
            gState = GestureState::Scaling;
        } else if (touches.size() == 1 && first.State == TouchLocationState::Pressed) {
            // The height of the touch decides: above the hand it scrolls the board, over the hand
            // it can pick up a tile, provided the slot is listed as playable.
            if (first.Position.Y <= Y_HAND_THRESHOLD) {
                if (!held)
                    gState = GestureState::Scrolling;
            } else {
                const int slot = HandSlotAt(first.Position.X);
                if (slot >= 0 && std::find(availableHumanPlayerTiles.begin(), availableHumanPlayerTiles.end(),
                                           slot) != availableHumanPlayerTiles.end()) {
                    // Keeps a copy of the tile and not its slot; the release looks the slot up
                    // again in the hand as it is then.
                    draggingTile = players[humanIndex].hand[slot];
                    dragPosition = first.Position;
                    tileAvailablePositions = GetTileAvailablePositions(*draggingTile);
                    gState = GestureState::DraggingPiece;
                }
            }
        }
        break;
    case GestureState::DraggingPiece:
        if (first.State == TouchLocationState::Moved) {
            dragPosition = first.Position;
            SetHighlightNear(first.Position);
        } else if (first.State == TouchLocationState::Released) {
            // A drag cut short by a focus loss plays nothing.
            if (!first.Cancelled && addToChainEnd && draggingTile && gameState == S::AskForPlayerMove &&
                IsHumanPlayer()) {
                const int index = players[humanIndex].IndexOf(*draggingTile);
                DoNext(index, *addToChainEnd, false, false);
            }
            // Dropped away from every destination, the tile goes back to the hand.
            ResetGesture();
        }
        break;
    case GestureState::Scrolling:
        if (touches.size() == 1) {
            if (first.State == TouchLocationState::Moved) {
                // The board moves by the finger's own step, so the point under the finger stays
                // there.
                if (!held && first.HasPrevious)
                    screenCenter += first.Position - first.PreviousPosition;
            } else if (first.State == TouchLocationState::Released) {
                gState = GestureState::Inactive;
            }
        } else if (touches.size() == 2) {
            gState = GestureState::Scaling;
        }
        break;
    case GestureState::Scaling: {
        if (touches.size() != 2 || held) {
            gState = GestureState::Inactive;
            break;
        }
        const auto& a = touches[0];
        const auto& b = touches[1];
        const Vector2 c = (a.Position + b.Position) * 0.5f;
        // The zoom changes by the ratio of the finger distances: from 100 to 110 apart, a scale of
        // 0.6 becomes 0.66. ConstrainCameraBounds limits the result later in the same frame.
        const float d = Distance(a.Position, b.Position);
        // Without earlier positions the fingers count as unmoved, and neither zoom nor centre
        // changes in this frame.
        Vector2 pc = c;
        float pd = d;
        if (a.HasPrevious && b.HasPrevious) {
            pc = (a.PreviousPosition + b.PreviousPosition) * 0.5f;
            pd = Distance(a.PreviousPosition, b.PreviousPosition);
        }
        // Two fingers that were on one point give no ratio to zoom by.
        if (pd > 1e-3f)
            screenScale = screenScale * d / pd;
        // The centre follows the midpoint of the fingers, so two fingers moving together pan the
        // board.
        screenCenter += c - pc;
        break;
    }
    }
}

void GameModelUI::ConstrainCameraBounds()
{
    if (!(screenScale <= MAX_ZOOM))
        screenScale = MAX_ZOOM; // NaN included
    else if (screenScale < MIN_ZOOM)
        screenScale = MIN_ZOOM;
    const float width = DrawMode ? static_cast<float>(DrawMode->BaseWidth) : 1366.0f;
    // NaN has to be caught on its own, since std::clamp lets it through. The margins keep the
    // board's origin inside the playing area however far the board is dragged.
    screenCenter.X =
        std::isnan(screenCenter.X) ? DEFAULT_CENTER.X : std::clamp(screenCenter.X, 85.0f, width - 85);
    screenCenter.Y =
        std::isnan(screenCenter.Y) ? DEFAULT_CENTER.Y : std::clamp(screenCenter.Y, 100.0f, 515.0f);
    // While the board has no left end the view is put back in each frame, so pan and zoom have no
    // lasting effect.
    if (gameBoard && !gameBoard->openLeft)
        ResetView();
}

void GameModelUI::ResetView()
{
    screenCenter = DEFAULT_CENTER;
    screenScale = INVERSE_TWO_THIRDS;
}

void GameModelUI::UpdatePlayersHandSize()
{
    // Holds the counts DrawHud shows. A hand that has reached 8 by a draw shows 7 until the eighth
    // tile has landed in its slot.
    playerHandSize.resize(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        int size = static_cast<int>(players[i].hand.size());
        if (gameState == S::ShowPlayerDrawTile && static_cast<int>(i) == activePlayerIndex)
            size -= 1; // the drawn tile is still on its way
        playerHandSize[i] = std::max(0, size);
    }
}

// ---- Style -----------------------------------------------------------------------------------------

int GameModelUI::DominoStyleIndex()
{
    const auto* prefs = Prefs();
    return prefs ? prefs->ClampedDominoStyleIndex() : 0;
}

int GameModelUI::BackgroundStyleIndex()
{
    const auto* prefs = Prefs();
    return prefs ? prefs->ClampedBackgroundStyleIndex() : 0;
}

int GameModelUI::BackStyleIndex()
{
    const auto* prefs = Prefs();
    // The sheet of tile backs is cut into four frames, so a stored index outside 0 to 3 would read
    // beyond the picture.
    return prefs ? std::clamp(prefs->GetBackStyleIndex(), 0, 3) : 0;
}

int GameModelUI::DotStyleIndex()
{
    const auto* prefs = Prefs();
    // Without settings the dots take style 1, while the other styles fall back on 0.
    return prefs ? std::clamp(prefs->GetDotStyleIndex(), 0, 3) : 1;
}

// ---- Tiles and the board view ----------------------------------------------------------------------

void GameModelUI::DrawDomino(int top, int bottom, Vector2 pos, float scale, float rotation, Color color)
{
    const platform::Texture2D* back = Tex("gamemodel/dominoback");
    if (!back)
        return;
    const int fw = back->Width() / 4;
    batch->Draw(*back, pos, Rectangle{fw * BackStyleIndex(), 0, fw, back->Height()}, color, rotation,
                Vector2(37, 75), Vector2(scale, scale), platform::SpriteEffects::None, 0);
    // The offset from the tile's centre to its bottom half, turned with the tile. Unturned it is
    // (0, 37.5), so the top half lies above; after a quarter turn it is about (-37.5, 0), which
    // puts the top half on the right, as TileDirection describes.
    const Vector2 o(-37.5f * std::sin(rotation), 37.5f * std::cos(rotation));
    // A half of 0 gets no pips, so a call with 0 and 0 draws the plain tile used in the header and
    // for a computer's draw.
    if (top > 0)
        DrawDots(top, pos - o * scale, scale, rotation, color, false);
    if (bottom > 0)
        DrawDots(bottom, pos + o * scale, scale, rotation, color, false);
}

void GameModelUI::DrawDots(int index, Vector2 pos, float scale, float rotation, Color color, bool isDouble)
{
    const int d = DotStyleIndex();
    // The double form shows a large value on the spinner picture, and there 0 has a picture of its
    // own. In the other form a 0 draws nothing.
    if (isDouble && index == 0) {
        const platform::Texture2D* zeroes = Tex("gamemodel/zeroes");
        if (!zeroes)
            return;
        const int w = zeroes->Width() / 4;
        batch->Draw(*zeroes, pos, Rectangle{d * w, 0, w, zeroes->Height()}, color, rotation,
                    Vector2(zeroes->Width() * 0.25f * 0.5f, zeroes->Height() * 0.5f), Vector2(1, 1),
                    platform::SpriteEffects::None, 0);
        return;
    }
    // The sheet has a column per value, starting with 1, and a row per style: value 3 in style 2
    // is column 2, row 2, counted from 0. Values outside that range would point beyond the sheet
    // and are left out.
    if (index <= 0 || index > NUM_NUMS)
        return;
    const platform::Texture2D* sheet = Tex(isDouble ? "gamemodel/values" : "gamemodel/dots");
    if (!sheet)
        return;
    const int cw = sheet->Width() / NUM_NUMS, ch = sheet->Height() / 4;
    const float s = isDouble ? 1.0f : scale;
    // The origin divides by a fixed six, which must agree with NUM_NUMS for the picture to stay
    // centred on pos. The double form ignores the scale and is drawn at full size.
    batch->Draw(*sheet, pos, Rectangle{(index - 1) * cw, d * ch, cw, ch}, color, rotation,
                Vector2(sheet->Width() / 6.0f * 0.5f, sheet->Height() * 0.25f * 0.5f), Vector2(s, s),
                platform::SpriteEffects::None, 0);
}

void GameModelUI::DrawGameBoardTile(const Tile& tile)
{
    if (!tile.TilePosition)
        return;
    const TilePosition& p = *tile.TilePosition;
    // DrawDomino stands a tile upright with its top half above, so a quarter turn lays it down,
    // and BottomRight adds a half turn.
    float rotation = p.Orientation == TileOrientation::Horizontal ? 1.5707964f : 0.0f;
    if (p.Direction == TileDirection::BottomRight)
        rotation += 3.1415927f;
    BoardVector at = p.Position;
    // Only the last played tile is drawn away from its stored position, and only while it flies.
    // The comparison looks at the halves alone, so the differing position does not matter.
    if (flyingTilePosition && lastMoveTile && tile == *lastMoveTile)
        at = *flyingTilePosition;
    DrawDomino(tile.Top().Value(), tile.Bottom().Value(), Vector2(at.X, at.Y) * BOARD_UNIT, 0.32f, rotation,
               WHITE);
}

void GameModelUI::DrawGameBoardTile(const TilePosition& position, const platform::Texture2D& top,
                                    const platform::Texture2D& bottom, float opacity)
{
    // The corner of one half, in board units from the tile's centre, and its turn. A texture turns
    // about its top left corner, so a turned half needs another corner: for an upright tile the
    // second half starts at (0.5, 1) and, turned by 180 degrees, fills the lower square.
    struct Half {
        float Dx, Dy, Degrees;
    };
    Half first{}, second{};
    const bool vertical = position.Orientation == TileOrientation::Vertical;
    const bool topLeft = position.Direction == TileDirection::TopLeft;
    if (vertical && topLeft) {
        first = {-0.5f, -1, 0};
        second = {0.5f, 1, 180};
    } else if (vertical) {
        first = {0.5f, 1, 180};
        second = {-0.5f, -1, 360};
    } else if (topLeft) {
        first = {1, -0.5f, 90};
        second = {-1, 0.5f, 270};
    } else {
        first = {-1, 0.5f, 270};
        second = {1, -0.5f, 450};
    }
    const Color color = Fade(WHITE, opacity);
    auto draw = [&](const platform::Texture2D& texture, const Half& h) {
        const Vector2 corner(static_cast<float>(static_cast<int>((position.Position.X + h.Dx) * BOARD_UNIT)),
                             static_cast<float>(static_cast<int>((position.Position.Y + h.Dy) * BOARD_UNIT)));
        const float radians = static_cast<float>(h.Degrees * (std::numbers::pi / 180.0));
        // The scale brings a texture of any size to a square of one board unit.
        batch->Draw(texture, corner, std::nullopt, color, radians, Vector2(0, 0),
                    Vector2(BOARD_UNIT / texture.Width(), BOARD_UNIT / texture.Height()),
                    platform::SpriteEffects::None, 0);
    };
    draw(top, first);
    draw(bottom, second);
}

void GameModelUI::DrawDestinationHighlight(const TilePosition& position, float opacity)
{
    if (const platform::Texture2D* h = Tex("gamemodel/highlight"))
        DrawGameBoardTile(position, *h, *h, opacity);
}

void GameModelUI::DrawGameBoard()
{
    batch->SaveContext();
    batch->TranslateContext(screenCenter);
    batch->ScaleContext(Vector2(screenScale, screenScale));
    if (gameBoard) {
        for (const Tile& tile : gameBoard->HorizonatalChain())
            DrawGameBoardTile(tile);
        for (const Tile& tile : gameBoard->VerticalChain())
            DrawGameBoardTile(tile);
    }
    // The offered places show at half strength, and the one near the finger is drawn over its own
    // at full strength.
    for (const TilePosition& p : tileAvailablePositions)
        DrawDestinationHighlight(p, 0.5f);
    if (hightlightPosition)
        DrawDestinationHighlight(*hightlightPosition, 1.0f);
    batch->RestoreContext();
}

void GameModelUI::DrawSpinner()
{
    if (!gameBoard)
        return;
    const auto& b = *gameBoard;
    batch->SaveContext();
    batch->TranslateContext(ScreenConstants::spinnerShiftVector);
    if (const platform::Texture2D* disc = Tex("gamemodel/spinner"))
        batch->DrawAssetCentered(*disc, Vector2(50, 50), WHITE);
    const platform::Texture2D* arm = Tex("gamemodel/spinnerdomino");
    const auto& vertical = b.VerticalChain();
    const bool buried = b.SpinnerBuried();
    auto isSpinner = [&](const Tile& t) { return b.Spinner() && t == *b.Spinner(); };
    auto offCentre = [](const Tile& t) {
        return t.TilePosition && !(t.TilePosition->Position == BoardVector{0, 0});
    };
    // One arm of the spinner picture. Lit chooses full or quarter strength, Value is what the open
    // end shows, and Double picks the large upright value instead of turned dots.
    struct Arm {
        Vector2 Centre;
        float Rotation;
        bool Lit;
        std::optional<game::model::TileEnd> Value;
        bool Double;
    };
    // Left, right, top and bottom. The first two take their light from the enable flags. Top and
    // bottom stay dim while the spinner is buried and is still the outermost tile of the vertical
    // chain on that side, for then no tile lies beyond it. A double there counts only away from
    // (0, 0), which keeps the spinner itself from passing for a doubled end.
    const Arm arms[] = {
        {{18, 50}, 4.712389f, b.IsLeftEndEnable, b.OpenLeft(), b.IsDoubleOnLeftEnd()},
        {{82, 50}, PI / 2, b.IsRightEndEnable, b.OpenRight(), b.IsDoubleOnRightEnd()},
        {{50, 18},
         0,
         b.OpenTop() && !(buried && !vertical.empty() && isSpinner(vertical.front())),
         b.OpenTop(),
         b.IsDoubleOnTopEnd() && vertical.size() > 1 && offCentre(vertical.front())},
        // Lit by its own end: a board without a bottom end shows it dimmed.
        {{50, 82},
         0,
         b.OpenBottom() && !(buried && !vertical.empty() && isSpinner(vertical.back())),
         b.OpenBottom(),
         b.IsDoubleOnBottomEnd() && vertical.size() > 1 && offCentre(vertical.back())},
    };
    for (const Arm& a : arms) {
        if (arm) {
            const int fw = arm->Width() / 4;
            batch->Draw(*arm, a.Centre, Rectangle{fw * BackStyleIndex(), 0, fw, arm->Height()},
                        a.Lit ? WHITE : Fade(WHITE, 0.25), a.Rotation, Vector2(15, 15), Vector2(1, 1),
                        platform::SpriteEffects::None, 0);
        }
        // A dimmed arm shows no value, even where the board reports one.
        if (a.Lit && a.Value)
            DrawDots(a.Value->Value(), a.Centre, 0.4f, a.Double ? 0.0f : a.Rotation, WHITE, a.Double);
    }
    if (BMFont* font = Font("fonts/segoeui22")) {
        BMFont* fonts[] = {font};
        batch->DrawWrappedString(std::to_string(b.OpenPoints()), Rectangle{36, 39, 30, 24}, FontMode::Center,
                                 VerticalAlign::Center, TEXT_COLOR, false, fonts);
    }
    batch->RestoreContext();
}

// ---- The screen -------------------------------------------------------------------------------------

void GameModelUI::DrawTutorial(const platform::GameTime& gameTime)
{
    // The bar may not be loaded; the layout is then made with a width of 0.
    const platform::Texture2D* bar = Tex(TutorialPages::PROGRESS_BAR);
    const auto page = TutorialPages::Layout(
        *this, TopEdge(), gameTime.TotalGameTime,
        [this](const std::string& key) { return game.GetResourceString(key); }, bar ? bar->Width() : 0);
    TutorialPages::Draw(*batch, page);
}

Color GameModelUI::IsDraw(game::model::TutorialState state) const
{
    return state == tutorialState ? WHITE : Color::Transparent();
}

std::optional<Color> GameModelUI::NextButtonPulse() const
{
    return TutorialPages::NextPulseColor(tutorialNextTimer);
}

std::string GameModelUI::ModeLine()
{
    // The variant of the game on the table, whatever the settings now hold for the next one.
    std::string text = game.GetResourceString("ModeInfo");
    // Replaces the first occurrence only, and a text without the token stays as it is.
    auto replace = [&text](const std::string& token, const std::string& value) {
        if (auto at = text.find(token); at != std::string::npos)
            text.replace(at, token.size(), value);
    };
    replace("{0}", game::model::VariantNameKey(gameType));
    replace("{1}", std::to_string(limit));
    return text;
}

void GameModelUI::DrawFrame()
{
    // The margins around the design area in design units, or 0 without a usable scale.
    const float tx = DrawMode && DrawMode->Scale.X != 0 ? DrawMode->Translate.X / DrawMode->Scale.X : 0;
    const float ty = DrawMode && DrawMode->Scale.Y != 0 ? DrawMode->Translate.Y / DrawMode->Scale.Y : 0;
    if (const platform::Texture2D* holder = Tex("gamemodel/infoholder"))
        batch->DrawAssetCentered(*holder, Vector2(683, 639), WHITE);
    if (const platform::Texture2D* bar = Tex("gamemodel/bottom")) {
        const int w = bar->Width(), h = bar->Height() / 3;
        if (w > 0 && h > 0) {
            // Stretches the bar over the margins on both sides: a bar 1366 wide with a margin of
            // 100 is drawn 1566 wide, starting at -100. The sheet holds three bars one below
            // another, and the background style picks the row.
            const float sx = (w + std::fabs(2 * tx)) / w;
            const float sy = (h + std::fabs(2 * ty)) / h;
            batch->Draw(*bar, Vector2(-tx, 648), Rectangle{0, BackgroundStyleIndex() * h, w, h}, WHITE, 0,
                        Vector2(0, 0), Vector2(sx, sy), platform::SpriteEffects::None, 0);
        }
    }
    if (BMFont* font = Font("fonts/calibribold40")) {
        BMFont* fonts[] = {font};
        batch->DrawWrappedString(ModeLine(), Rectangle{558, 627, 250, 24}, FontMode::Center,
                                 VerticalAlign::Center, framework::QuarloGame::MAIN_COLOR, false, fonts);
    }
}

void GameModelUI::DrawPlayerHand()
{
    if (players.empty() || humanIndex < 0 || humanIndex >= static_cast<int>(players.size()))
        return;
    const auto& hand = players[humanIndex].hand;
    const float x0 = HandStartPosition().X;
    for (size_t i = 0; i < hand.size(); ++i) {
        // The place of the dragged tile stays empty instead of closing up, so the other tiles keep
        // the slots that HandSlotAt computes.
        if (draggingTile && hand[i] == *draggingTile)
            continue;
        const bool playable = std::find(availableHumanPlayerTiles.begin(), availableHumanPlayerTiles.end(),
                                        static_cast<int>(i)) != availableHumanPlayerTiles.end();
        // The step of 55 must stay the same as the divisor in HandSlotAt, or touches would pick
        // the wrong tile.
        DrawDomino(hand[i].Top().Value(), hand[i].Bottom().Value(), Vector2(x0 + 55.0f * i, 708), TWO_THIRDS,
                   0, playable ? WHITE : GRAY);
    }
    if (draggingTile) {
        // Drawn last, so it lies over the hand, and only if the hand still holds the tile.
        const int at = players[humanIndex].IndexOf(*draggingTile);
        if (at >= 0)
            DrawDomino(hand[at].Top().Value(), hand[at].Bottom().Value(), dragPosition, TWO_THIRDS, 0,
                       Fade(WHITE, DRAGGED_TILE_OPACITY));
    }
}

void GameModelUI::DrawDrawAnimation()
{
    // The tile flies blank, so a computer's draw does not show which tile it got.
    if (gameState == S::ShowPlayerDrawTile)
        DrawDomino(0, 0, animationActualPosition, 0.12f, 0, WHITE);
}

void GameModelUI::DrawDrawButtonDecoration()
{
    // Taken from the same method as the button itself, so the picture hides and turns grey
    // together with it.
    const GameButtonState state = GetButtonState(DRAW_BUTTON);
    if (state == GameButtonState::NonClickableInvisible || !DrawMode || DrawMode->Buttons.empty())
        return;
    const Vector2 c = DrawMode->Buttons[DRAW_BUTTON]->Center;
    if (const platform::Texture2D* picture = Tex("domino" + std::to_string(DominoStyleIndex() + 1))) {
        batch->Draw(*picture, Vector2(c.X, c.Y - 3), std::nullopt,
                    state == GameButtonState::NonClickableGrey ? GRAY : WHITE, 0,
                    Vector2(picture->Width() / 2.0f, picture->Height() / 2.0f), Vector2(0.33f, 0.33f),
                    platform::SpriteEffects::None, 0);
    }
    if (BMFont* font = Font("fonts/segoeui22")) {
        BMFont* fonts[] = {font};
        // Block shows a dash even when the deck holds tiles, and so does an empty deck in the
        // other variants.
        const bool counted = !deck.empty() && gameType != game::model::VelmoraGameType::Block;
        batch->DrawWrappedString(
            counted ? std::to_string(deck.size()) : "-",
            Rectangle{static_cast<int>(c.X - 14), static_cast<int>(c.Y - 9 + 22), 30, 18}, FontMode::Center,
            VerticalAlign::Center, Color::Black(), false, fonts);
    }
}

void GameModelUI::Draw(const platform::GameTime& gameTime)
{
    // Later calls cover earlier ones, so the board passes under the frame and the hand. The
    // decoration and the pulsing next button have to follow DrawAllButtons, or the buttons would
    // hide them.
    DrawGameBoard();
    DrawFrame();
    DrawTutorial(gameTime);
    DrawHud();
    DrawPlayerHand();
    DrawDrawAnimation();
    if (gameType == game::model::VelmoraGameType::Muggins && gameBoard && gameBoard->OpenLeft())
        DrawSpinner();
    DrawAllButtons();
    DrawDrawButtonDecoration();
    if (gameState == S::ShowTutorial && (tutorialState == game::model::TutorialState::Welcome ||
                                         tutorialState == game::model::TutorialState::TutorialOver))
        if (auto pulse = NextButtonPulse())
            DrawButton(NEXT_BUTTON, *pulse);
    DrawScoreLabels();
}

// ---- Score boxes and turn banners -----------------------------------------------------------------

namespace {

// The header geometry of one player, relative to the shifted header. The small tiles start at
// TilesX and go on by Step, which is negative on the right side: for seat 1 of two they run from
// 388 to 311 at the eighth. Overflow is where the number of further tiles goes.
struct BoxLayout {
    Vector2 Glow, Box;
    Rectangle Name;
    FontMode NameAlign;
    Rectangle Score;
    float TilesX, Step, TilesY;
    Rectangle Overflow;
    const char* OverflowFont;
};

constexpr FontMode LEFT = FontMode::LeftJustify;
constexpr FontMode RIGHT = FontMode::RightJustify;

// clang-format off
const BoxLayout FOUR_BOXES[4] = {
    {{2, 2},    {10, 10},  {62, 10, 170, 28},  LEFT,  {12, 29, 45, 24},  68,  9,  42, {122, 34, 62, 20}, "fonts/segoeui22"},
    {{414, 2},  {422, 10}, {247, 10, 170, 28}, RIGHT, {424, 29, 45, 24}, 412, -9, 42, {300, 34, 62, 20}, "fonts/segoeui32"},
    {{2, 55},   {10, 63},  {62, 63, 170, 28},  LEFT,  {12, 82, 45, 24},  68,  9,  95, {122, 87, 62, 20}, "fonts/segoeui22"},
    {{414, 55}, {422, 63}, {247, 63, 170, 28}, RIGHT, {424, 82, 45, 24}, 412, -9, 95, {300, 87, 62, 20}, "fonts/segoeui32"},
};

const BoxLayout TWO_BOXES[2] = {
    {{-2, -2},  {10, 10},  {87, 10, 170, 32},  LEFT,  {15, 41, 62, 32},  92,  11,  52, {160, 40, 62, 26}, "fonts/segoeui32"},
    {{386, -2}, {398, 10}, {223, 10, 170, 32}, RIGHT, {403, 41, 62, 32}, 388, -11, 52, {259, 40, 62, 26}, "fonts/segoeui32"},
};
// clang-format on

} // namespace

void GameModelUI::DrawHud()
{
    const float ty = -TopEdge();
    // The tutorial uses the two-player header however many players hold tiles, and players beyond
    // the second get no box there.
    const bool two = players.size() == 2 || gameState == S::ShowTutorial;
    const BoxLayout* layout = two ? TWO_BOXES : FOUR_BOXES;
    const int boxes = two ? 2 : std::min<int>(4, static_cast<int>(players.size()));
    const float boxScale = two ? 1.0f : TWO_THIRDS;
    const float tileScale = two ? 0.12f : 0.08f;
    BMFont* big = Font("fonts/segoeui32");
    batch->SaveContext();
    // -ty equals TopEdge(), so inside this context the tables' heights count from the top of the
    // window. RestoreContext at the end undoes the shift.
    batch->TranslateContext(Vector2(HUD_SHIFT_X, -ty));
    // A parchment strip under the boxes, so that the names and tile counts read on any table.
    if (const platform::Texture2D* plate = Tex("gamemodel/infoholder")) {
        const Vector2 size(480, two ? 90.0f : 118.0f);
        batch->Draw(*plate, Vector2(0, 2), std::nullopt, Color(206, 182, 140, 255), 0, Vector2(0, 0),
                    Vector2(size.X / plate->Width(), size.Y / plate->Height()), platform::SpriteEffects::None,
                    0);
    }
    auto text = [&](const std::string& s, Rectangle r, FontMode align, Color color, BMFont* font) {
        if (!font)
            return;
        BMFont* fonts[] = {font};
        batch->DrawWrappedString(s, r, align, VerticalAlign::Center, color, false, fonts);
    };
    for (int i = 0; i < boxes && i < static_cast<int>(players.size()); ++i) {
        const BoxLayout& l = layout[i];
        if (i == activePlayerIndex)
            if (const platform::Texture2D* glow = Tex("gamemodel/scoreboxglow"))
                batch->Draw(*glow, l.Glow, std::nullopt, WHITE, 0, Vector2(0, 0), Vector2(boxScale, boxScale),
                            platform::SpriteEffects::None, 0);
        if (const platform::Texture2D* box = Tex("gamemodel/scorebox"))
            batch->Draw(*box, l.Box, std::nullopt, WHITE, 0, Vector2(0, 0), Vector2(boxScale, boxScale),
                        platform::SpriteEffects::None, 0);
        text(players[i].Name(), l.Name, l.NameAlign, TEXT_COLOR, big);
        text(std::to_string(ScoreEMA[i]), l.Score, FontMode::Center, TEXT_COLOR, big);
        // The count comes from UpdatePlayersHandSize; a player it has not covered yet shows no
        // tiles.
        const int held = i < static_cast<int>(playerHandSize.size()) ? playerHandSize[i] : 0;
        for (int j = 0; j < std::min(8, held); ++j)
            DrawDomino(0, 0, Vector2(l.TilesX + l.Step * j, l.TilesY), tileScale, 0, WHITE);
        // The row ends after eight small tiles, so a hand of 11 adds "+3".
        if (held > 8)
            text("+" + std::to_string(held - 8), l.Overflow, FontMode::Center, TEXT_COLOR,
                 Font(l.OverflowFont));
    }
    if (gameState == S::ShowPlayerPass || gameState == S::ShowPlayerScored) {
        const bool pass = gameState == S::ShowPlayerPass;
        const double total = (pass ? PLAYER_PASS_ANIMATION_TIME : PLAYER_SCORE_ANIMATION_TIME).TotalSeconds();
        const double at = stateTimer.TotalSeconds();
        // The banner fades in over the first half second and out over the last: at 0.25 seconds
        // its strength is 0.5. Where both tests hold, the second one wins.
        double p = 1;
        if (at < 0.5)
            p = at / 0.5;
        if (at > total - 0.5)
            p = (total - at) / 0.5;
        const std::string label =
            pass ? "Pass" : "+" + std::to_string(gameBoard ? gameBoard->OpenPoints() : 0) + " pts";
        Vector2 anchor;
        const char* image = "gamemodel/pointholder";
        if (players.size() > 2) {
            static constexpr Vector2 more[] = {{108, 47}, {371, 47}, {108, 100}, {371, 100}};
            if (activePlayerIndex >= 0 && activePlayerIndex < 4)
                anchor = more[activePlayerIndex];
        } else {
            image = "gamemodel/largepointholder";
            static constexpr Vector2 two2[] = {{135, 58}, {345, 58}};
            if (activePlayerIndex >= 0 && activePlayerIndex < 2)
                anchor = two2[activePlayerIndex];
        }
        if (const platform::Texture2D* holder = Tex(image))
            batch->DrawAssetCentered(*holder, anchor, Fade(WHITE, p));
        text(label, Rectangle{static_cast<int>(anchor.X - 44), static_cast<int>(anchor.Y) - 10, 88, 22},
             FontMode::Center, Fade(TEXT_COLOR, p), big);
    }
    batch->RestoreContext();
}

void GameModelUI::DrawScoreLabels()
{
    BMFont* font = Font("fonts/segoeui22");
    if (!font)
        return;
    const float ty = -TopEdge();
    // Moves a height to the window's top edge. The rectangles here are written in full design
    // coordinates, since DrawHud has already closed its shifted context.
    auto y = [ty](int k) { return static_cast<int>(k - ty); };
    std::vector<Rectangle> rects;
    // The tests follow the choice of boxes in DrawHud, so that the labels match them; a
    // three-player game leaves out the lower right one.
    if (players.size() == 2 || gameState == S::ShowTutorial)
        rects = {{457, y(10), 65, 30}, {845, y(10), 65, 30}};
    else if (players.size() == 3)
        rects = {{455, y(11), 45, 20}, {867, y(11), 45, 20}, {455, y(64), 45, 20}};
    else
        rects = {{455, y(11), 45, 20}, {867, y(11), 45, 20}, {455, y(64), 45, 20}, {867, y(64), 45, 20}};
    const std::string label = game.GetResourceString("Score");
    BMFont* fonts[] = {font};
    for (const Rectangle& r : rects)
        batch->DrawWrappedString(label, r, FontMode::Center, VerticalAlign::Center, TEXT_COLOR, false, fonts);
}

} // namespace game::ui
