/*
 * Checks how saves queued on the settings manager reach the disk. The fixture points the data
 * folder at a temporary directory; the test holds the first write open, queues two more and then
 * releases it. What was written is read back with the serializer, from the settings file and from
 * its .bak neighbour.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "framework/services/AppSettingsManager.h"
#include "framework/services/SettingsSerializer.h"
#include "support/HeldWrites.h"
#include "support/TestSupport.h"

using namespace framework::services;
namespace fs = std::filesystem;

namespace {

class SettingsSaves : public ::testing::Test {
protected:
    // The folder variable is set before the manager is reset and loaded, so that a path looked up
    // in either step lies in the temporary directory.
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            previousDataHome = old;
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        AppSettingsManager::ResetForTesting();
        AppSettingsManager::SetSaveGate([] { return true; });
        AppSettingsManager::LoadSettings();
    }
    void TearDown() override
    {
        AppSettingsManager::ResetForTesting();
        if (previousDataHome)
            setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    int PlayedIn(const fs::path& file)
    {
        const auto document = SettingsSerializer::Read(testsupport::ReadFile(file));
        return document.App ? document.App->GamesPlayed : -1;
    }
    void QueueWithPlayed(int played)
    {
        AppSettingsManager::AppSettings()->GamesPlayed = played;
        ASSERT_TRUE(AppSettingsManager::QueueSave());
    }

    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "velmora" / "settingsE.dat";
    std::optional<std::string> previousDataHome;
};

// Saves queued while one is being written: the one in hand ends, then only
// the newest of those waiting is written, after it.
TEST_F(SettingsSaves, AreWrittenInOrderTheNewestReplacingOneNotBegun)
{
    testsupport::HeldWrites writes("settingsE.dat", true);
    QueueWithPlayed(1);
    ASSERT_FALSE(writes.OnOwnThread()) << "the save was written on the thread that asked for it";
    ASSERT_TRUE(writes.WaitUntilHeld());
    QueueWithPlayed(2);
    QueueWithPlayed(3);
    EXPECT_FALSE(fs::exists(file)) << "the write held has ended";
    writes.Release();
    AppSettingsManager::FinishSaves();

    EXPECT_FALSE(writes.HeldTooLong());
    // Three saves make two writes: 1 was already held, and 3 replaced 2 before 2 had begun. The
    // second write leaves the earlier content, 1, in the backup.
    EXPECT_EQ(writes.Begun(), 2);
    EXPECT_EQ(PlayedIn(file), 3);
    EXPECT_EQ(PlayedIn(fs::path(file) += ".bak"), 1);
}

} // namespace
