/*
 * Checks the asset loader, whose interface is static: a list of textures, fonts, sounds and load
 * steps goes in through DefineAssets, and LoadFirst, LoadOne or LoadFor then work through it in
 * order. The fixture writes small asset files to a temporary directory and resets the loader
 * around each test, because its state is shared by the whole process. Load steps write to a log
 * and advance a fake clock, so order and time budgets can be checked without waiting. Further
 * tests pin the lookups by key, the demand cycle and what a failing entry does to the rest of the
 * list.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FrameworkTestFiles.h"
#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "platform/audio/Audio.h"
#include "platform/drawing/ContentManager.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "support/TestSupport.h"

using framework::Asset;
using framework::AssetHelper;
using framework::AssetLoadError;
using framework::AssetNotFoundError;
using framework::AssetType;
using framework::LoadType;
using platform::TimeSpan;

namespace {

class AssetHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        AssetHelper::Reset();
        // A key is a path below the content root without its extension, so the one with a slash
        // puts its file in a subdirectory.
        for (const char* key : {"A", "B", "C", "D", "ui/E"})
            testfiles::WriteSolidPng(dir.Path() / (std::string(key) + ".png"), 4, 2);
        testfiles::InstallFixtureFont(dir.Path(), "mono10");
        testfiles::WriteWav(dir.Path() / "sounds" / "move.wav");
    }
    // TearDown runs before the members are destroyed, so the reset happens while the devices, the
    // content manager and the fixture that the steps point to still exist.
    void TearDown() override { AssetHelper::Reset(); }

    // A load step that notes its name and spends `cost` on the fake clock.
    Asset Step(const std::string& name, double costMs = 0)
    {
        // The step holds a pointer to the fixture and must not run after the test has ended. It
        // ignores the game it is given, which is why the tests can pass nullptr to DefineAssets.
        return Asset([this, name, costMs](framework::QuarloGame*, platform::ContentManager&) {
            log.push_back(name);
            now += TimeSpan::FromMilliseconds(costMs);
        });
    }

    // Members are destroyed in reverse order: content goes before the devices it was built from,
    // and the directory goes last.
    testsupport::TempDir dir;
    platform::RecordingGraphicsDevice graphics{64, 64};
    platform::AudioDevice audio{false};
    platform::ContentManager content{graphics, audio, dir.Path()};
    std::vector<std::string> log;
    // Moves only when a step runs, so the time a call appears to take is exactly the sum of its
    // steps' costs.
    TimeSpan now;
};

// Entries written as letters: P preload texture, N normal texture, D demand
// texture, S a load step; each entry gets the next key A, B, C...
struct FirstLoadCase {
    const char* name;
    const char* entries;
    // Number of entries processed when LoadFirst returns.
    int indexAfterStartUp;
    // Stays false when the list runs out before an entry that is not a preload has been processed.
    bool doneFirstLoad;
};

class StartUpSchedule : public AssetHelperTest, public testing::WithParamInterface<FirstLoadCase> {};

// LoadFirst takes the leading preloads and then the first entry that is not one. For PPNDS that is
// P, P and N, so the index stops at 3. For NP it is N alone, so the index is 1 and the later
// preload waits for the LoadOne loop.
TEST_P(StartUpSchedule, LoadsLeadingPreloadsAndOneMore)
{
    std::vector<Asset> list;
    std::string keys = "ABCD";
    for (size_t i = 0; GetParam().entries[i] != '\0'; ++i) {
        // The fifth entry wraps round to A. In PPNDS that is the step, which uses the letter only
        // as its log name, so it does not clash with the first texture.
        std::string key(1, keys[i % keys.size()]);
        switch (GetParam().entries[i]) {
        case 'P':
            list.emplace_back(key, AssetType::Texture, LoadType::PreLoad);
            break;
        case 'N':
            list.emplace_back(key, AssetType::Texture, LoadType::Normal);
            break;
        case 'D':
            list.emplace_back(key, AssetType::Texture, LoadType::Demand);
            break;
        default:
            list.push_back(Step(key));
            break;
        }
    }
    AssetHelper::DefineAssets(nullptr, content, list);
    AssetHelper::LoadFirst();
    EXPECT_EQ(AssetHelper::Index(), GetParam().indexAfterStartUp);
    EXPECT_EQ(AssetHelper::DoneFirstLoad, GetParam().doneFirstLoad);
    // LoadOne returns true once it finds nothing left, so the empty list ends this loop at once.
    // PercentLoaded must give 100 there too, although there are no entries to divide by.
    while (!AssetHelper::LoadOne()) {
    }
    EXPECT_TRUE(AssetHelper::Loaded());
    EXPECT_EQ(AssetHelper::PercentLoaded(), 100);
}

// In DN and SN the first entry already ends start-up, though it loads no texture: a demand entry
// is only registered and a step only runs its function.
INSTANTIATE_TEST_SUITE_P(Lists, StartUpSchedule,
                         testing::Values(FirstLoadCase{"PreloadsThenNormal", "PPNDS", 3, true},
                                         FirstLoadCase{"NormalFirst", "NP", 1, true},
                                         FirstLoadCase{"DemandCountsAsNotPreload", "DN", 1, true},
                                         FirstLoadCase{"StepCountsAsNormal", "SN", 1, true},
                                         // Only preload entries: start-up ends at the end of the list.
                                         FirstLoadCase{"OnlyPreloads", "PP", 2, false},
                                         FirstLoadCase{"Empty", "", 0, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AssetHelperTest, EntriesAreProcessedInOrder)
{
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("A", AssetType::Texture, LoadType::PreLoad),
                               Asset("B", AssetType::Texture, LoadType::PreLoad),
                               Asset("C", AssetType::Texture, LoadType::Normal),
                               Asset("D", AssetType::Texture, LoadType::Demand), Step("step")});
    // Percent and done begin with the state before the first call, so they hold seven values
    // against six results. Each of the five entries adds 20. The sixth call finds nothing left, so
    // it returns true and 100 repeats.
    std::vector<int> percent{AssetHelper::PercentLoaded()};
    std::vector<bool> done{AssetHelper::DoneFirstLoad};
    std::vector<bool> results;
    for (int i = 0; i < 6; ++i) {
        results.push_back(AssetHelper::LoadOne());
        percent.push_back(AssetHelper::PercentLoaded());
        done.push_back(AssetHelper::DoneFirstLoad);
        // The third call has just loaded C, and the object can be used at once. The step is the
        // fifth entry, so its log must still be empty.
        if (i == 2) {
            EXPECT_TRUE(AssetHelper::Contains("C"));
            EXPECT_TRUE(log.empty());
        }
    }
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, false, false, true}));
    EXPECT_EQ(percent, (std::vector<int>{0, 20, 40, 60, 80, 100, 100}));
    // Turns true with C, the first entry that is not a preload. This is the point where LoadFirst
    // would have stopped.
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, true, true, true, true}));
    EXPECT_EQ(log, (std::vector<std::string>{"step"}));
    EXPECT_FALSE(AssetHelper::Contains("D")); // registered, not loaded
    EXPECT_TRUE(AssetHelper::Demand("D"));
    EXPECT_NE(AssetHelper::GetTexture("D"), nullptr);
}

struct BudgetCase {
    const char* name;
    std::vector<double> costsMs;
    double budgetMs;
    // How far the index moves in each LoadFor call, up to the one that returns true. The length is
    // therefore also the expected number of calls.
    std::vector<int> processedPerCall;
};

class FrameBudget : public AssetHelperTest, public testing::WithParamInterface<BudgetCase> {};

// The time spent is compared with the budget after an entry, not before it. In ExactBudgetGoesOn,
// 10 + 7.5 = 17.5 is not over 17.5, so the 1 ms entry still runs; 18.5 is over, and the 20 ms
// entry is left for the second call.
TEST_P(FrameBudget, MeasuredAfterEachEntry)
{
    std::vector<Asset> list;
    for (size_t i = 0; i < GetParam().costsMs.size(); ++i)
        list.push_back(Step("s" + std::to_string(i), GetParam().costsMs[i]));
    AssetHelper::DefineAssets(nullptr, content, list);
    // The steps take no real time and only advance the fixture's time, so a real clock would see
    // them all as free.
    AssetHelper::SetClock([this] { return now; });
    std::vector<int> processed;
    bool finished = false;
    while (!finished) {
        int before = AssetHelper::Index();
        // Unlike LoadOne, the call that processes the last entry reports the end itself, even if
        // that entry went over the budget. That is why {1, 1, 1} has no closing 0.
        finished = AssetHelper::LoadFor(TimeSpan::FromMilliseconds(GetParam().budgetMs));
        processed.push_back(AssetHelper::Index() - before);
    }
    EXPECT_EQ(processed, GetParam().processedPerCall);
}

INSTANTIATE_TEST_SUITE_P(Costs, FrameBudget,
                         testing::Values(
                             // An entry longer than the budget still loads, one per call.
                             BudgetCase{"EachOverBudget", {30, 30, 30}, 17.5, {1, 1, 1}},
                             // 5, 10, 15, 20: the fourth passes the budget and ends the call.
                             BudgetCase{"SeveralPerCall", {5, 5, 5, 5, 5, 5}, 17.5, {4, 2}},
                             // Exactly the budget is not more than it.
                             BudgetCase{"ExactBudgetGoesOn", {10, 7.5, 1, 20}, 17.5, {3, 1}},
                             BudgetCase{"FreeEntriesAllAtOnce", {0, 0, 0, 0}, 17.5, {4}},
                             BudgetCase{"EmptyList", {}, 17.5, {0}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AssetHelperTest, SoundEffectPoolUnderNumberedKeys)
{
    // The last argument is the size of the pool. Three instances are stored under the key with 0,
    // 1 and 2 appended, and the bare key holds nothing.
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("sounds/move", AssetType::SoundEffect, LoadType::Normal, 3),
                               Asset("sounds/move", AssetType::SoundEffect, LoadType::Normal, 0)});
    AssetHelper::LoadOne();
    for (const char* key : {"sounds/move0", "sounds/move1", "sounds/move2"})
        EXPECT_TRUE(AssetHelper::Contains(key)) << key;
    EXPECT_FALSE(AssetHelper::Contains("sounds/move"));
    EXPECT_FALSE(AssetHelper::Contains("sounds/move3"));
    auto* second = AssetHelper::GetSoundEffectInstance("sounds/move", 1);
    ASSERT_NE(second, nullptr);
    // The numbers must lead to separate instances, not to one object stored under several keys.
    EXPECT_NE(second, AssetHelper::GetSoundEffectInstance("sounds/move", 0));
    EXPECT_EQ(second->State(), platform::SoundState::Stopped);
    // Zero instances store nothing and leave the pool alone.
    AssetHelper::LoadOne();
    EXPECT_EQ(AssetHelper::GetSoundEffectInstance("sounds/move", 1), second);
}

TEST_F(AssetHelperTest, GettersOfAnotherKindAnswerNoneAbsentKeysFail)
{
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("fonts/mono10", AssetType::BMFont, LoadType::Normal),
                               Asset("ui/E", AssetType::Texture, LoadType::Normal)});
    AssetHelper::LoadOne();
    AssetHelper::LoadOne();
    EXPECT_EQ(AssetHelper::GetTexture("fonts/mono10"), nullptr);
    EXPECT_EQ(AssetHelper::GetBMFont("ui/E"), nullptr);
    // This getter throws where the two above return null, because it looks for the numbered key
    // ui/E0 and no such key is stored.
    EXPECT_THROW(AssetHelper::GetSoundEffectInstance("ui/E", 0), AssetNotFoundError);
    framework::BMFont* font = AssetHelper::GetBMFont("fonts/mono10");
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->FontTextures().size(), 1u);
    EXPECT_EQ(font->FontTextures()[0]->Width(), 158); // the page PNG, not the descriptor
    // Two glyphs that are ten units wide.
    EXPECT_EQ(font->MeasureString("ab").X, 20);
    try {
        AssetHelper::GetTexture("nothing");
        FAIL();
    } catch (const AssetNotFoundError& e) {
        EXPECT_EQ(e.Key(), "nothing");
    }
}

// Demand returns true only when the call itself loads the object, so a key that is unregistered,
// already loaded or not in the list gives false. UnDemand drops the object but keeps the
// registration, so the key can be demanded again without another pass through the list.
TEST_F(AssetHelperTest, DemandUnDemandCycle)
{
    AssetHelper::DefineAssets(nullptr, content, {Asset("ui/E", AssetType::Texture, LoadType::Demand)});
    EXPECT_FALSE(AssetHelper::Demand("ui/E")); // not registered yet
    AssetHelper::LoadOne();
    EXPECT_FALSE(AssetHelper::Contains("ui/E"));
    EXPECT_TRUE(AssetHelper::Demand("ui/E"));
    EXPECT_TRUE(AssetHelper::Contains("ui/E"));
    EXPECT_FALSE(AssetHelper::Demand("ui/E"));
    EXPECT_TRUE(AssetHelper::UnDemand("ui/E"));
    EXPECT_FALSE(AssetHelper::Contains("ui/E"));
    EXPECT_FALSE(AssetHelper::UnDemand("ui/E"));
    EXPECT_TRUE(AssetHelper::Demand("ui/E"));
    EXPECT_FALSE(AssetHelper::Demand("unlisted"));
}

TEST_F(AssetHelperTest, FailedDemandStaysRegistered)
{
    AssetHelper::DefineAssets(nullptr, content, {Asset("late", AssetType::Texture, LoadType::Demand)});
    AssetHelper::LoadOne();
    // A failed load throws instead of returning false, so it can be told apart from a key that is
    // not registered.
    EXPECT_THROW(AssetHelper::Demand("late"), AssetLoadError);
    testfiles::WriteSolidPng(dir.Path() / "late.png", 2, 2);
    EXPECT_TRUE(AssetHelper::Demand("late"));
}

TEST_F(AssetHelperTest, MissingAssetEndsLoadingWithOneErrorNamingItsKey)
{
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("A", AssetType::Texture, LoadType::PreLoad),
                               Asset("fonts/absent", AssetType::BMFont, LoadType::Normal),
                               Asset("B", AssetType::Texture, LoadType::Normal)});
    // A is loaded outside the try block, so the error caught below can only come from the entries
    // after it.
    AssetHelper::LoadOne();
    try {
        AssetHelper::LoadFirst();
        FAIL() << "a missing font loaded";
    } catch (const AssetLoadError& e) {
        EXPECT_EQ(e.Key(), "fonts/absent");
        EXPECT_NE(std::string(e.what()).find("fonts/absent"), std::string::npos);
    }
    // The failing entry does not count as processed: the index stays at 1 and B is not reached.
    EXPECT_EQ(AssetHelper::Index(), 1);
    // Not retried: the same error again, even once the file exists.
    testfiles::InstallFixtureFont(dir.Path(), "mono10");
    // The font now exists under the missing key, so a fresh attempt would succeed. The throw below
    // shows that the loader remembers its failure.
    std::filesystem::rename(dir.Path() / "fonts" / "mono10.fnt", dir.Path() / "fonts" / "absent.fnt");
    std::filesystem::rename(dir.Path() / "fonts" / "mono10.png", dir.Path() / "fonts" / "absent.png");
    EXPECT_THROW(AssetHelper::LoadOne(), AssetLoadError);
    EXPECT_FALSE(AssetHelper::Contains("fonts/absent"));
    EXPECT_EQ(AssetHelper::Index(), 1);
}

TEST_F(AssetHelperTest, MalformedFontDescriptorNamesTheKey)
{
    // The temporary stream is closed at the end of this statement, before the loader reads the
    // file. The fonts directory is already there because SetUp installed the fixture font in it.
    std::ofstream(dir.Path() / "fonts" / "bad.fnt") << "char id=\n";
    testfiles::WriteSolidPng(dir.Path() / "fonts" / "bad.png", 2, 2);
    AssetHelper::DefineAssets(nullptr, content, {Asset("fonts/bad", AssetType::BMFont, LoadType::Normal)});
    try {
        AssetHelper::LoadOne();
        FAIL();
    } catch (const AssetLoadError& e) {
        EXPECT_EQ(e.Key(), "fonts/bad");
        // The message has to keep the descriptor's file name and line number; the key alone would
        // not lead to the bad text.
        EXPECT_NE(std::string(e.what()).find("fonts/bad.fnt:1"), std::string::npos) << e.what();
    }
}

TEST_F(AssetHelperTest, FailingLoadStepIsLoggedAndTheListMovesOn)
{
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("A", AssetType::Texture, LoadType::Normal),
                               Asset([](framework::QuarloGame*, platform::ContentManager&) {
                                   throw std::runtime_error("no network");
                               }),
                               Step("saved game")});
    testing::internal::CaptureStderr();
    // Ends only if the throwing step counts as processed. An error that came out of LoadOne, as
    // for a missing asset, would fail the test here.
    while (!AssetHelper::LoadOne()) {
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no network"), std::string::npos);
    EXPECT_EQ(log, (std::vector<std::string>{"saved game"}));
    EXPECT_TRUE(AssetHelper::Loaded());
}

TEST_F(AssetHelperTest, ListingAKeyTwiceReplacesTheFirstObject)
{
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("fonts/mono10", AssetType::BMFont, LoadType::PreLoad),
                               Asset("fonts/mono10", AssetType::BMFont, LoadType::Normal)});
    AssetHelper::LoadOne();
    framework::BMFont* first = AssetHelper::GetBMFont("fonts/mono10");
    // Keeps the first font alive while the second one loads. If it were freed, the new object
    // could be given the same address and the comparison of pointers would fail by chance.
    auto keep = std::get<std::shared_ptr<framework::BMFont>>(AssetHelper::Get("fonts/mono10"));
    AssetHelper::LoadOne();
    EXPECT_NE(AssetHelper::GetBMFont("fonts/mono10"), first);
    EXPECT_NE(AssetHelper::GetBMFont("fonts/mono10"), nullptr);
}

} // namespace
