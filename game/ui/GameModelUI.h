#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/InputDialog.h"
#include "framework/QuarloGameComponent.h"
#include "framework/services/IAppSettings.h"
#include "game/model/GameModel.h"
#include "platform/system/Math.h"
#include "promo/AdData.h"

namespace platform {
class Texture2D;
}
namespace ads {
class BannerAdProvider;
class DrovelBannerAdProvider;
} // namespace ads

namespace game::ui {

enum class GestureState : int {
    Inactive = 0,
    PressingButton = 1,
    DraggingPiece = 2,
    Scrolling = 3,
    Scaling = 4
};

// The board screen ("gameModel"): the rules of GameModel played and shown at 1366x768.
// Each frame it gives every showing state its time, lets the computers think and fly their
// tiles in, counts scores up, and turns touches into drags, pans and pinches. The saved
// game goes through SavedGameStore.
class GameModelUI : public framework::QuarloGameComponent,
                    public game::model::GameModel,
                    public framework::services::IAppSettings {
public:
    // Buttons, in registration order.
    static constexpr int DRAW_BUTTON = 0, PASS_BUTTON = 1, TWO_PLAYER_NAME_1 = 2, TWO_PLAYER_NAME_2 = 3,
                         MORE_PLAYER_NAME_1 = 4, MORE_PLAYER_NAME_2 = 5, MORE_PLAYER_NAME_3 = 6,
                         MORE_PLAYER_NAME_4 = 7, NEXT_BUTTON = 8, PREVIOUS_BUTTON = 9, BACK_BUTTON = 10;
    static constexpr int DOMINO_WIDTH = 75, DOMINO_HEIGHT = 150, SPINNER_DOMINO_DIM = 30, NUM_NUMS = 6,
                         DOMINO_HAND_SPACING = 5, Y_HAND_THRESHOLD = 600;
    static constexpr float DRAG_DISTANCE_THRESHOLD = 125, EMAOffset = 0.01f, TWO_THIRDS = 0.6666667f,
                           INVERSE_TWO_THIRDS = 1.5f;
    // Design pixels per board unit before the zoom.
    static constexpr float BOARD_UNIT = 24;
    // The held tile lets the slot under it show through: drawn opaque, it would hide the
    // very target it is about to take.
    static constexpr float DRAGGED_TILE_OPACITY = 0.4f;
    static constexpr float MIN_ZOOM = 1.0f, MAX_ZOOM = 1.5f;
    // The header's frame is shifted right by this much.
    static constexpr float HUD_SHIFT_X = 443;
    static constexpr size_t MAX_NAME_LENGTH = 12;
    static const platform::Color TEXT_COLOR;

    // settings must outlive the screen; the generators as for GameModel.
    GameModelUI(framework::QuarloGame& game, game::model::GameSettings& settings,
                std::unique_ptr<game::model::RandomSource> random = nullptr,
                std::shared_ptr<game::model::RandomSource> aiRandom = nullptr);
    ~GameModelUI() override;

    // Screen.
    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void OnEnabledChanged() override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnVisibleChanged() override;
    void OnResize() override;
    void ButtonSelected(int button) override;
    framework::GameButtonState GetButtonState(int button) override;
    void OnBackButton() override;

    // Game start (each calls the model's first).
    void NewRound() override;
    void NewGame(bool showTutorial) override;
    void DealTiles() override;
    // The model's step, then the page's prepared hand and board.
    void TutorialDoNext(bool goBack) override;
    void MakeGenericMugginsBoard();

    // The saved game. Saving needs a set-up game and does nothing before one; loading an
    // unusable game throws std::runtime_error and leaves the screen as it was.
    void SaveSettings(framework::services::SettingsDictionary& dictionary) override;
    void LoadSettings(const framework::services::SettingsDictionary& dictionary) override;

    // Per frame (called by Update).
    void UpdateAnimation(const platform::GameTime& gameTime);
    void UpdateInput();
    void ConstrainCameraBounds();
    void ResetView();
    void UpdatePlayersHandSize();

    // Hand layout: tile i of n lies at (HandStartPosition().X + 55 i, 708) at scale 2/3.
    platform::Vector2 HandStartPosition() const;
    static float GetHandDominoScale() { return TWO_THIRDS; }
    // The hand index a press at design x would pick up (clamped to 0 on the left), or -1.
    int HandSlotAt(float x) const;

    // Where a board point is drawn with the current camera.
    platform::Vector2 BoardToScreen(game::model::BoardVector p) const;
    // The window's top edge in design coordinates (0 without letterbox).
    float TopEdge() const;
    // A computer's seat in the header, where its played tile starts.
    platform::Vector2 SeatPosition(int seat) const;
    // The place of a seat's newest header tile, where a drawn tile flies to.
    platform::Vector2 HeaderHandPosition(int seat, int handSize) const;

    // Drawing; each image is looked up by key on every call.
    void DrawDomino(int top, int bottom, platform::Vector2 pos, float scale, float rotation,
                    platform::Color color);
    void DrawDots(int index, platform::Vector2 pos, float scale, float rotation, platform::Color color,
                  bool isDouble);
    void DrawGameBoardTile(const game::model::Tile& tile);
    void DrawGameBoardTile(const game::model::TilePosition& position, const platform::Texture2D& top,
                           const platform::Texture2D& bottom, float opacity);
    void DrawDestinationHighlight(const game::model::TilePosition& position, float opacity);
    void DrawGameBoard();
    void DrawSpinner();
    void DrawPlayerHand();
    void DrawDrawAnimation();
    void DrawHud();
    // The tutorial page over the board while the state is ShowTutorial.
    virtual void DrawTutorial(const platform::GameTime& gameTime);
    // The colour NEXT is drawn over in once more on the first and last tutorial pages, to
    // draw the eye to it; none draws nothing.
    virtual std::optional<platform::Color> NextButtonPulse() const;

    // White while the tutorial shows that page, else transparent.
    platform::Color IsDraw(game::model::TutorialState state) const;

    // The mode line: the variant and limit of the game on the table.
    std::string ModeLine();

    // Renaming through the text-entry dialog.
    void RenamePlayer(int index);
    // The name as stored: trimmed; without ",", "|", ";", control characters and anything
    // outside ASCII; at most 12 characters. None when nothing is left.
    static std::optional<std::string> CleanPlayerName(std::string_view raw);

    // Hooks for the game class. Called when a round has been scored and the round-end
    // dialog should open over the board.
    std::function<void()> OpenRoundEndDialog;
    // Called when a game starts and when a round or the game has been scored: the
    // moments whose results must be on disk even if the process is killed later.
    std::function<void()> SavePointReached;
    // Whether advertising is set up (banners are placed only then).
    std::function<bool()> IsAdvertisingInitialized;

    // Banner placement. The banner may stand in a strip down the left side
    // (placements 0 and 1) or along the bottom (2 and 3), in design units of
    // the current draw mode.
    static platform::Vector2 GetAdSize(promo::DrovelAdType adType);
    platform::Rectangle GetLeftBannerRectangle() const;
    platform::Rectangle GetBottomBannerRectangle() const;
    // UI thread (between frames): where a banner of this type goes in the
    // strip, in canvas units (window pixels over the display scale), centred
    // or in the bottom-right corner; none when it does not fit or the display
    // scale is not yet known.
    std::optional<platform::Vector2>
    GetAdLocation(promo::DrovelAdType adType, platform::Rectangle destinationRect, bool bottomRight) const;
    // Hands the banner provider this screen's location function: when advertising is set
    // up (a provider first seen) and whenever this screen becomes the board.
    void AttachBannerProvider();
    // Hands the banner provider this screen's strips (each update while banners may show).
    void UpdateDisplayLocationsForBanners();
    // Removes the banner, once advertising is set up.
    void RemoveAdvertising();

    std::shared_ptr<framework::DrawMode> mainDraw;
    const platform::TimeSpan AI_THINKING_TIME = platform::TimeSpan::FromMilliseconds(800);
    const platform::TimeSpan PLAYER_SCORE_ANIMATION_TIME = platform::TimeSpan::FromMilliseconds(1800);
    const platform::TimeSpan PLAYER_PASS_ANIMATION_TIME = platform::TimeSpan::FromMilliseconds(1800);
    const platform::TimeSpan ROUND_COMPLETE_ANIMATION_TIME = platform::TimeSpan::FromMilliseconds(800);
    std::optional<game::model::Tile> draggingTile;
    platform::Vector2 dragPosition;
    std::vector<game::model::TilePosition> tileAvailablePositions;
    std::optional<game::model::TilePosition> hightlightPosition;
    std::optional<game::model::TileChainEnd> addToChainEnd;
    platform::Vector2 screenCenter{683, 324};
    float screenScale = 1.0f;
    GestureState gState = GestureState::Inactive;
    const platform::TimeSpan MAX_TIME = platform::TimeSpan::FromSeconds(1);
    platform::TimeSpan animationTimer;
    int playTileIndex = 0;
    game::model::TileChainEnd playTileDestination = game::model::TileChainEnd::Bottom;
    platform::Vector2 animationStartPosition;
    platform::Vector2 animationDestinationPosition;
    platform::Vector2 animationScreenCenter;
    platform::Vector2 animationActualPosition;
    // While a computer's tile flies in: where the board shows it (the board itself keeps
    // the tile at its real place, so a save in mid-flight stores it there).
    std::optional<game::model::BoardVector> flyingTilePosition;
    platform::TimeSpan stateTimer;
    std::shared_ptr<framework::InputDialog> renameInputDialog;
    int renameIndex = 0;
    std::array<int, 4> ScoreEMA{};
    int ScoredPlayerIndex = -1;
    platform::TimeSpan tutorialNextTimer;
    bool CanShowBanners = false;
    // The first registered banner provider when last looked at, and the same as the
    // provider that holds this screen's location function (none when of another kind).
    std::weak_ptr<ads::BannerAdProvider> seenBannerProvider;
    std::weak_ptr<ads::DrovelBannerAdProvider> bannerProvider;
    std::vector<std::shared_ptr<framework::GameButton>> Buttons;

    // The component's held-button flags (tests).
    const std::vector<bool>& HeldButtons() const { return buttonSelected; }

protected:
    // Style indices from the settings, clamped to the artwork's ranges.
    static int DominoStyleIndex();
    static int BackgroundStyleIndex();
    static int BackStyleIndex();
    static int DotStyleIndex();

private:
    void ResetScoreCounters();
    void ResetGesture();
    bool AnyButtonHeld() const;
    void UpdateScoreCounter();
    void SetHighlightNear(platform::Vector2 touch);
    void OnRenameAccepted();
    int renameAcceptedId = 0, renameRejectedId = 0;
    void OnRenameRejected();
    void DrawFrame();
    void DrawDrawButtonDecoration();
    void DrawScoreLabels();
};

} // namespace game::ui
