#pragma once
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/services/AppSettings.h"
#include "framework/services/QuarloSettings.h"
#include "framework/services/SettingsContracts.h"
#include "framework/services/SettingsValue.h"

namespace framework::services {

// A settings document that cannot be read.
class SettingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a settings document holds: the root array's two items (nullptr for a
// nil item). When the saved game in it could not be read, the rest is still
// used, CurrentGameData is empty and GameDataError says why.
struct SettingsDocument {
    std::unique_ptr<QuarloSettings> Quarlo;
    std::unique_ptr<AppSettings> App;
    std::string GameDataError;
};

// The XML object serializer of the settings file: one element per member,
// named as the member, in ordinal order of the names; enumerations by member
// name; values of the dictionary name their contract (i:type). The reader
// refuses a DTD, expands no entities, and caps size and depth.
class SettingsSerializer {
public:
    static constexpr std::size_t MAX_DOCUMENT_BYTES = 8u << 20;
    static constexpr int MAX_DEPTH = 48;

    // The root array [quarlo, app]; a nullptr is written as a nil item.
    // Characters XML cannot hold are dropped. Throws std::invalid_argument
    // when a dictionary value does not fit its contract.
    static std::string Write(const QuarloSettings* quarlo, const AppSettings* app);

    // Throws SettingsFormatError.
    static SettingsDocument Read(std::string_view xml);

    // The data objects of the two settings classes, and back.
    static SettingsObject ToObject(const QuarloSettings& settings);
    static SettingsObject ToObject(const AppSettings& settings);
    static QuarloSettings QuarloFromObject(const SettingsObject& object);
    static AppSettings AppFromObject(const SettingsObject& object);

    // Text with every character XML 1.0 cannot hold (and invalid UTF-8) removed.
    static std::string XmlSafe(std::string_view text);
};

} // namespace framework::services
