#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "framework/services/AppSettings.h"
#include "framework/services/QuarloSettings.h"

namespace framework::services {

// Static owner of the live AppSettings and QuarloSettings and of the settings
// file "settingsE.dat" in the local folder. Loading falls back from the file to
// its backup, then to the older plain files, then to defaults; a file that
// cannot be read is set aside, never overwritten. Neither operation throws.
class AppSettingsManager {
public:
    static constexpr const char* LocalFileNameEncrypted = "settingsE.dat";
    static constexpr const char* LocalFileNameUnecrypted = "settings.dat";
    static constexpr const char* LocalFileNameUnecryptedB = "settingsB.dat";
    // Files larger than this are not read.
    static constexpr std::size_t MAX_FILE_BYTES = 8u << 20;

    // Validation marker stamped into every written file; changing it makes
    // every existing file load as defaults.
    static int32_t SaveFileIntegrityCheckValue();
    static int32_t EncryptionSeed();

    // The live objects; none (nullptr) before LoadSettings. Once made, an
    // object stays the same: loading and defaults replace its value.
    static ::framework::services::AppSettings* AppSettings();
    static ::framework::services::QuarloSettings* QuarloSettings();
    static bool IsLoaded();
    static void SetAppSettings(std::unique_ptr<::framework::services::AppSettings> settings);
    static void SetQuarloSettings(std::unique_ptr<::framework::services::QuarloSettings> settings);

    // Fills both objects and sets the session marker.
    static void LoadSettings();
    // A save that keeps the frame off the disk: the settings are serialised
    // and encrypted here, under SaveLock, and the settings file's writer
    // (SettingsWriter) writes them atomically, keeping the previous file as
    // backup, in the order saves came, a newer one replacing one not yet
    // begun. Returns whether the snapshot was taken (the gate allows saving).
    static bool QueueSave();
    // QueueSave, then waits for the writer. Returns whether the file was
    // written (callers may ignore it).
    static bool SaveSettings();
    // The quit's: waits until every save queued is on disk, then ends the
    // writer's thread (a later save starts another).
    static void FinishSaves();
    // True once a session, at the first call after a save failed (on the
    // writer's thread or in taking its snapshot): the game thread's, which
    // asks each frame and tells the player. Never waits for the writer.
    static bool TakeSaveFailure();
    static void CreateDefaultSaveStateIfNoneExists(bool forceCreateIt);

    // Records whether this run's settings came from the settings file or from
    // nothing (SimpleRandomHash(EncryptionSeed, true)) or from a legacy file.
    static int32_t WasEncryptedSaveLoadedInitialyOrNoSaveGameExisted();

    // The last LoadSettings read a file whose saved game could not be read
    // and was dropped (a copy of the file is kept aside).
    static bool LastLoadDroppedSavedGame();
    // Keeps the bytes the last LoadSettings read of the file it loaded aside,
    // as that file's set-aside for `reason` (the file is not read again);
    // returns the copy's path, empty when nothing was loaded or it failed.
    static std::filesystem::path CopyLoadedFileAside(const std::string& reason);

    // Held while a save takes its snapshot of the settings.
    static std::mutex& SaveLock();

    // Saving writes only while this answers true; without a gate, only once
    // the asset list is complete (AssetHelper::Loaded).
    static void SetSaveGate(std::function<bool()> gate);

    // The settings file's XML for the live objects (defaults created if needed).
    static std::string SerializeCurrent();

    // Back to the state at program start: no objects, marker 0, first-try and
    // conversion flags reset, no gate; the saves queued are written first.
    static void ResetForTesting();
};

} // namespace framework::services
