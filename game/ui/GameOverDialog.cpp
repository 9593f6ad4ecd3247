/*
 * Shows the result of a round and handles renames made from it. The scores are looked up in the
 * board model on each call and not kept here, while the names come from the settings first. A
 * rename runs from a tap in ButtonSelected through the text-entry dialog to a task on the game
 * thread, and the next Draw shows the new name. Initialize has to run before Draw, which places
 * the names at the centres of the buttons made there.
 */
#include "game/ui/GameOverDialog.h"

#include "framework/InputDialog.h"
#include "framework/QuarloGame.h"
#include "framework/services/AppSettings.h"
#include "framework/services/PlatformHelper.h"
#include "game/model/GameModel.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/ScreenAccess.h"
#include "game/ui/ScreenConstants.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::GameButtonState;
using framework::VerticalAlign;
using platform::Rectangle;
using platform::Vector2;

GameOverDialog::GameOverDialog(framework::QuarloGame& game, DominoDrawer drawDomino)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800)),
      drawDomino(std::move(drawDomino))
{
}

GameOverDialog::~GameOverDialog()
{
    // The platform may keep the dialog longer than this one lives.
    if (renameInputDialog) {
        renameInputDialog->OnAccepted.Unsubscribe(renameAcceptedId);
        renameInputDialog->OnRejected.Unsubscribe(renameRejectedId);
    }
}

void GameOverDialog::Initialize()
{
    QuarloGameComponent::Initialize();
    // The order fixes the button indices: CONTINUE is 0, and the loop adds the name buttons as 1
    // to 4, centred at y 318, 395, 472 and 549.
    std::vector<std::shared_ptr<GameButton>> buttons{
        CaptionButton(game, {240, 656}, "gameover/continuebutton", "ContinueButton", {50, 3, 200, 52})};
    for (int i = 0; i < 4; ++i)
        buttons.push_back(PlainButton({91, 318 + 77.0f * i}, "playernamebutton"));
    InitializeDrawMode(portraitDraw, buttons);
    RegisterDemandAssets({"gameover/dialog"});

    // The dialog can be null; no handlers are subscribed then, and RenamePlayer does nothing.
    renameInputDialog = CreateRenameDialog(game);
    if (renameInputDialog) {
        renameAcceptedId =
            renameInputDialog->OnAccepted.Subscribe([this](framework::InputDialog*) { OnRenameAccepted(); });
        renameRejectedId =
            renameInputDialog->OnRejected.Subscribe([this](framework::InputDialog*) { OnRenameRejected(); });
    }
}

// Zero without a board or a player list, which turns off all the name buttons in GetButtonState.
int GameOverDialog::PlayerCount() const
{
    const game::model::GameModel* board = BoardModel(game);
    const auto* players = board ? board->endRoundStatistic.Players : nullptr;
    return players ? static_cast<int>(players->size()) : 0;
}

// Gives an empty string for a seat that neither the settings nor the round's players hold.
std::string GameOverDialog::SeatName(size_t seat) const
{
    const auto& names = Settings().PlayerNames;
    if (seat < names.size())
        return names[seat];
    const game::model::GameModel* board = BoardModel(game);
    const auto* players = board ? board->endRoundStatistic.Players : nullptr;
    return players && seat < players->size() ? (*players)[seat].Name() : std::string();
}

void GameOverDialog::Draw(const platform::GameTime&)
{
    const platform::Color white = platform::Color::White();
    DrawCentered(*batch, "gameover/dialog", {240, 400});
    const char* const headings[] = {"GameOverName", "GameOverScore", "GameOverBonus", "GameOverTotal"};
    // The boxes start at x 30, 130, 230 and 330 and are 120 wide, so neighbours overlap by 20 and
    // the headings are centred 100 apart.
    for (int i = 0; i < 4; ++i)
        DrawText(*batch, "fonts/chunkfive40", game.GetResourceString(headings[i]),
                 {30 + 100 * i, 255, 120, 30}, FontMode::Center, VerticalAlign::Center, white);
    const game::model::GameModel* board = BoardModel(game);
    // A missing board counts as a finished game here, as it does for CONTINUE.
    DrawText(*batch, "fonts/myriardgameover72",
             game.GetResourceString(board && board->GameInProgress ? "RoundOverHeader" : "GameOverHeader"),
             {35, 155, 410, 72}, FontMode::Center, VerticalAlign::Center, white);

    // Without a board this binds to a default statistic; the reference keeps that temporary alive
    // until Draw returns.
    const auto& stats = board ? board->endRoundStatistic : game::model::EndRoundStatistic{};
    if (stats.Players) {
        const platform::Color main = framework::QuarloGame::MAIN_COLOR;
        // Centres the text on the given point: the box is 80 by 20, so its corner lies 40 left and
        // 10 above.
        const auto value = [&](const std::string& text, Vector2 at) {
            DrawText(*batch, "fonts/myriardbold40", text, {int(at.X - 40), int(at.Y - 10), 80, 20},
                     FontMode::Center, VerticalAlign::Center, main);
        };
        // Capped by the table of hand positions, so that a longer player list does not index past
        // it.
        const size_t rows = std::min<size_t>(stats.Players->size(), ScreenConstants::HAND_POSITIONS.size());
        for (size_t i = 0; i < rows; ++i) {
            const game::model::Player& player = (*stats.Players)[i];
            value(SeatName(i), portraitDraw->Buttons[NAME_BUTTON_1 + i]->Center);
            value(std::to_string(player.RoundPoints()), ScreenConstants::SCORE_POSITIONS[i]);
            // The bonus belongs to the winner's seat alone, whatever the names.
            const bool winner = static_cast<int>(i) == stats.WinnerIndex;
            value(std::to_string(winner ? stats.RoundVictoryPoints : 0), ScreenConstants::BONUS_POSITIONS[i]);
            value(std::to_string(player.Points()), ScreenConstants::TOTAL_POSITIONS[i]);

            // Tiles stand 20 apart from the hand's position and their sum follows them: with three
            // tiles at offsets 0, 20 and 40, the text starts at 55. An empty hand gets no sum.
            const Vector2 hand = ScreenConstants::HAND_POSITIONS[i];
            const auto& tiles = player.Hand();
            if (drawDomino)
                for (size_t j = 0; j < tiles.size(); ++j)
                    drawDomino(tiles[j].Top().Value(), tiles[j].Bottom().Value(),
                               {hand.X + 20.0f * j, hand.Y}, 0.23f, 0, white);
            if (!tiles.empty())
                DrawText(*batch, "fonts/myriardbold40", "= " + std::to_string(player.GetHandValue()),
                         {int(hand.X + 20.0f * tiles.size() - 5), int(hand.Y - 10), 120, 20},
                         FontMode::LeftJustify, VerticalAlign::Center, main);
        }
    }
    DrawAllButtons();
}

// Name buttons are invisible because Draw writes the name itself. With two players, buttons 1 and
// 2 can be tapped, while 3 and 4 stand for empty seats and cannot.
GameButtonState GameOverDialog::GetButtonState(int button)
{
    if (button >= NAME_BUTTON_1 && button <= NAME_BUTTON_4)
        return button - NAME_BUTTON_1 < PlayerCount() ? GameButtonState::ClickableInvisible
                                                      : GameButtonState::NonClickableInvisible;
    return GameButtonState::ClickableNormal;
}

void GameOverDialog::ButtonSelected(int button)
{
    if (button == CONTINUE_BUTTON) {
        // The dialog closes first on both paths, whether the next round is dealt or the main menu
        // follows.
        ChildPopOut();
        game::model::GameModel* board = BoardModel(game);
        if (board && board->GameInProgress)
            board->NewRound();
        else
            game.StartTransition("mainMenu");
    } else if (button >= NAME_BUTTON_1 && button <= NAME_BUTTON_4) {
        // Set before the dialog opens, since RenamePlayer and both answer handlers take the seat
        // from this field.
        renameIndex = button - NAME_BUTTON_1;
        RenamePlayer();
    }
}

void GameOverDialog::RenamePlayer()
{
    if (!renameInputDialog)
        return;
    renameInputDialog->SetInputValue(0, SeatName(renameIndex));
    renameInputDialog->Show();
}

void GameOverDialog::OnRenameAccepted()
{
    // Input that is missing, or that has nothing left after cleaning, keeps the old name; the
    // dialog is hidden either way.
    if (const std::optional<std::string> typed = renameInputDialog->GetInputValue(0)) {
        // Cleaned as the board cleans the names it renames.
        const std::optional<std::string> name = GameModelUI::CleanPlayerName(*typed);
        // The dialog answers on the UI thread; the names are drawn on the game thread.
        if (name)
            game.EnqueueTaskOnGameThread([index = renameIndex, name = *name] {
                // The index and name were copied into the task, so choosing another seat before it
                // runs cannot redirect the rename. The range is checked here, against the list as
                // it stands when the task runs.
                auto& names = Settings().PlayerNames;
                if (index >= 0 && static_cast<size_t>(index) < names.size())
                    names[index] = name;
            });
    }
    renameInputDialog->Hide();
}

// Puts the stored name back in the field, so the rejected text is not left there.
void GameOverDialog::OnRenameRejected()
{
    renameInputDialog->SetInputValue(0, SeatName(renameIndex));
    renameInputDialog->Hide();
}

// Ignored while the rename dialog is up; otherwise it acts as CONTINUE, so during a running game
// it deals the next round instead of leaving.
void GameOverDialog::OnBackButton()
{
    if (renameInputDialog && renameInputDialog->Visible())
        return;
    ButtonSelected(CONTINUE_BUTTON);
}

} // namespace game::ui
