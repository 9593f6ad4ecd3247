// Frames at the save points of whole games: the game as main runs it, in
// whatever window SDL opens (x11 with DISPLAY), driven by a script after each
// frame's draw that starts a two-player game to 50 from the menu, plays the
// human's turns as a computer would and continues every round-end dialog,
// for GAMES games; then the game quits as a window close does. Each frame's
// length (from one frame's end to the next one's) goes to LOG, one line a
// frame: "<milliseconds> <1 when its update held a save point, else 0> <1
// when the game thread began a write of the settings file in it, else 0>"
// (seen through AtomicFile's step hook).
//     bench_save_frames GAMES LOG
// The data folders come from the environment (XDG_DATA_HOME, XDG_CACHE_HOME):
// bench/save_frames.py runs it on a plain folder and on a slow one, the
// builds side by side, and reads the logs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/GamePage.h"
#include "framework/AssetHelper.h"
#include "framework/services/AppSettingsManager.h"
#include "game/model/VelmoraGameState.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/GameOverDialog.h"
#include "game/ui/VelmoraGame.h"
#include "platform/files/AtomicFile.h"
#include "platform/host/UiDispatcher.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    double Ms;
    bool SavePoint;
    bool GameThreadWrote;
};

std::thread::id gameThread;
std::atomic<bool> gameThreadWrote{false};

void AtStep(platform::AtomicFile::Step step, const std::string& name)
{
    if (step == platform::AtomicFile::Step::TemporaryMade && name.rfind("settingsE.dat.tmp-", 0) == 0 &&
        std::this_thread::get_id() == gameThread)
        gameThreadWrote.store(true);
}

class Driver {
public:
    explicit Driver(int games) : games(games) {}

    // After each frame's draw.
    void Step()
    {
        const Clock::time_point now = Clock::now();
        if (measuring)
            frames.push_back({std::chrono::duration<double, std::milli>(now - last).count(), savePoint,
                              gameThreadWrote.exchange(false)});
        last = now;
        savePoint = false;
        try {
            Drive();
        } catch (const std::exception& e) {
            std::cerr << "bench_save_frames: " << e.what() << '\n';
            Quit();
        }
    }

    const std::vector<Frame>& Frames() const { return frames; }
    int GamesEnded() const { return ended; }

private:
    void Drive()
    {
        app::GamePage* page = app::GamePage::Current;
        auto* velmora = page ? dynamic_cast<game::ui::VelmoraGame*>(&page->Game()) : nullptr;
        game::ui::GameModelUI* board = velmora ? velmora->Board() : nullptr;
        if (!board || velmora->IsTransitioning || !framework::AssetHelper::Loaded())
            return;
        if (!hooked) {
            // Marks the frame whose update stores the game: the one in which
            // a save point is reached, or the next when it is reached here.
            auto original = board->SavePointReached;
            board->SavePointReached = [this, original] {
                savePoint = true;
                if (original)
                    original();
            };
            hooked = true;
            measuring = true;
        }
        if (velmora->TransitionSource == "mainMenu") {
            if (ended >= games) {
                Quit();
                return;
            }
            auto* settings = framework::services::AppSettingsManager::AppSettings();
            settings->PlayerCount = 2;
            settings->VictoryLimit = game::model::VelmoraVictoryLimit::Fifty;
            board->NewGame(false); // as the new-game screen's START does
            velmora->StartTransition("gameModel");
            playing = true;
            return;
        }
        if (velmora->TransitionSource != "gameModel")
            return;
        game::ui::GameOverDialog* dialog = velmora->RoundEndDialog();
        if (dialog && dialog->Visible() && dialog->Enabled() &&
            dialog->GetTransitionMode() == framework::TransitionMode::FadedIn) {
            if (!board->GameInProgress && playing) {
                ++ended;
                playing = false;
            }
            dialog->ButtonSelected(game::ui::GameOverDialog::CONTINUE_BUTTON);
            return;
        }
        if (board->gameState == game::model::VelmoraGameState::AskForPlayerMove && board->IsHumanPlayer() &&
            board->Enabled() && !board->ActiveChild)
            board->PlayAi();
    }
    void Quit()
    {
        if (app::GamePage* page = app::GamePage::Current)
            page->Game().Exit();
    }

    const int games;
    int ended = 0;
    bool hooked = false;
    bool measuring = false;
    bool playing = false;
    bool savePoint = false;
    Clock::time_point last = Clock::now();
    std::vector<Frame> frames;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: bench_save_frames GAMES LOG\n";
        return 2;
    }
    Driver driver(std::atoi(argv[1]));
    gameThread = std::this_thread::get_id();
    platform::AtomicFile::SetStepHookForTests(&AtStep);
    std::function<void()> step;
    step = [&] {
        driver.Step();
        platform::UiDispatcher::Main().RunAsync(step);
    };
    platform::UiDispatcher::Main().RunAsync(step);
    int code = 0;
    try {
        app::App application(app::VelmoraGameFactory());
        code = application.Main({});
    } catch (const std::exception& e) {
        std::cerr << "bench_save_frames: " << e.what() << '\n';
        return 1;
    }
    FILE* log = std::fopen(argv[2], "w");
    if (!log) {
        std::cerr << "bench_save_frames: cannot write " << argv[2] << '\n';
        return 1;
    }
    for (const Frame& f : driver.Frames())
        std::fprintf(log, "%.3f %d %d\n", f.Ms, f.SavePoint ? 1 : 0, f.GameThreadWrote ? 1 : 0);
    std::fclose(log);
    std::cerr << "bench_save_frames: " << driver.GamesEnded() << " games, " << driver.Frames().size()
              << " frames\n";
    return code;
}
