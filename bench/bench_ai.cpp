// The computer player's move choice per variant, over positions taken from seeded
// all-computer games (four players, limit 200) where the player to move has at least
// MIN_MOVES legal moves. Prints the median and p95 of one decision across positions.
// Run: bench_ai [positions per variant, default 200]
#include "game/model/GameModel.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using namespace game::model;

namespace {

constexpr int MIN_MOVES = 3;
constexpr int POSITIONS_PER_GAME = 4;
constexpr std::uint64_t MAX_SEEDS = 20000;
constexpr int MAX_STEPS = 20000;
// Decisions per timed batch, and batches per position (the position keeps the median).
constexpr int BATCH = 200;
constexpr int ROUNDS = 7;

[[noreturn]] void Fail(const char* what, VelmoraGameType type, std::uint64_t seed, int step)
{
    std::fprintf(stderr, "bench_ai: %s (%s, seed %llu, step %d)\n", what, VariantNameKey(type),
                 static_cast<unsigned long long>(seed), step);
    std::abort();
}

// Moves the rules accept now: a playable tile at an end it fits, the spinner's top and
// bottom only once it is buried. An empty board counts none: its first tile is no choice.
int LegalMoves(const GameModel& model, int* playableTiles = nullptr)
{
    if (model.gameState != VelmoraGameState::AskForPlayerMove || !model.gameBoard ||
        !model.gameBoard->openLeft)
        return 0;
    const bool vertical = model.gameType == VelmoraGameType::Muggins && model.gameBoard->SpinnerBuried();
    int moves = 0;
    int tiles = 0;
    for (const Tile& tile : model.GetAvailableTilesList(model.ActivePlayer())) {
        int ends = 0;
        for (TileChainEnd end :
             {TileChainEnd::Left, TileChainEnd::Right, TileChainEnd::Top, TileChainEnd::Bottom}) {
            const bool isVertical = end == TileChainEnd::Top || end == TileChainEnd::Bottom;
            if ((!isVertical || vertical) && model.gameBoard->CanPlace(tile, end))
                ++ends;
        }
        moves += ends;
        tiles += ends > 0;
    }
    if (playableTiles)
        *playableTiles = tiles;
    return moves;
}

std::unique_ptr<GameModel> NewGame(GameSettings& settings, std::uint64_t seed)
{
    auto model = std::make_unique<GameModel>(settings, GameModel::SoundSink{},
                                             std::make_unique<DefaultRandomSource>(seed),
                                             std::make_shared<DefaultRandomSource>(seed + 1000003));
    model->NewGame(false);
    return model;
}

// One step of an all-computer game; false once the game is over.
bool Step(GameModel& model)
{
    switch (model.gameState) {
    case VelmoraGameState::GameComplete:
        return false;
    case VelmoraGameState::RoundComplete:
        model.NewRound();
        return true;
    case VelmoraGameState::AskForPlayerMove:
        model.PlayAi();
        return true;
    default:
        model.DoNext(-1, TileChainEnd::Bottom, false, false);
        return true;
    }
}

struct Position {
    std::unique_ptr<GameModel> model;
    int moves = 0;
    int tiles = 0;
};

// Plays each seed's game once to find its rich positions, then replays the game to a few of
// them, spread over the game, so every position is a real state of the rules.
std::vector<Position> Positions(GameSettings& settings, VelmoraGameType type, size_t wanted)
{
    settings.GameType = type;
    settings.PlayerCount = 4;
    settings.VictoryLimit = VelmoraVictoryLimit::TwoHundred;
    std::vector<Position> positions;
    for (std::uint64_t seed = 1; positions.size() < wanted; ++seed) {
        if (seed > MAX_SEEDS)
            Fail("too few positions with several legal moves", type, seed, 0);
        std::vector<int> rich;
        auto game = NewGame(settings, seed);
        for (int step = 0; step < MAX_STEPS; ++step) {
            if (LegalMoves(*game) >= MIN_MOVES)
                rich.push_back(step);
            if (!Step(*game))
                break;
        }
        const size_t take = std::min<size_t>({rich.size(), POSITIONS_PER_GAME, wanted - positions.size()});
        for (size_t i = 0; i < take; ++i) {
            const int target = rich[(2 * i + 1) * rich.size() / (2 * take)];
            Position p;
            p.model = NewGame(settings, seed);
            for (int step = 0; step < target; ++step)
                Step(*p.model);
            p.moves = LegalMoves(*p.model, &p.tiles);
            // The replay must land where the first pass saw the choice, or the figure is of nothing.
            if (p.moves < MIN_MOVES)
                Fail("a position offers fewer moves than required", type, seed, target);
            positions.push_back(std::move(p));
        }
    }
    return positions;
}

// The game's decision: the playable tiles, then the strategy's pick among them.
double DecisionNanoseconds(GameModel& model)
{
    const Player& player = model.ActivePlayer();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < BATCH; ++i) {
        auto available = model.GetAvailableTilesList(player);
        auto move = model.ai->PlayAi(available, *model.gameBoard, model.lastMoveDestination);
        benchmark::DoNotOptimize(move);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / BATCH;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    // Nearest rank.
    size_t rank = static_cast<size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void Measure(VelmoraGameType type, size_t wanted)
{
    GameSettings settings;
    auto positions = Positions(settings, type, wanted);
    for (auto& p : positions)
        if (!p.model->ai)
            Fail("a position has no computer strategy", type, 0, 0);

    std::vector<std::vector<double>> rounds(positions.size());
    for (int r = 0; r < ROUNDS; ++r)
        for (size_t i = 0; i < positions.size(); ++i)
            rounds[i].push_back(DecisionNanoseconds(*positions[i].model));
    std::vector<double> perPosition;
    double moves = 0, tiles = 0;
    int maxMoves = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        perPosition.push_back(Percentile(rounds[i], 0.5));
        moves += positions[i].moves;
        tiles += positions[i].tiles;
        maxMoves = std::max(maxMoves, positions[i].moves);
    }
    const double n = static_cast<double>(positions.size());
    std::printf("%-8s %9zu %11.1f %9d %11.1f %10.1f %10.1f %10.1f\n", VariantNameKey(type), positions.size(),
                moves / n, maxMoves, tiles / n, Percentile(perPosition, 0.5), Percentile(perPosition, 0.95),
                Percentile(perPosition, 1.0));
}

} // namespace

int main(int argc, char** argv)
{
    size_t wanted = 200;
    if (argc > 1) {
        char* end = nullptr;
        const long value = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || value < 1 || value > 100000) {
            std::fprintf(stderr, "usage: bench_ai [positions per variant, 1..100000]\n");
            return 2;
        }
        wanted = static_cast<size_t>(value);
    }
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    std::printf("%s  load average %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    std::printf("one computer decision (playable tiles + strategy), four players, limit 200\n");
    std::printf("positions with at least %d legal moves; each position's time is the median of %d "
                "batches of %d decisions\n",
                MIN_MOVES, ROUNDS, BATCH);
    std::printf("%-8s %9s %11s %9s %11s %10s %10s %10s\n", "variant", "positions", "moves(avg)", "moves(max)",
                "tiles(avg)", "median ns", "p95 ns", "max ns");
    for (VelmoraGameType type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw})
        Measure(type, wanted);
    return 0;
}
