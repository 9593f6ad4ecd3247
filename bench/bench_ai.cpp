// One computer decision per variant in a mid-round position (four players, about half the
// tiles laid, a buried spinner in Muggins).
#include "game/model/GameModel.h"
#include <benchmark/benchmark.h>

using namespace game::model;

namespace {

// Plays a seeded all-computer round until about a dozen tiles lie on the board.
std::unique_ptr<GameModel> MidRound(GameSettings& settings, VelmoraGameType type)
{
    settings.GameType = type;
    settings.PlayerCount = 4;
    settings.VictoryLimit = VelmoraVictoryLimit::TwoHundred;
    for (std::uint64_t seed = 1;; ++seed) {
        auto model = std::make_unique<GameModel>(settings, GameModel::SoundSink{},
                                                 std::make_unique<DefaultRandomSource>(seed),
                                                 std::make_shared<DefaultRandomSource>(seed + 100));
        model->NewGame(false);
        for (int step = 0; step < 400; ++step) {
            auto laid = model->gameBoard->horizontalChain.size() + model->gameBoard->verticalChain.size();
            bool spinnerReady = type != VelmoraGameType::Muggins || model->gameBoard->SpinnerBuried();
            if (model->gameState == VelmoraGameState::AskForPlayerMove && laid >= 10 && spinnerReady &&
                model->ActivePlayer().CanPlaceTile(*model->gameBoard) &&
                model->ActivePlayer().hand.size() >= 2)
                return model;
            if (model->gameState == VelmoraGameState::RoundComplete ||
                model->gameState == VelmoraGameState::GameComplete)
                break;
            if (model->gameState == VelmoraGameState::AskForPlayerMove)
                model->PlayAi();
            else
                model->DoNext(-1, TileChainEnd::Bottom, false, false);
        }
    }
}

void Decision(benchmark::State& state, VelmoraGameType type)
{
    GameSettings settings;
    auto model = MidRound(settings, type);
    const Player& player = model->ActivePlayer();
    for (auto _ : state) {
        auto available = model->GetAvailableTilesList(player);
        auto move = model->ai->PlayAi(available, *model->gameBoard, model->lastMoveDestination);
        benchmark::DoNotOptimize(move);
    }
}

} // namespace

BENCHMARK_CAPTURE(Decision, Muggins, VelmoraGameType::Muggins)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Decision, Block, VelmoraGameType::Block)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Decision, Draw, VelmoraGameType::Draw)->Repetitions(9)->ReportAggregatesOnly(true);
