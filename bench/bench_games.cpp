// Whole all-computer games per second per variant: four players, limit 200.
#include "game/model/GameModel.h"
#include <benchmark/benchmark.h>

using namespace game::model;

namespace {

// Times whole games, model construction included, and lets gameState pick each step: a finished
// round starts the next, a player's turn goes to PlayAi, and DoNext moves the rest on. The seed
// restarts at 1 on each call, so variants and repetitions begin with the same sequence of seeds.
void WholeGames(benchmark::State& state, VelmoraGameType type)
{
    GameSettings settings;
    settings.GameType = type;
    settings.PlayerCount = 4;
    settings.VictoryLimit = VelmoraVictoryLimit::TwoHundred;
    std::uint64_t seed = 1;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        // The two sources get different seeds: 1 and 1000004 for the first game, 2 and 1000005 for
        // the second.
        GameModel model(settings, {}, std::make_unique<DefaultRandomSource>(seed),
                        std::make_shared<DefaultRandomSource>(seed + 1000003));
        ++seed;
        model.NewGame(false);
        while (model.gameState != VelmoraGameState::GameComplete) {
            if (model.gameState == VelmoraGameState::RoundComplete) {
                model.NewRound();
                ++rounds;
            } else if (model.gameState == VelmoraGameState::AskForPlayerMove) {
                model.PlayAi();
            } else {
                model.DoNext(-1, TileChainEnd::Bottom, false, false);
            }
        }
        benchmark::DoNotOptimize(model.winnerIndex);
    }
    state.SetItemsProcessed(state.iterations());
    // The loop doesn't count a game's first round, so one per iteration is added: 3 games with 12
    // NewRound calls give (12 + 3) / 3 = 5.
    state.counters["rounds_per_game"] =
        benchmark::Counter(static_cast<double>(rounds + state.iterations()) / state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(WholeGames, Muggins, VelmoraGameType::Muggins)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(WholeGames, Block, VelmoraGameType::Block)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(WholeGames, Draw, VelmoraGameType::Draw)->Repetitions(5)->ReportAggregatesOnly(true);
