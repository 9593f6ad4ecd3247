#pragma once
#include "framework/services/SettingsValue.h"

namespace framework::services {

// Something that keeps its own entries in a settings dictionary (the current game's,
// say): it writes them all on save and reads them back on load.
class IAppSettings {
public:
    virtual ~IAppSettings() = default;
    // Adds or replaces this object's entries.
    virtual void SaveSettings(SettingsDictionary& dictionary) = 0;
    // Reads them back; throws when an entry is there but unusable.
    virtual void LoadSettings(const SettingsDictionary& dictionary) = 0;
};

} // namespace framework::services
