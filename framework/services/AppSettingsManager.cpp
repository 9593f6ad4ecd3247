/*
 * Holds the live settings and moves them to and from disk, with everything shared kept in one
 * static State. Loading tries the encrypted file, then its backup, then the older plain files, and
 * fills in defaults if there are still no live objects. Saving serializes and encrypts a snapshot
 * under the save lock and queues the bytes for a writer that has its own thread, so a caller waits
 * for the disk only if it asks to. A load from a plain file is followed at once by a save and a
 * second load, which moves the player to the encrypted file.
 */
#include "framework/services/AppSettingsManager.h"

#include <iostream>
#include <system_error>
#include <utility>

#include "BuildConfig.h"
#include "framework/AssetHelper.h"
#include "framework/services/QuarloEncryptionHelpers.h"
#include "framework/services/SettingsSerializer.h"
#include "framework/services/SettingsWriter.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"

namespace framework::services {
namespace {

struct State {
    std::unique_ptr<::framework::services::AppSettings> App;
    std::unique_ptr<::framework::services::QuarloSettings> Quarlo;
    int32_t SessionMarker = 0;
    bool IsFirstLoadTry = true;
    bool HaveWeTriedConvertingUnencryptedToEncrypted = false;
    std::string EncryptionKey32Chars;
    std::function<bool()> SaveGate;
    // Tells a gate that was never set from one set to an empty function.
    bool HasGate = false;
    bool DroppedSavedGame = false;
    // The file the live objects came from, and the bytes read of it.
    std::filesystem::path LoadedFile;
    std::string LoadedBytes;
    // A snapshot that fails is tried again at every save; the log says why once.
    bool SaveFailureLogged = false;
    // A failed save the game thread has not been told of, and whether it was
    // told this session; both under SaveLock.
    bool SnapshotFailureToTell = false;
    bool SaveFailureTold = false;
    // Last, so that it goes first: its thread ends before the rest goes.
    std::unique_ptr<SettingsWriter> Writer = std::make_unique<SettingsWriter>();
};

State& Current()
{
    // Built at first use, so callers do not depend on the order in which static objects are
    // initialized.
    static State state;
    return state;
}

void Log(const std::string& line)
{
    std::cerr << "settings: " << line << '\n';
}

const std::string& Key()
{
    State& s = Current();
    // The key is made from the configured seed once and kept, so reads and writes share it.
    if (s.EncryptionKey32Chars.empty()) {
        s.EncryptionKey32Chars =
            QuarloEncryptionHelpers::Create32CharRandomString(config::SETTINGS_ENCRYPTION_SEED);
    }
    return s.EncryptionKey32Chars;
}

// Missing lets the search go on quietly. Damaged is logged as well, and an encrypted file is then
// also set aside.
enum class Outcome { Missing, Loaded, Damaged };

// What one read gave, kept apart from the live objects until Adopt. Document is to be used only
// when Result is Loaded, and Problem is filled when it is Damaged.
struct Candidate {
    Outcome Result = Outcome::Missing;
    SettingsDocument Document;
    std::string Problem;
    std::string Bytes; // as read, whatever they hold
};

// Reads one file through the cipher layer (or plain) and checks it.
Candidate ReadSettingsFile(const std::filesystem::path& file, bool throughCipher, bool checkMarker)
{
    Candidate c;
    platform::AtomicFile::ReadResult raw =
        platform::AtomicFile::Read(file, AppSettingsManager::MAX_FILE_BYTES);
    switch (raw.Status) {
    case platform::AtomicFile::ReadStatus::Missing:
        return c;
    case platform::AtomicFile::ReadStatus::TooLarge:
        c.Result = Outcome::Damaged;
        c.Problem = "file too large";
        return c;
    case platform::AtomicFile::ReadStatus::Failed:
        c.Result = Outcome::Damaged;
        c.Problem = "cannot read the file";
        return c;
    case platform::AtomicFile::ReadStatus::Ok:
        break;
    }
    // Kept as they were before decryption, so a copy made later holds exactly what the file held.
    c.Bytes = std::move(raw.Bytes);
    std::string text;
    if (throughCipher) {
        std::vector<uint8_t> bytes(c.Bytes.begin(), c.Bytes.end());
        text = QuarloEncryptionHelpers::Cryptography::DecryptValue(bytes, Key());
    } else {
        text = c.Bytes;
    }
    // Parse errors become a Damaged result here, so the caller can go on to the next file instead
    // of ending the whole load.
    try {
        c.Document = SettingsSerializer::Read(text);
    } catch (const SettingsFormatError& e) {
        c.Result = Outcome::Damaged;
        c.Problem = e.what();
        return c;
    } catch (const std::exception& e) {
        c.Result = Outcome::Damaged;
        c.Problem = std::string("unreadable: ") + e.what();
        return c;
    }
    // Text can parse and still not be ours, so the marker that SerializeCurrent writes must match.
    // The plain files are read without this test.
    if (checkMarker && (!c.Document.Quarlo || c.Document.Quarlo->EncryptionValidationCheck !=
                                                  AppSettingsManager::SaveFileIntegrityCheckValue())) {
        c.Result = Outcome::Damaged;
        c.Problem = "validation marker does not match";
        return c;
    }
    // Adopt relies on both objects being there, since a null one would empty the live pointer.
    if (!c.Document.Quarlo || !c.Document.App) {
        c.Result = Outcome::Damaged;
        c.Problem = "settings object missing";
        return c;
    }
    c.Result = Outcome::Loaded;
    return c;
}

// Moves the value into the live object when there is one: screens and the
// rules hold references to the live settings across a reload.
template <typename T> void Replace(std::unique_ptr<T>& live, std::unique_ptr<T> value)
{
    if (live && value) {
        *live = std::move(*value);
    } else {
        // Also taken when the new value is null, which leaves no live object.
        live = std::move(value);
    }
}

// Empties the candidate, so its document and bytes must not be used afterwards. The path and bytes
// are remembered for CopyLoadedFileAside.
void Adopt(Candidate& c, const std::filesystem::path& file)
{
    Replace(Current().Quarlo, std::move(c.Document.Quarlo));
    Replace(Current().App, std::move(c.Document.App));
    Current().LoadedFile = file;
    Current().LoadedBytes = std::move(c.Bytes);
}

// The settings file or its backup. A damaged one is set aside, never left to
// be overwritten; one whose saved game alone is damaged is copied aside.
bool TryEncrypted(const std::filesystem::path& file)
{
    Candidate c = ReadSettingsFile(file, true, true);
    if (c.Result == Outcome::Missing) {
        return false;
    }
    // Set before the result is judged, so a damaged file counts as an encrypted save too.
    Current().SessionMarker =
        QuarloEncryptionHelpers::SimpleRandomHash(config::SETTINGS_ENCRYPTION_SEED, true);
    if (c.Result == Outcome::Damaged) {
        // An empty path means that the file was not moved, and the log then says it was kept as
        // is.
        const std::filesystem::path aside = platform::AtomicFile::SetAside(file, "damaged");
        Log("cannot load " + file.filename().string() + " (" + c.Problem + "); kept as " +
            (aside.empty() ? std::string("is") : aside.filename().string()));
        return false;
    }
    // Only the saved game is lost here. The other settings are still adopted below.
    if (!c.Document.GameDataError.empty()) {
        // The bytes judged, not the path read again: it may name another file by now.
        const std::filesystem::path aside = platform::AtomicFile::CopyAside(file, c.Bytes, "damaged-game");
        Log("saved game in " + file.filename().string() + " dropped (" + c.Document.GameDataError +
            "); copy kept as " + aside.filename().string());
        Current().DroppedSavedGame = true;
    }
    Adopt(c, file);
    return true;
}

// The older plain files: the more recently modified first (settingsB.dat on a
// tie), then the other. They are only read, never moved or written.
bool TryLegacy(const std::filesystem::path& folder)
{
    const std::filesystem::path a = folder / AppSettingsManager::LocalFileNameUnecrypted;
    const std::filesystem::path b = folder / AppSettingsManager::LocalFileNameUnecryptedB;
    std::error_code ea;
    std::error_code eb;
    // The overloads with an error code do not throw for a file that is not there. The error then
    // keeps that file out of the order.
    const auto ta = std::filesystem::last_write_time(a, ea);
    const auto tb = std::filesystem::last_write_time(b, eb);
    std::vector<std::filesystem::path> order;
    if (!ea && !eb) {
        order = ta > tb ? std::vector{a, b} : std::vector{b, a};
    } else if (!ea) {
        order = {a};
    } else if (!eb) {
        order = {b};
    }
    for (const auto& file : order) {
        Candidate c = ReadSettingsFile(file, false, false);
        if (c.Result == Outcome::Missing) {
            continue;
        }
        State& s = Current();
        if (s.IsFirstLoadTry) {
            s.SessionMarker =
                QuarloEncryptionHelpers::SimpleRandomHash(config::SETTINGS_ENCRYPTION_SEED, false);
        }
        s.IsFirstLoadTry = false;
        // Logged and passed over, so the other plain file still gets its turn.
        if (c.Result == Outcome::Damaged) {
            Log("cannot load " + file.filename().string() + " (" + c.Problem + ")");
            continue;
        }
        if (!c.Document.GameDataError.empty()) {
            Log("saved game in " + file.filename().string() + " dropped (" + c.Document.GameDataError + ")");
            s.DroppedSavedGame = true;
        }
        Adopt(c, file);
        return true;
    }
    return false;
}

void ConvertUnecryptedSaveToEncrypted()
{
    State& s = Current();
    if (s.HaveWeTriedConvertingUnencryptedToEncrypted) {
        return;
    }
    // Must be set before the calls below. If the save is refused, the inner LoadSettings finds the
    // plain file again and comes back here, and without the flag the two would call each other
    // endlessly.
    s.HaveWeTriedConvertingUnencryptedToEncrypted = true;
    // SaveSettings waits for the writer, so the load that follows finds a finished file.
    AppSettingsManager::SaveSettings();
    AppSettingsManager::LoadSettings();
}

} // namespace

int32_t AppSettingsManager::SaveFileIntegrityCheckValue()
{
    return config::SETTINGS_INTEGRITY_CHECK;
}
int32_t AppSettingsManager::EncryptionSeed()
{
    return config::SETTINGS_ENCRYPTION_SEED;
}

::framework::services::AppSettings* AppSettingsManager::AppSettings()
{
    return Current().App.get();
}
::framework::services::QuarloSettings* AppSettingsManager::QuarloSettings()
{
    return Current().Quarlo.get();
}
bool AppSettingsManager::IsLoaded()
{
    return Current().App && Current().Quarlo;
}

void AppSettingsManager::SetAppSettings(std::unique_ptr<::framework::services::AppSettings> settings)
{
    // Swaps the object itself, unlike a reload, so pointers handed out earlier by AppSettings() no
    // longer point to a live object.
    Current().App = std::move(settings);
}

void AppSettingsManager::SetQuarloSettings(std::unique_ptr<::framework::services::QuarloSettings> settings)
{
    Current().Quarlo = std::move(settings);
}

void AppSettingsManager::CreateDefaultSaveStateIfNoneExists(bool forceCreateIt)
{
    State& s = Current();
    // One missing object resets both. Objects that exist are overwritten in place and keep their
    // address.
    if (forceCreateIt || !s.App || !s.Quarlo) {
        Replace(s.App, std::make_unique<::framework::services::AppSettings>());
        Replace(s.Quarlo, std::make_unique<::framework::services::QuarloSettings>());
    }
}

void AppSettingsManager::LoadSettings()
{
    State& s = Current();
    // Results of an earlier load are cleared first, so that a failed one does not report them as
    // its own.
    s.SessionMarker = 0;
    s.DroppedSavedGame = false;
    s.LoadedFile.clear();
    s.LoadedBytes.clear();
    try {
        const std::filesystem::path folder = platform::LocalFolder();
        const std::filesystem::path file = folder / LocalFileNameEncrypted;
        // A session may save only at its quit, whose saves clean nothing: what
        // killed saves left of the file and its backup goes now, once, on the
        // writer's thread, so the loading frame does not wait on it.
        s.Writer->Clean(file);
        bool loaded = TryEncrypted(file);
        if (!loaded) {
            // Reached when the main file is missing and when it was damaged.
            loaded = TryEncrypted(platform::AtomicFile::BackupPath(file));
            if (loaded) {
                Log("loaded the backup of " + file.filename().string());
            }
        }
        if (!loaded) {
            loaded = TryLegacy(folder);
            if (loaded) {
                ConvertUnecryptedSaveToEncrypted();
            }
        }
        if (!loaded) {
            s.SessionMarker =
                QuarloEncryptionHelpers::SimpleRandomHash(config::SETTINGS_ENCRYPTION_SEED, true);
        }
    } catch (const std::exception& e) {
        Log(std::string("loading failed: ") + e.what());
    }
    // Runs after an exception too, so callers find both objects. Live objects from before a failed
    // load stay as they were.
    CreateDefaultSaveStateIfNoneExists(false);
}

std::string AppSettingsManager::SerializeCurrent()
{
    // Makes sure that neither pointer used below is null.
    CreateDefaultSaveStateIfNoneExists(false);
    State& s = Current();
    // Without the marker the next load would judge this very file damaged.
    s.Quarlo->EncryptionValidationCheck = SaveFileIntegrityCheckValue();
    try {
        return SettingsSerializer::Write(s.Quarlo.get(), s.App.get());
    } catch (const std::invalid_argument& e) {
        // A saved game that cannot be written must not cost the rest.
        Log(std::string("saved game not written (") + e.what() + ")");
        ::framework::services::AppSettings withoutGame = *s.App;
        // Only the copy loses its game; the live object keeps it, so play can go on.
        withoutGame.CurrentGameData.Clear();
        return SettingsSerializer::Write(s.Quarlo.get(), &withoutGame);
    }
}

bool AppSettingsManager::QueueSave()
{
    // Held from the gate test to the queueing, so that snapshots enter the queue in the order they
    // were taken.
    std::lock_guard<std::mutex> guard(SaveLock());
    State& s = Current();
    // With no gate set, saving waits until the assets are loaded. A gate replaces that test, and
    // an empty one refuses every save. The gate runs with SaveLock held, so it must not take that
    // lock itself.
    const bool allowed = s.HasGate ? (s.SaveGate && s.SaveGate()) : AssetHelper::Loaded();
    if (!allowed) {
        return false;
    }
    try {
        const std::string xml = SerializeCurrent();
        const std::vector<uint8_t> bytes = QuarloEncryptionHelpers::Cryptography::EncryptValue(
            std::vector<uint8_t>(xml.begin(), xml.end()), Key());
        // The string is built with an explicit size, because encrypted bytes may contain zeros.
        s.Writer->Queue({platform::LocalFolder() / LocalFileNameEncrypted,
                         std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
        // Means queued, not yet on disk.
        return true;
    } catch (const std::exception& e) {
        // Only the first such failure is logged and noted for TakeSaveFailure.
        if (!s.SaveFailureLogged) {
            Log(std::string("saving failed: ") + e.what() + " (tried again at each save)");
            s.SaveFailureLogged = true;
            s.SnapshotFailureToTell = true;
        }
        return false;
    }
}

bool AppSettingsManager::SaveSettings()
{
    // QueueSave has let go of the lock before the wait, so other threads can queue meanwhile. A
    // refused save returns false without waiting.
    return QueueSave() && Current().Writer->Wait();
}

bool AppSettingsManager::TakeSaveFailure()
{
    std::lock_guard<std::mutex> guard(SaveLock());
    State& s = Current();
    // Both taken, so neither is told later.
    const bool failed = s.Writer->TakeFailure() | std::exchange(s.SnapshotFailureToTell, false);
    // The exchange runs only after a failure, so calls without one do not use up the single
    // report. The first failure gives true and later ones give false.
    return failed && !std::exchange(s.SaveFailureTold, true);
}

void AppSettingsManager::FinishSaves()
{
    Current().Writer->Finish();
}

bool AppSettingsManager::LastLoadDroppedSavedGame()
{
    return Current().DroppedSavedGame;
}

std::filesystem::path AppSettingsManager::CopyLoadedFileAside(const std::string& reason)
{
    const State& s = Current();
    // Writes the bytes held in memory, so saves made since the load do not change the copy. The
    // path is empty if the last load adopted no file.
    return s.LoadedFile.empty() ? std::filesystem::path()
                                : platform::AtomicFile::CopyAside(s.LoadedFile, s.LoadedBytes, reason);
}

int32_t AppSettingsManager::WasEncryptedSaveLoadedInitialyOrNoSaveGameExisted()
{
    return Current().SessionMarker;
}

std::mutex& AppSettingsManager::SaveLock()
{
    // Lives outside State, so that ResetForTesting does not replace a mutex.
    static std::mutex lock;
    return lock;
}

void AppSettingsManager::SetSaveGate(std::function<bool()> gate)
{
    Current().SaveGate = std::move(gate);
    // Stays true even when the function passed is empty, which then blocks saving.
    Current().HasGate = true;
}

void AppSettingsManager::ResetForTesting()
{
    // The live objects go with the old state, so pointers to them must be fetched again.
    Current() = State{};
}

} // namespace framework::services
