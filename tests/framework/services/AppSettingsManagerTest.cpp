/*
 * Runs the settings store against a temporary data folder, from first start through saves,
 * backups, damaged files, legacy files and failures, and then the session counter that keeps its
 * count in it. The store is static and shared by the whole process, so the fixture points
 * XDG_DATA_HOME at a fresh folder and resets the store around each test. Within a test,
 * ResetForTesting followed by LoadSettings plays the next start of the program, so what is then
 * seen came from disk. SaveSettings has written the file when it returns true, while QueueSave
 * leaves that to a writer thread that FinishSaves waits for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/services/AppSettingsManager.h"
#include "framework/services/QuarloEncryptionHelpers.h"
#include "framework/services/SessionCounter.h"
#include "framework/services/SettingsSerializer.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/StartFolders.h"
#include "platform/system/Crypto.h"
#include "support/DamagedFiles.h"
#include "support/HeldWrites.h"
#include "support/StepHookGuard.h"
#include "support/TestSupport.h"

using namespace framework::services;
namespace fs = std::filesystem;

namespace {

// Replaces the whole content, in binary mode so that the bytes on disk are exactly the text. The
// comparisons with copies set aside depend on that.
void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Matches any part of the name, so 'settingsE.dat' also finds its backup, its temporaries and the
// copies set aside. Folders are listed too. The order is whatever the directory gives, so callers
// rely on the count or on a single match. The names are collected before they are returned, which
// lets callers delete the files while looping over the result.
std::vector<std::string> FilesWith(const fs::path& folder, const std::string& part)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().find(part) != std::string::npos) {
            names.push_back(e.path().filename().string());
        }
    }
    return names;
}

// A fresh local folder and a store in its start-of-run state.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string at once, because the pointer getenv returns may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            previousDataHome = old;
        }
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        AppSettingsManager::ResetForTesting();
        // The gate decides whether a save may be written; while it returns false, SaveSettings
        // returns false and leaves the disk alone. It is open here so that tests of saving need no
        // setup of their own.
        AppSettingsManager::SetSaveGate([] { return true; });
        folder = dir.Path() / "velmora";
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Reset comes first, while the variable still names the temporary folder. It also ends the
        // writer thread, which must not be reading the environment while it is changed below.
        AppSettingsManager::ResetForTesting();
        // A variable that was not set before is removed again, since leaving it empty would be a
        // different state for whatever runs next.
        if (previousDataHome) {
            setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }

    fs::path File() const { return folder / "settingsE.dat"; }
    // A complete, valid settings document: GamesPlayed is 12, the marker is the current one, and
    // it holds a saved game. Tests damage it by replacing exact pieces of its text, so a change to
    // its wording has to be matched in them.
    std::string Golden() const
    {
        return testsupport::ReadFile(testsupport::FixturePath("settings/golden.xml"));
    }

    testsupport::TempDir dir;
    fs::path folder;
    // Empty when the variable was not set before the test.
    std::optional<std::string> previousDataHome;
};

} // namespace

TEST(SettingsKeyMaterial, ValuesThatExistingFilesDependOnArePinned)
{
    // Changing the marker would make every player's file load as defaults.
    EXPECT_EQ(AppSettingsManager::SaveFileIntegrityCheckValue(), 203042930);
    const std::string key =
        QuarloEncryptionHelpers::Create32CharRandomString(AppSettingsManager::EncryptionSeed());
    EXPECT_EQ(key.size(), 32u);
    // The same seed has to give the same key in every call, so nothing random at run time may
    // enter it.
    EXPECT_EQ(key, QuarloEncryptionHelpers::Create32CharRandomString(AppSettingsManager::EncryptionSeed()));
    // The two hashes must differ, because the tests below tell a current file from a legacy one by
    // comparing with the hash for true.
    EXPECT_NE(QuarloEncryptionHelpers::SimpleRandomHash(7, true),
              QuarloEncryptionHelpers::SimpleRandomHash(7, false));
    // The key material is 164 bytes, which AES refuses: the layer passes data through.
    const std::string keyString = QuarloEncryptionHelpers::Cryptography::KeyString(key);
    EXPECT_EQ(keyString.size(), 164u);
    const std::vector<uint8_t> bytes(keyString.begin(), keyString.end());
    // AES takes keys of 16, 24 or 32 bytes, so 164 bytes as the second argument raise the
    // exception. The third argument, 16 bytes, is a valid length for the initialisation vector.
    EXPECT_THROW(platform::Crypto::AesCbcEncrypt(bytes, bytes, std::span(bytes).first(16)),
                 std::invalid_argument);
    const std::vector<uint8_t> plain{'<', 'a', '/', '>'};
    EXPECT_EQ(QuarloEncryptionHelpers::Cryptography::EncryptValue(plain, key), plain);
}

TEST_F(SettingsStore, FirstStartGivesDefaultsAndTheFirstSaveWritesPlainXml)
{
    // There is no settings object until something loads or creates one, so callers that can run
    // early have to expect null.
    EXPECT_EQ(AppSettingsManager::AppSettings(), nullptr);
    AppSettingsManager::LoadSettings();
    ASSERT_TRUE(AppSettingsManager::IsLoaded());
    EXPECT_EQ(*AppSettingsManager::AppSettings(), AppSettings());
    // With no file at all, the store reports the same value as after loading a file in the current
    // format.
    EXPECT_EQ(AppSettingsManager::WasEncryptedSaveLoadedInitialyOrNoSaveGameExisted(),
              QuarloEncryptionHelpers::SimpleRandomHash(AppSettingsManager::EncryptionSeed(), true));
    // Loading alone writes nothing; the defaults reach the disk with the first save.
    EXPECT_FALSE(fs::exists(File()));

    AppSettingsManager::AppSettings()->GamesWins = 5;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    const std::string text = testsupport::ReadFile(File());
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // document's first characters without scanning the rest.
    EXPECT_EQ(text.rfind("<ArrayOfanyType xmlns=", 0), 0u);
    EXPECT_NE(text.find("<d2p1:EncryptionValidationCheck>203042930</d2p1:EncryptionValidationCheck>"),
              std::string::npos);
    // The order of the two items is part of the format: a file with one of them missing or of the
    // wrong type is treated as damaged, as the table further down shows.
    EXPECT_LT(text.find("QuarloSettings"), text.find("AppSettings"));

    // The reset drops the objects in memory, so the 5 seen next must have come from the file.
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesWins, 5);
}

// The rules hold the live settings object for the whole run.
TEST_F(SettingsStore, LoadingAndDefaultsKeepTheLiveObjects)
{
    // With false this creates the objects when there are none, without a load.
    AppSettingsManager::CreateDefaultSaveStateIfNoneExists(false);
    AppSettings* app = AppSettingsManager::AppSettings();
    QuarloSettings* quarlo = AppSettingsManager::QuarloSettings();
    app->GamesWins = 7;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    // Changed in memory after the save, so the 7 expected below can only come from the file.
    app->GamesWins = 1;
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings(), app);
    EXPECT_EQ(AppSettingsManager::QuarloSettings(), quarlo);
    EXPECT_EQ(app->GamesWins, 7);
    // With true the existing values are put back to their defaults, in the same object.
    AppSettingsManager::CreateDefaultSaveStateIfNoneExists(true);
    EXPECT_EQ(AppSettingsManager::AppSettings(), app);
    EXPECT_EQ(app->GamesWins, 0);
}

// A closed gate makes a save report failure without creating the file, as while the game is still
// starting.
TEST_F(SettingsStore, SaveBeforeTheGateOpensLeavesTheFileAlone)
{
    AppSettingsManager::LoadSettings();
    AppSettingsManager::SetSaveGate([] { return false; });
    EXPECT_FALSE(AppSettingsManager::SaveSettings());
    EXPECT_FALSE(fs::exists(File()));
}

// After the two saves the file holds 2 and the backup 1. With the file cut short, the load sets it
// aside under a new name and takes the backup, so at most the last save is lost.
TEST_F(SettingsStore, EachSaveKeepsThePreviousFileAsBackupWhichLoadsWhenTheFileIsDamaged)
{
    AppSettingsManager::LoadSettings();
    AppSettingsManager::AppSettings()->GamesPlayed = 1;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    AppSettingsManager::AppSettings()->GamesPlayed = 2;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    WriteFile(File(), "<ArrayOfanyType"); // damaged after the last save

    AppSettingsManager::ResetForTesting();
    AppSettingsManager::SetSaveGate([] { return true; });
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 1);
    EXPECT_EQ(FilesWith(folder, "settingsE.dat.damaged-").size(), 1u);
    // The damaged file was moved, not copied. With nothing under the settings name, the next save
    // has no file to turn into a backup, and the good one stays.
    EXPECT_FALSE(fs::exists(File()));
    // Saving now does not overwrite the backup it came from.
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    EXPECT_TRUE(fs::exists(folder / "settingsE.dat.bak"));
}

// Saves queued while one is being written: the one in hand ends, then only
// the newest of those waiting is written, after it.
TEST_F(SettingsStore, SavesAreWrittenInOrderTheNewestReplacingOneNotBegun)
{
    AppSettingsManager::LoadSettings();
    // The assertion returns only from the lambda, so a failed queueing is recorded and the test
    // goes on.
    const auto queueWithPlayed = [](int played) {
        AppSettingsManager::AppSettings()->GamesPlayed = played;
        ASSERT_TRUE(AppSettingsManager::QueueSave());
    };
    // Reads the number from the file itself and not through the store, whose live object already
    // holds the newest value. A document without the settings gives -1, which no expected value
    // here equals.
    const auto playedIn = [](const fs::path& file) {
        const auto document = SettingsSerializer::Read(testsupport::ReadFile(file));
        return document.App ? document.App->GamesPlayed : -1;
    };
    // Set up before the first save is queued, so that the very first write is caught and held
    // until Release.
    testsupport::HeldWrites writes("settingsE.dat", true);
    queueWithPlayed(1);
    ASSERT_FALSE(writes.OnOwnThread()) << "the save was written on the thread that asked for it";
    // Waiting here makes the order certain: save 1 has begun before 2 and 3 are queued, so it can
    // no longer be replaced by them.
    ASSERT_TRUE(writes.WaitUntilHeld());
    queueWithPlayed(2);
    queueWithPlayed(3);
    EXPECT_FALSE(fs::exists(File())) << "the write held has ended";
    writes.Release();
    AppSettingsManager::FinishSaves();

    EXPECT_FALSE(writes.HeldTooLong());
    // Three saves were queued but two were written: 3 took the place of 2, which had not begun.
    EXPECT_EQ(writes.Begun(), 2);
    EXPECT_EQ(playedIn(File()), 3);
    // The first write finished with its own value although the live object had moved on to 3, and
    // then became the backup when 3 was written.
    EXPECT_EQ(playedIn(folder / "settingsE.dat.bak"), 1);
}

// Seen in the field: a folder of the backup's name stopped every save.
TEST_F(SettingsStore, AFolderInTheBackupsPlaceIsSetAsideAndSavingGoesOn)
{
    AppSettingsManager::LoadSettings();
    AppSettingsManager::AppSettings()->GamesPlayed = 1;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    // The folder is given content, so it cannot simply be removed as an empty one and the test can
    // see that nothing inside was lost.
    fs::create_directories(folder / "settingsE.dat.bak" / "inside");
    AppSettingsManager::AppSettings()->GamesPlayed = 2;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    AppSettingsManager::AppSettings()->GamesPlayed = 3;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());

    AppSettingsManager::ResetForTesting();
    AppSettingsManager::SetSaveGate([] { return true; });
    AppSettingsManager::LoadSettings();
    // The value of the third save shows that saving did not stop at the one that met the folder.
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 3);
    const auto aside = FilesWith(folder, "settingsE.dat.bak.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_directory(folder / aside[0] / "inside"));
}

// What a dotfiles manager makes: the settings file a link to the player's
// file elsewhere. What loads from it is saved there, the link stays, and the
// backup is kept beside the link.
TEST_F(SettingsStore, ASettingsFileThatIsALinkIsSavedWhereItPoints)
{
    const fs::path dotfiles = dir.Path() / "dotfiles";
    fs::create_directories(dotfiles);
    const fs::path real = dotfiles / "velmora-settings";
    WriteFile(real, Golden());
    fs::create_symlink(real, File());
    AppSettingsManager::LoadSettings();
    const int played = AppSettingsManager::AppSettings()->GamesPlayed;
    // The value from the golden document, which shows that the load followed the link.
    ASSERT_EQ(played, 12);

    // Two rounds, because the first backup holds the file as the player had it and the second
    // holds one the store wrote. GamesPlayed is 13 and then 14, with 12 and then 13 in the backup.
    for (int save = 1; save <= 2; ++save) {
        AppSettingsManager::AppSettings()->GamesPlayed = played + save;
        ASSERT_TRUE(AppSettingsManager::SaveSettings()) << "save " << save;
        // Renaming a finished temporary over the link itself would leave a plain file here and the
        // player's own file out of date.
        ASSERT_TRUE(fs::is_symlink(File()));
        EXPECT_EQ(fs::read_symlink(File()), real);
        EXPECT_EQ(SettingsSerializer::Read(testsupport::ReadFile(real)).App->GamesPlayed, played + save);
        EXPECT_FALSE(fs::is_symlink(folder / "settingsE.dat.bak"));
        EXPECT_EQ(
            SettingsSerializer::Read(testsupport::ReadFile(folder / "settingsE.dat.bak")).App->GamesPlayed,
            played + save - 1);
    }
    // A link is a normal settings file to the store, so neither it nor its target may be set aside
    // as damaged.
    EXPECT_TRUE(FilesWith(folder, ".damaged-").empty());
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, played + 2);
}

// A save that fails is tried again at the next one, and the log says why
// once; the game thread is told once a session, the first time it asks after it.
TEST_F(SettingsStore, AFailedSaveIsTriedAgainAtEachSaveAndLoggedAndToldOnce)
{
    AppSettingsManager::LoadSettings();
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    EXPECT_FALSE(AppSettingsManager::TakeSaveFailure()) << "nothing failed";
    // With a plain file where the folder belongs, no path below it can be opened. Unlike removed
    // permissions, this also fails for root.
    const fs::path moved = dir.Path() / "moved";
    fs::rename(folder, moved);
    WriteFile(folder, "a file where the folder was");
    ::testing::internal::CaptureStderr();
    for (int save = 0; save < 3; ++save)
        EXPECT_FALSE(AppSettingsManager::SaveSettings());
    // Asking takes the notice away: the first question after a failure gets true, the next ones
    // false.
    EXPECT_TRUE(AppSettingsManager::TakeSaveFailure());
    EXPECT_FALSE(AppSettingsManager::TakeSaveFailure());
    // Goes through the writer thread as well, so that the once-only rules are tested across both
    // ways of saving.
    AppSettingsManager::QueueSave();
    AppSettingsManager::FinishSaves(); // a later save starts another thread, and is not told again
    EXPECT_FALSE(AppSettingsManager::SaveSettings());
    EXPECT_FALSE(AppSettingsManager::TakeSaveFailure());
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    // Counts each place where the message occurs, starting one past the last hit. Four tries
    // before this and one queued save leave a single line.
    for (std::size_t at = log.find("saving failed"); at != std::string::npos;
         at = log.find("saving failed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("settingsE.dat"), std::string::npos) << log;

    // Puts the real folder back. The save after it has to work without a restart, so an earlier
    // failure must not switch saving off.
    fs::remove(folder);
    fs::rename(moved, folder);
    AppSettingsManager::AppSettings()->GamesPlayed = 3;
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 3);
}

// The tester's case: the data folder a start under sudo left is another
// user's. The start, as the player, sets it aside with the settings it can
// read, so Played is what it was and the next saves reach the next start.
TEST_F(SettingsStore, ADataFolderAnotherUserLeftGoesAsideAndItsSettingsGoOn)
{
    // Only root can give files to another user, so elsewhere the test is skipped and not passed.
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "another user's folder can only be made as root";
    AppSettingsManager::LoadSettings();
    AppSettingsManager::AppSettings()->GamesPlayed = 9;
    // The second save turns the first file into a backup, so both kinds of file are in the folder.
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    ASSERT_TRUE(AppSettingsManager::SaveSettings()); // a backup too
    // No writer thread in the child's copy of the process.
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::SetSaveGate([] { return true; });
    // The files stay readable for everyone but writable only by their owner. That is what the
    // player finds: settings that load but cannot be saved in place.
    for (const auto& e : fs::directory_iterator(folder)) {
        ASSERT_EQ(::chown(e.path().c_str(), 1000, 1000), 0);
        ASSERT_EQ(::chmod(e.path().c_str(), 0644), 0);
    }
    // The folder belongs to the other user as well and lets nobody else add or rename entries, so
    // a save inside it must fail.
    ASSERT_EQ(::chown(folder.c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The parent belongs to the player. Renaming a folder needs write access to its parent, so the
    // player can move this one aside without owning it.
    ASSERT_EQ(::chown(dir.Path().c_str(), testsupport::PlayerUid(), testsupport::PlayerGid()), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);

    // The body runs in a child process, because giving up root cannot be undone in the test's own.
    // Its findings come back as the returned value, and assertions inside would not reach this
    // process.
    EXPECT_TRUE(testsupport::ReturnsWithinBounds([&] {
        if (!testsupport::BecomePlayer())
            return false;
        // Has to come before the load: it moves the foreign folder aside and leaves one the player
        // can write to.
        platform::PrepareStartFolders({"", dir.Path().string(), (dir.Path() / "cache").string(), ""});
        AppSettingsManager::LoadSettings();
        const bool kept = AppSettingsManager::AppSettings()->GamesPlayed == 9;
        AppSettingsManager::AppSettings()->GamesPlayed = 10;
        const bool saved = AppSettingsManager::SaveSettings();
        // Waits for the writer before the child ends, so that nothing is left half written.
        AppSettingsManager::FinishSaves();
        return kept && saved;
    })) << "Played kept and saved again as the player";
    EXPECT_EQ(FilesWith(dir.Path(), "velmora.damaged-").size(), 1u);
    // This process has not loaded since its reset, so the 10 it reads was written by the child.
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 10);
}

// One way to damage the golden document, and how much of it should survive.
struct DamagedCase {
    const char* Name;
    // A plain function pointer, which the lambdas of the table can convert to because they capture
    // nothing.
    std::string (*Make)(const std::string& golden);
    bool KeepsSettings; // only the saved game is lost
};

// The base already is a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second one.
class DamagedSettingsFile : public SettingsStore, public ::testing::WithParamInterface<DamagedCase> {};

// Changes the first occurrence only and returns the text unchanged when there is none. The
// caller's check that the damaged text differs from the golden one catches a piece that no longer
// matches.
static std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    const auto at = s.find(from);
    if (at != std::string::npos) {
        s.replace(at, from.size(), to);
    }
    return s;
}

TEST_P(DamagedSettingsFile, LoadsSafelyAndKeepsTheDamagedFileAside)
{
    const std::string golden = Golden();
    const std::string damaged = GetParam().Make(golden);
    ASSERT_NE(damaged, golden);
    WriteFile(File(), damaged);
    AppSettingsManager::LoadSettings();
    ASSERT_TRUE(AppSettingsManager::IsLoaded());
    const AppSettings& a = *AppSettingsManager::AppSettings();
    // Either way the saved game is gone, and the player names are filled in, so the rest of the
    // program has usable values.
    EXPECT_TRUE(a.CurrentGameData.Empty());
    EXPECT_FALSE(a.PlayerNames.empty());
    // Two outcomes. If only the game is damaged, the settings load and a copy goes aside under a
    // name with 'damaged-game-'. Otherwise the file itself is moved aside and, with no backup
    // here, the defaults are used.
    if (GetParam().KeepsSettings) {
        EXPECT_EQ(a.GamesPlayed, 12);
        const auto copies = FilesWith(folder, "settingsE.dat.damaged-game-");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(testsupport::ReadFile(folder / copies[0]), damaged);
    } else {
        EXPECT_EQ(a, AppSettings());
        EXPECT_FALSE(fs::exists(File()));
        const auto aside = FilesWith(folder, "settingsE.dat.damaged-");
        // The shorter pattern would match a 'damaged-game-' copy as well, so a count of one also
        // shows that no such copy was made.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testsupport::ReadFile(folder / aside[0]), damaged);
    }
    // A later save and load work normally.
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_TRUE(AppSettingsManager::IsLoaded());
}

// The cases fall in two groups. Damage to the document, its marker, its item types or the plain
// settings loses the whole file; damage inside the saved game's values loses the game alone. In
// 'Huge' the golden document is followed by 9 MiB of spaces, which XML allows, so the length is
// all that is wrong with it. In 'DuplicateGameKey' one key is renamed to another already present.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSettingsFile,
    ::testing::Values(
        DamagedCase{"Truncated", [](const std::string& g) { return g.substr(0, g.size() / 2); }, false},
        DamagedCase{"Empty", [](const std::string&) { return std::string(); }, false},
        DamagedCase{"WrongMarker",
                    [](const std::string& g) { return Replace(g, ">203042930<", ">203042931<"); }, false},
        DamagedCase{"NotXml", [](const std::string&) { return std::string("\x89PNG garbage \x01\x02"); },
                    false},
        DamagedCase{"WrongRoot",
                    [](const std::string& g) {
                        // Both the opening and the closing tag are renamed, so the document stays
                        // well formed and is refused for its root alone.
                        return Replace(Replace(g, "<ArrayOfanyType ", "<ArrayOfint "), "</ArrayOfanyType>",
                                       "</ArrayOfint>");
                    },
                    false},
        DamagedCase{"UnknownRootItemType",
                    [](const std::string& g) { return Replace(g, "d2p1:AppSettings", "d2p1:Spaceship"); },
                    false},
        DamagedCase{
            "ItemsSwapped",
            [](const std::string& g) { return Replace(g, "d2p1:AppSettings", "d2p1:QuarloSettings"); },
            false},
        DamagedCase{"OneItemOnly",
                    [](const std::string& g) {
                        // Cuts the text before the settings item and closes the root again, which
                        // leaves well-formed XML with the first item only.
                        const auto from = g.find("<anyType i:type=\"d2p1:AppSettings\"");
                        return g.substr(0, from) + "</ArrayOfanyType>";
                    },
                    false},
        DamagedCase{"WrongElementType",
                    [](const std::string& g) {
                        return Replace(g, ">3</d2p1:PlayerCount>", ">three</d2p1:PlayerCount>");
                    },
                    false},
        DamagedCase{"IntegerOverflow",
                    [](const std::string& g) {
                        // The number is past 2147483647, the largest a signed 32-bit integer
                        // holds. It must count as damage and not wrap to some other value.
                        return Replace(g, ">12</d2p1:GamesPlayed>", ">99999999999</d2p1:GamesPlayed>");
                    },
                    false},
        DamagedCase{"UnknownEnumMember",
                    [](const std::string& g) { return Replace(g, ">TwoHundred<", ">Thousand<"); }, false},
        DamagedCase{"Doctype",
                    [](const std::string& g) {
                        // Declares an entity that names a local file and uses it as a player's
                        // name. The whole document has to be refused, so that no file's content
                        // ends up in the settings.
                        return "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                               Replace(g, "NeatPirate42", "&e;");
                    },
                    false},
        DamagedCase{
            "TooDeep",
            [](const std::string& g) {
                // Known types nest through the dictionary: settings inside settings.
                std::string inner = "<Value i:nil=\"true\"/>";
                // Built from the inside out: each round wraps what is there in one more settings
                // object, 40 in all. The nesting sits in the game's dictionary, so only the game
                // is lost.
                for (int i = 0; i < 40; ++i) {
                    inner =
                        "<Value i:type=\"d2p1:AppSettings\"><d2p1:CurrentGameData><KeyValueOfstringanyType>"
                        "<Key>k</Key>" +
                        inner + "</KeyValueOfstringanyType></d2p1:CurrentGameData></Value>";
                }
                return Replace(g, "<Value i:nil=\"true\"/>", inner);
            },
            true},
        DamagedCase{"Huge", [](const std::string& g) { return g + std::string(9u << 20, ' '); }, false},
        DamagedCase{"Ciphertext",
                    [](const std::string& g) {
                        // Any valid key will do, here 32 equal bytes with the first 16 as the
                        // vector, because the result only has to be something that is not XML.
                        const std::vector<uint8_t> key(32, 7);
                        const std::vector<uint8_t> bytes(g.begin(), g.end());
                        auto c = platform::Crypto::AesCbcEncrypt(bytes, key, std::span(key).first(16));
                        return std::string(c.begin(), c.end());
                    },
                    false},
        DamagedCase{
            "UnknownGameType",
            [](const std::string& g) { return Replace(g, "d5p1:ArrayOfTile", "d5p1:ArrayOfSpaceship"); },
            true},
        DamagedCase{"GameValueWrongKind",
                    [](const std::string& g) {
                        return Replace(g, "<d5p1:value>5</d5p1:value>", "<d5p1:value>five</d5p1:value>");
                    },
                    true},
        DamagedCase{"GameValueUntyped",
                    [](const std::string& g) { return Replace(g, " i:type=\"d5p1:boolean\"", ""); }, true},
        DamagedCase{
            "DuplicateGameKey",
            [](const std::string& g) { return Replace(g, "<Key>deck</Key>", "<Key>GameInProgress</Key>"); },
            true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SettingsStore, LegacyFileIsReadWhenThereIsNoSettingsFileAndNeverChanged)
{
    // The same marker mismatch makes a current file load as defaults, so this also shows that the
    // check is left out for legacy files.
    std::string legacy = Replace(Golden(), ">203042930<", ">0<"); // legacy files carry no marker check
    WriteFile(folder / "settingsB.dat", legacy);
    WriteFile(folder / "settings.dat", Replace(legacy, ">12</d2p1:GamesPlayed>", ">1</d2p1:GamesPlayed>"));
    // Makes settings.dat a day older. The two files hold different counts, 12 and 1, so the result
    // tells which was read, and the time of the last change decides.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(folder / "settings.dat", old);

    AppSettingsManager::SetSaveGate([] { return false; }); // still loading: the conversion is not written
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 12); // the newer file
    // A legacy file gives a value other than the hash for true, which is how the program can tell
    // that the settings came from one.
    EXPECT_NE(AppSettingsManager::WasEncryptedSaveLoadedInitialyOrNoSaveGameExisted(),
              QuarloEncryptionHelpers::SimpleRandomHash(AppSettingsManager::EncryptionSeed(), true));
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(testsupport::ReadFile(folder / "settingsB.dat"), legacy);

    AppSettingsManager::SetSaveGate([] { return true; });
    // This save writes the settings under the current name. From then on that file is the one
    // loaded, and the reported value changes to the hash for true.
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 12);
    EXPECT_EQ(AppSettingsManager::WasEncryptedSaveLoadedInitialyOrNoSaveGameExisted(),
              QuarloEncryptionHelpers::SimpleRandomHash(AppSettingsManager::EncryptionSeed(), true));
    // The legacy file stays even after its settings were carried over.
    EXPECT_TRUE(fs::exists(folder / "settingsB.dat"));
}

// The object's type is unknown to the serializer. The save leaves out the game and still succeeds,
// so one bad value cannot block the rest of the settings from being stored.
TEST_F(SettingsStore, AGameThatCannotBeWrittenDoesNotCostTheOtherSettings)
{
    AppSettingsManager::LoadSettings();
    AppSettingsManager::AppSettings()->GamesWins = 4;
    AppSettingsManager::AppSettings()->CurrentGameData.Set(
        "x", SettingsValue(SettingsObject{"Spaceship", "ns", {}}));
    ASSERT_TRUE(AppSettingsManager::SaveSettings());
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->GamesWins, 4);
    EXPECT_TRUE(AppSettingsManager::AppSettings()->CurrentGameData.Empty());
}

namespace {

// What replaces the settings file once the load has read it.
enum class Swap { None, OtherBytes, SparseTebibyte };
// Set by the test before a load and put back to None by the hook, so it also shows afterwards
// whether the hook came to act.
Swap swapAfterRead = Swap::None;

// Called at the steps of file work. It acts only right after the settings file was read and only
// once per setting, so later reads in the same load are left alone.
void SwapTheSettingsFileOnceRead(platform::AtomicFile::Step step, const std::string& name)
{
    if (step != platform::AtomicFile::Step::FileRead || fs::path(name).filename() != "settingsE.dat" ||
        swapAfterRead == Swap::None)
        return;
    // The new content is prepared under another name and renamed into place. The path then names a
    // different file in one step, and the one already read is not changed.
    const fs::path file(name), swapped = fs::path(name + ".swapped");
    if (swapAfterRead == Swap::OtherBytes) {
        WriteFile(swapped, "another file's bytes");
    } else {
        WriteFile(swapped, "");
        // Sets the length to 2^40 bytes without writing them, so the file takes almost no disk
        // space. The shift is done in off_t because it would overflow an int.
        EXPECT_EQ(::truncate(swapped.c_str(), off_t{1} << 40), 0);
    }
    fs::rename(swapped, file);
    swapAfterRead = Swap::None;
}

using testsupport::StepHookGuard;

} // namespace

// A file whose saved game alone is damaged is copied aside as the load read
// it, whatever its path names by the time of the copy: another file, or a
// sparse one far past the size bound.
TEST_F(SettingsStore, TheCopyAsideOfADamagedGameHoldsTheBytesTheLoadRead)
{
    for (const Swap swap : {Swap::OtherBytes, Swap::SparseTebibyte}) {
        SCOPED_TRACE(swap == Swap::OtherBytes ? "other bytes" : "a sparse file of 1 TiB");
        // Clears the file, its backup and the copies of the previous round, so that the count of
        // one copy below holds for this round alone.
        for (const auto& name : FilesWith(folder, "settingsE.dat"))
            fs::remove(folder / name);
        AppSettingsManager::ResetForTesting();
        // Damages a value of the saved game only, so the load keeps the settings and makes a copy
        // instead of moving the file.
        const std::string damaged =
            Replace(Golden(), "<d5p1:value>5</d5p1:value>", "<d5p1:value>five</d5p1:value>");
        WriteFile(File(), damaged);
        swapAfterRead = swap;
        ::testing::internal::CaptureStderr();
        {
            // The hook is in place only for the load; the guard takes it out at the end of the
            // block.
            const StepHookGuard hooked(SwapTheSettingsFileOnceRead);
            AppSettingsManager::LoadSettings();
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(swapAfterRead, Swap::None) << "the load never read the file";
        EXPECT_EQ(log.find("loading failed"), std::string::npos) << log;
        EXPECT_TRUE(AppSettingsManager::LastLoadDroppedSavedGame());
        EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 12);
        const auto copies = FilesWith(folder, "settingsE.dat.damaged-game-");
        ASSERT_EQ(copies.size(), 1u);
        // Compared inside EXPECT_TRUE, so a failure prints the expression and not two whole
        // documents.
        EXPECT_TRUE(testsupport::ReadFile(folder / copies[0]) == damaged);
        // The game's own later copy (its board refused the game) is of those bytes too.
        const fs::path again = AppSettingsManager::CopyLoadedFileAside("damaged-game");
        // An empty path means that no copy was made.
        ASSERT_FALSE(again.empty());
        EXPECT_TRUE(testsupport::ReadFile(again) == damaged);
    }
}

// A copy aside is as private as the player's file: its bytes never become
// readable by users the file kept them from.
TEST_F(SettingsStore, TheCopiesAsideOfADamagedGameKeepTheFilesMode)
{
    const std::string damaged =
        Replace(Golden(), "<d5p1:value>5</d5p1:value>", "<d5p1:value>five</d5p1:value>");
    // Two modes, because one alone could match by chance: a copy that was simply created as 0600
    // would pass the first and fail the second.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
        SCOPED_TRACE(mode);
        for (const auto& name : FilesWith(folder, "settingsE.dat"))
            fs::remove(folder / name);
        AppSettingsManager::ResetForTesting();
        WriteFile(File(), damaged);
        // Set after writing, since the mode of a newly created file depends on the process's
        // umask.
        ASSERT_EQ(::chmod(File().c_str(), mode), 0);
        ::testing::internal::CaptureStderr();
        AppSettingsManager::LoadSettings();
        ::testing::internal::GetCapturedStderr();
        const auto copies = FilesWith(folder, "settingsE.dat.damaged-game-");
        ASSERT_EQ(copies.size(), 1u);
        // Makes the second kind of copy, the one asked for after the load, which has to keep the
        // mode just the same.
        const fs::path again = AppSettingsManager::CopyLoadedFileAside("damaged-game");
        ASSERT_FALSE(again.empty());
        for (const fs::path& copy : {folder / copies[0], again}) {
            struct stat st {};
            ASSERT_EQ(::stat(copy.c_str(), &st), 0);
            // The mask drops the bits for the file type and leaves the permissions with the set-id
            // and sticky bits.
            EXPECT_EQ(st.st_mode & 07777, mode) << copy.filename();
        }
    }
}

namespace {

// Temporaries of `file` that writers killed mid-save left (this version's
// names, unlocked).
void PlaceDeadTemporariesOf(const fs::path& folder, const std::string& file, int count)
{
    for (int i = 0; i < count; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08x", i);
        WriteFile(folder / (file + ".tmp-1-" + tag), "a killed save's");
    }
}

// Turns cleaning on again when it goes out of scope. A failed ASSERT returns early, and without
// this the stop would carry over to the tests that follow.
struct CleaningResumes {
    ~CleaningResumes() { platform::AtomicFile::StopCleaning(false); }
};

// Whether a temporary was removed on the thread that loads the settings (the
// game thread's loading frame) rather than on the settings writer's.
std::atomic<std::thread::id> loadingThread;
// Atomic, like the thread id above, because the hook may run on the writer thread while the test's
// thread owns these values.
std::atomic<bool> removedOnTheLoadingThread{false};
// Only records what it sees; the test checks the flag after the load, on its own thread.
void NoteTheRemovingThread(platform::AtomicFile::Step step, const std::string&)
{
    if (step == platform::AtomicFile::Step::RemovingTemporary &&
        std::this_thread::get_id() == loadingThread.load())
        removedOnTheLoadingThread = true;
}

} // namespace

// A session that saves only at its quit, whose save cleans nothing, still
// removes what killed saves left of the file and its backup, beside a link
// and beside the file it leads to; another file's temporaries stay.
TEST_F(SettingsStore, ASessionThatSavesOnlyAtItsQuitLeavesNoDeadWritersTemporaries)
{
    // Once with a plain settings file and once with a link, where temporaries can lie both beside
    // the link and beside its target.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "a file");
        testsupport::TempDir data;
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        const fs::path local = data.Path() / "velmora", dotfiles = data.Path() / "dotfiles";
        fs::create_directories(local);
        fs::create_directories(dotfiles);
        // Without a link both names are the same path, so the checks on the real file hold for
        // both rounds.
        const fs::path file = local / "settingsE.dat", real = linked ? dotfiles / "velmora-settings" : file;
        WriteFile(real, Golden());
        if (linked)
            fs::create_symlink(real, file);
        PlaceDeadTemporariesOf(local, "settingsE.dat", 50);
        PlaceDeadTemporariesOf(local, "settingsE.dat.bak", 50);
        // These belong to a different file and must still be there at the end.
        PlaceDeadTemporariesOf(local, "other.dat", 3);
        if (linked) {
            PlaceDeadTemporariesOf(dotfiles, "velmora-settings", 50);
            PlaceDeadTemporariesOf(dotfiles, "velmora-settings.bak", 50);
        }
        // The store has to start anew after the variable changed, so that this load uses the
        // round's own folder.
        AppSettingsManager::ResetForTesting();
        loadingThread = std::this_thread::get_id();
        removedOnTheLoadingThread = false;
        {
            const StepHookGuard hooked(NoteTheRemovingThread);
            AppSettingsManager::LoadSettings();
            // The clean is the writer's; a quit comes after it here.
            AppSettingsManager::FinishSaves();
        }
        EXPECT_FALSE(removedOnTheLoadingThread) << "the loading frame waited for the clean";
        EXPECT_EQ(AppSettingsManager::AppSettings()->GamesPlayed, 12);
        {
            // Created before the stop, so that cleaning is switched on again however the block is
            // left.
            const CleaningResumes resumes;
            // From here on a save removes no old temporaries. That the folders are empty of them
            // below is therefore the work of the load.
            platform::AtomicFile::StopCleaning(); // the quit
            AppSettingsManager::AppSettings()->GamesPlayed = 13;
            ASSERT_TRUE(AppSettingsManager::SaveSettings());
        }
        EXPECT_EQ(fs::is_symlink(file), linked);
        EXPECT_NE(testsupport::ReadFile(real).find(">13</d2p1:GamesPlayed>"), std::string::npos);
        EXPECT_EQ(FilesWith(local, "settingsE.dat.tmp-").size(), 0u);
        EXPECT_EQ(FilesWith(local, "settingsE.dat.bak.tmp-").size(), 0u);
        // In the round without a link this folder is empty from the start, so the check matters
        // only for the linked one.
        EXPECT_EQ(FilesWith(dotfiles, ".tmp-").size(), 0u);
        EXPECT_EQ(FilesWith(local, "other.dat.tmp-").size(), 3u);
    }
    // Back to the fixture's folder, since those of the two rounds are gone by now.
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
}

// ------------------------------------------------------------ session counter

class SessionCounterTest : public SettingsStore {
protected:
    void SetUp() override
    {
        SettingsStore::SetUp();
        SessionCounter::ClearCallbacksForTesting();
    }
    void TearDown() override
    {
        SessionCounter::ClearCallbacksForTesting();
        SettingsStore::TearDown();
    }
    // A point in time a given number of hours after a fixed start. Fractions are kept down to the
    // tick, so 9.5 is exactly 34200 seconds and 6.0003 is 1.08 seconds past six hours.
    static SettingsDateTime At(double hours)
    {
        using namespace std::chrono;
        return SettingsDateTime(sys_days(2026y / June / 1)) +
               duration_cast<SettingsTicks>(duration<double, std::ratio<3600>>(hours));
    }
};

TEST_F(SessionCounterTest, DoesNothingBeforeTheSettingsAreLoaded)
{
    int calls = 0;
    SessionCounter::RegisterNewSessionCallback([&](int32_t) { ++calls; });
    SessionCounter::CheckForNewSession(At(0));
    EXPECT_EQ(calls, 0);
    // The check does not create the settings itself, so asking too early changes nothing.
    EXPECT_EQ(AppSettingsManager::AppSettings(), nullptr);
}

// The interval runs from the start of the current session, not from the last check: 9.5 is only
// 1.5 hours after the check at 8 but 6.5 after the start at 3, so it begins the fourth. A time
// before the last start also begins one, which moves the start back to 3.
TEST_F(SessionCounterTest, CountsSessionsMoreThanSixHoursApartAndSavesEach)
{
    AppSettingsManager::LoadSettings();
    std::vector<int32_t> announced;
    SessionCounter::RegisterNewSessionCallback([&](int32_t n) { announced.push_back(n); });
    struct Step {
        double Hours;
        int32_t Count;
    };
    const std::vector<Step> steps{
        {0, 1},      // first check ever
        {6, 1},      // exactly six hours: same session
        {6.0003, 2}, // six hours and about a second
        {3, 3},      // the clock went back before the last start
        {8, 3},      // within six hours of the start at 3
        {9.5, 4},
    };
    for (const Step& s : steps) {
        SessionCounter::CheckForNewSession(At(s.Hours));
        EXPECT_EQ(AppSettingsManager::AppSettings()->SessionCounterNumSessions, s.Count)
            << "at hour " << s.Hours;
    }
    // The callbacks get the new count and are called only when a session begins, so the checks at
    // 6 and 8 leave no entry.
    EXPECT_EQ(announced, (std::vector<int32_t>{1, 2, 3, 4}));
    // The test never saves, so finding the count after a reset shows that the counter did. The
    // start time must come back exactly, as the next interval is measured from it.
    AppSettingsManager::ResetForTesting();
    AppSettingsManager::LoadSettings();
    EXPECT_EQ(AppSettingsManager::AppSettings()->SessionCounterNumSessions, 4);
    EXPECT_EQ(AppSettingsManager::AppSettings()->SessionCounterLastSessionStart, At(9.5));
}

TEST_F(SessionCounterTest, ACountWithoutStartTimeBeginsANewSessionAndCallbacksMayRegisterCallbacks)
{
    AppSettingsManager::LoadSettings();
    // A count with no start time, which leaves the counter nothing to measure from. It goes on
    // from 5 and does not begin again at 1.
    AppSettingsManager::AppSettings()->SessionCounterNumSessions = 5;
    int late = 0;
    // Registers another callback while the callbacks are being run. The new one must not disturb
    // that round and is first called in the next.
    SessionCounter::RegisterNewSessionCallback(
        [&](int32_t) { SessionCounter::RegisterNewSessionCallback([&](int32_t) { ++late; }); });
    SessionCounter::CheckForNewSession(At(0));
    EXPECT_EQ(AppSettingsManager::AppSettings()->SessionCounterNumSessions, 6);
    EXPECT_EQ(late, 0);
    SessionCounter::CheckForNewSession(At(7));
    // At hour 7 the one added in the first round is called. The outer callback adds another in
    // this round too, which is not called yet, so the total is one.
    EXPECT_EQ(late, 1);
}
