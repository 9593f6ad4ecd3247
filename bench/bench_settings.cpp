// Save and load of a settings file that holds a four-player game in progress
// (through the whole store: serializer, atomic write with fsync, read back).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/services/AppSettingsManager.h"
#include "framework/services/SettingsContracts.h"

using namespace framework::services;

namespace {

const std::string GM = SettingsContracts::NS_GAME_MODEL;

// The cast fixes the stored number as a 32-bit integer, the type the other counts in this file use
// too.
SettingsValue TileEndValue(int v)
{
    return SettingsObject{"TileEnd", GM, {{"value", int32_t(v)}}};
}

// Builds one tile object. The index i shapes only the position, so it has no effect when placed is
// false; TilePosition is then still written, but with a default-constructed value. With placed
// true and i = 3 the tile is Vertical at X 4.5, Y -0.5.
SettingsValue TileValue(int top, int bottom, bool placed, int i)
{
    SettingsValue position;
    if (placed) {
        position = SettingsObject{
            "TilePosition",
            GM,
            {{"Direction", SettingsEnum{"TileDirection", GM, "TopLeft"}},
             {"Orientation", SettingsEnum{"TileOrientation", GM, i % 2 ? "Vertical" : "Horizontal"}},
             {"Position", SettingsObject{"Vector2",
                                         SettingsContracts::NS_VECTOR,
                                         {{"X", float(i) * 1.5f}, {"Y", -0.5f}}}}}};
    }
    return SettingsObject{
        "Tile",
        GM,
        {{"TilePosition", position}, {"bottom", TileEndValue(bottom)}, {"top", TileEndValue(top)}}};
}

// Derives both ends from the running index, so every run saves the same data. From 8 with count 3
// gives top/bottom 1/3, 2/6 and 3/2. The pairs repeat every seven indexes: the list has the shape
// of game data, not of a real set of dominoes.
SettingsList Tiles(int from, int count, bool placed)
{
    SettingsList list{"ArrayOfTile", GM, {}};
    for (int i = from; i < from + count; ++i) {
        list.Items.push_back(TileValue(i % 7, (i * 3) % 7, placed, i));
    }
    return list;
}

// Sets 44 distinct keys in CurrentGameData. BM_LoadSettingsWithGame checks for at least 40 after
// reading back, so dropping more than four keys here makes that benchmark report an error.
void FillGame(AppSettings& a)
{
    auto& d = a.CurrentGameData;
    d.Set("GameInProgress", true);
    d.Set("deck", Tiles(0, 8, false));
    d.Set("gameState", SettingsEnum{"VelmoraGameState", GM, "AskForPlayerMove"});
    d.Set("availableHumanPlayerTiles",
          SettingsList{"ArrayOfint", SettingsContracts::NS_ARRAYS, {int32_t(0), int32_t(2)}});
    d.Set("activePlayerIndex", int32_t(0));
    SettingsList players{"ArrayOfPlayer", GM, {}};
    // The hands continue the index ranges: the deck takes 0 to 7, the four hands 8 to 19, and the
    // chains below 20 to 27. Points come out as 0, 35, 70 and 105, all under the limit of 200. The
    // char cast is needed because 'A' + p is an int, which cannot be appended to a string.
    for (int p = 0; p < 4; ++p) {
        players.Items.push_back(SettingsObject{"Player",
                                               GM,
                                               {{"hand", Tiles(8 + p * 3, 3, false)},
                                                {"isHuman", p == 0},
                                                {"name", std::string("Player ") + char('A' + p)},
                                                {"points", int32_t(35 * p)},
                                                {"roundPoints", int32_t(5)}}});
    }
    d.Set("players", players);
    d.Set("limit", int32_t(200));
    d.Set("gameType", SettingsEnum{"VelmoraGameType", SettingsContracts::NS_QUARLO, "Muggins"});
    d.Set("roundNumber", int32_t(3));
    d.Set("tutorialState", SettingsEnum{"TutorialState", GM, "None"});
    d.Set("spinner", TileValue(4, 4, true, 0));
    d.Set("horizontalChain", Tiles(20, 6, true));
    d.Set("verticalChain", Tiles(26, 2, true));
    for (const char* k : {"openTop", "openBottom", "openLeft", "openRight"})
        d.Set(k, TileEndValue(4));
    for (const char* k : {"pointsTop", "pointsBottom", "pointsLeft", "pointsRight"})
        d.Set(k, int32_t(4));
    for (const char* k :
         {"NextTopPosition", "NextTopDoublePosition", "NextBottomPosition", "NextBottomDoublePosition",
          "NextLeftPosition", "NextLeftDoublePosition", "NextRightPosition", "NextRightDoublePosition"}) {
        // Builds a whole tile only to take its position out, so placed must be true here. The
        // temporary tile lives until the end of this statement, which keeps the found value valid
        // while Set runs.
        d.Set(k, *TileValue(1, 2, true, 3).As<SettingsObject>()->Find("TilePosition"));
    }
    for (const char* k :
         {"inverseLeftDirection", "inverseRightDirection", "inverseTopDirection", "inverseBottomDirection",
          "doubleLeftChangsDirection", "doubleRightChangsDirection", "doubleTopChangsDirection",
          "doubleBottomChangsDirection", "IsLeftEndEnable", "IsRightEndEnable"}) {
        d.Set(k, false);
    }
    for (const char* k : {"horiontalChainRightEndDirection", "horiontalChainLeftEndDirection",
                          "verticalChainTopEndDirection", "verticalChainBottomEndDirection"}) {
        d.Set(k, SettingsEnum{"TileDirection", GM, "BottomRight"});
    }
    d.Set("lastMoveTile", TileValue(2, 5, true, 7));
}

// Prepares the store once for all the benchmarks. The variable is set before the load, replacing
// any inherited value, so the settings file lands in this folder; the process id in the name keeps
// parallel runs apart. The closing save leaves a full file on disk, so the load benchmark also
// works when run alone.
struct Folder {
    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        AppSettingsManager::ResetForTesting();
        AppSettingsManager::SetSaveGate([] { return true; });
        AppSettingsManager::LoadSettings();
        FillGame(*AppSettingsManager::AppSettings());
        AppSettingsManager::SaveSettings();
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The static is built on the first call and destroyed at normal program exit, which removes the
// folder. Each benchmark calls this before its loop, so the set-up is never timed, whichever runs
// first.
Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

void BM_SaveSettingsWithGame(benchmark::State& state)
{
    TheFolder();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppSettingsManager::SaveSettings());
    }
    // Read after the loop, so the file lookup is not timed.
    state.counters["bytes"] =
        double(std::filesystem::file_size(TheFolder().path / "velmora" / "settingsE.dat"));
}

// What a save costs the game thread: the snapshot alone, the settings
// serialised (and put through the cipher layer) while the writer writes beside.
void BM_SaveSnapshotWithGame(benchmark::State& state)
{
    TheFolder();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppSettingsManager::QueueSave());
    }
    // Placed after the loop to keep its cost out of the figure, which covers only the QueueSave
    // calls.
    AppSettingsManager::FinishSaves();
}

void BM_LoadSettingsWithGame(benchmark::State& state)
{
    TheFolder();
    for (auto _ : state) {
        AppSettingsManager::LoadSettings();
        // Guards against timing a load that yields an empty or partial game, which would look
        // fast.
        if (AppSettingsManager::AppSettings()->CurrentGameData.Size() < 40) {
            state.SkipWithError("saved game not read back");
        }
    }
}

} // namespace

// Five repetitions are run, and only their aggregates, such as mean and median, are printed.
BENCHMARK(BM_SaveSettingsWithGame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveSnapshotWithGame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadSettingsWithGame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
