#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace framework::services {

// The values a settings dictionary can hold: the primitive kinds the settings
// serializer knows, enumeration members, data objects and lists of them. Each
// object, list and enumeration carries its contract's name and namespace so
// the serializer can name it in the file.
// A UTC date and time in the file's 100-nanosecond ticks (years 1 to 9999 fit).
using SettingsTicks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
using SettingsDateTime = std::chrono::time_point<std::chrono::system_clock, SettingsTicks>;

struct SettingsValue;
struct SettingsMember;

// An enumeration value, kept by member name (as the file writes it).
struct SettingsEnum {
    std::string TypeName;
    std::string Namespace;
    std::string Member;
};

// A data object: named members in the order they were set.
struct SettingsObject {
    std::string TypeName;
    std::string Namespace;
    std::vector<SettingsMember> Members;

    const SettingsValue* Find(std::string_view name) const;
    // Replaces the member's value or appends a new member.
    void Set(std::string name, SettingsValue value);
};

// A list contract such as "ArrayOfTile"; its items are of one kind.
struct SettingsList {
    std::string TypeName;
    std::string Namespace;
    std::vector<SettingsValue> Items;
};

struct SettingsValue {
    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                                 SettingsDateTime, SettingsEnum, SettingsObject, SettingsList>;

    SettingsValue();
    SettingsValue(bool v);
    SettingsValue(int32_t v);
    SettingsValue(int64_t v);
    SettingsValue(float v);
    SettingsValue(double v);
    SettingsValue(std::string v);
    SettingsValue(const char* v);
    SettingsValue(SettingsDateTime v);
    SettingsValue(SettingsEnum v);
    SettingsValue(SettingsObject v);
    SettingsValue(SettingsList v);

    // A none value (the file's nil element).
    bool IsNone() const { return std::holds_alternative<std::monostate>(Data); }
    template <class T> bool Is() const { return std::holds_alternative<T>(Data); }
    template <class T> const T* As() const { return std::get_if<T>(&Data); }
    template <class T> T* As() { return std::get_if<T>(&Data); }

    Storage Data;
};

struct SettingsMember {
    std::string Name;
    SettingsValue Value;
};

// Defined here, where every alternative is complete.
inline SettingsValue::SettingsValue() = default;
inline SettingsValue::SettingsValue(bool v) : Data(v) {}
inline SettingsValue::SettingsValue(int32_t v) : Data(v) {}
inline SettingsValue::SettingsValue(int64_t v) : Data(v) {}
inline SettingsValue::SettingsValue(float v) : Data(v) {}
inline SettingsValue::SettingsValue(double v) : Data(v) {}
inline SettingsValue::SettingsValue(std::string v) : Data(std::move(v)) {}
inline SettingsValue::SettingsValue(const char* v) : Data(std::string(v)) {}
inline SettingsValue::SettingsValue(SettingsDateTime v) : Data(v) {}
inline SettingsValue::SettingsValue(SettingsEnum v) : Data(std::move(v)) {}
inline SettingsValue::SettingsValue(SettingsObject v) : Data(std::move(v)) {}
inline SettingsValue::SettingsValue(SettingsList v) : Data(std::move(v)) {}

bool operator==(const SettingsEnum& a, const SettingsEnum& b);
bool operator==(const SettingsObject& a, const SettingsObject& b);
bool operator==(const SettingsList& a, const SettingsList& b);
bool operator==(const SettingsValue& a, const SettingsValue& b);
bool operator==(const SettingsMember& a, const SettingsMember& b);

// A dictionary from text keys (ordinal comparison) to settings values that
// keeps its entries in insertion order; setting an existing key replaces its
// value in place.
class SettingsDictionary {
public:
    using Entry = std::pair<std::string, SettingsValue>;

    void Set(std::string key, SettingsValue value);
    const SettingsValue* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    bool Remove(std::string_view key);
    void Clear() { entries.clear(); }
    bool Empty() const { return entries.empty(); }
    std::size_t Size() const { return entries.size(); }
    std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries.end(); }

    friend bool operator==(const SettingsDictionary& a, const SettingsDictionary& b);

private:
    std::vector<Entry> entries;
};

} // namespace framework::services
