/*
 * Looks up, replaces and compares the values of the settings tree. Objects and dictionaries are
 * searched from front to back, and their Set methods overwrite a match before they think of
 * appending. Equality recurses: a value compares the object or list it holds, whose members or
 * items are compared as values again.
 */
#include "framework/services/SettingsValue.h"

#include <algorithm>
#include <cstring>

namespace framework::services {

// The pointer goes into Members, so it dangles once an append reallocates the vector. A member
// that holds a none value still gives a non-null pointer; null means the name is absent.
const SettingsValue* SettingsObject::Find(std::string_view name) const
{
    for (const SettingsMember& m : Members) {
        if (m.Name == name) {
            return &m.Value;
        }
    }
    return nullptr;
}

void SettingsObject::Set(std::string name, SettingsValue value)
{
    for (SettingsMember& m : Members) {
        if (m.Name == name) {
            m.Value = std::move(value);
            return;
        }
    }
    Members.push_back(SettingsMember{std::move(name), std::move(value)});
}

bool operator==(const SettingsEnum& a, const SettingsEnum& b)
{
    return a.TypeName == b.TypeName && a.Namespace == b.Namespace && a.Member == b.Member;
}

// Members compare in order: A then B is unequal to B then A, even with the same values.
bool operator==(const SettingsObject& a, const SettingsObject& b)
{
    return a.TypeName == b.TypeName && a.Namespace == b.Namespace && a.Members == b.Members;
}

bool operator==(const SettingsList& a, const SettingsList& b)
{
    return a.TypeName == b.TypeName && a.Namespace == b.Namespace && a.Items == b.Items;
}

bool operator==(const SettingsMember& a, const SettingsMember& b)
{
    return a.Name == b.Name && a.Value == b.Value;
}

bool operator==(const SettingsValue& a, const SettingsValue& b)
{
    // The kinds must match first: an int32_t 1 is unequal to an int64_t 1. Past this check b holds
    // the same alternative as a, so the As calls on b cannot give memcmp a null.
    if (a.Data.index() != b.Data.index()) {
        return false;
    }
    // Floats compare by bits so that a stored NaN equals itself after a round trip.
    if (const float* fa = a.As<float>()) {
        // By bits, 0.0f and -0.0f are unequal.
        return std::memcmp(fa, b.As<float>(), sizeof(float)) == 0;
    }
    if (const double* da = a.As<double>()) {
        return std::memcmp(da, b.As<double>(), sizeof(double)) == 0;
    }
    return a.Data == b.Data;
}

void SettingsDictionary::Set(std::string key, SettingsValue value)
{
    for (Entry& e : entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
}

const SettingsValue* SettingsDictionary::Find(std::string_view key) const
{
    for (const Entry& e : entries) {
        if (e.first == key) {
            return &e.second;
        }
    }
    return nullptr;
}

// Later entries move down one place and keep their order, so pointers from Find to the removed
// entry or any after it become invalid.
bool SettingsDictionary::Remove(std::string_view key)
{
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries.end()) {
        return false;
    }
    entries.erase(it);
    return true;
}

bool operator==(const SettingsDictionary& a, const SettingsDictionary& b)
{
    return a.entries == b.entries;
}

} // namespace framework::services
